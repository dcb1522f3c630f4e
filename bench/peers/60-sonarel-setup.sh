# shellcheck shell=bash disable=SC2034  # sourced by the peers harness (../shared/bench/peers/run.sh)
# Sonarel Setup as one more peer: "Setup.exe /Silent" from the assembled sample setup with the payload
# as the product's program files ("Playvane\") and the destination set to the harness's target
# through the product setting "/*/Product/InstallToPath". Uses the build that runs on this machine
# (VX_BUILD, default build/x86_64 of this checkout; build/i686 where 32-bit code runs).
#   run.sh --peer-file <this checkout>/bench/peers/60-sonarel-setup.sh
PEER_NAME=sonarel-setup
PEER_DESC="Sonarel Setup.exe /Silent (sample setup, payload as program files)"

SONAREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
SONAREL_BUILD=${VX_BUILD:-$SONAREL_ROOT/build/x86_64}
SONAREL_LOADER=/usr/lib/wine/wine64
[ -f "$SONAREL_BUILD/CMakeCache.txt" ] && grep -q 'CMAKE_SYSTEM_PROCESSOR:.*i686' "$SONAREL_BUILD/CMakeCache.txt" &&
    SONAREL_LOADER=/usr/lib/wine/wine
PEER_CACHE_KEY=$(sha256sum "$SONAREL_BUILD/sample-setup/Setup.exe" 2>/dev/null)

peer_available() {
    [ -f "$SONAREL_BUILD/sample-setup/Setup.exe" ] ||
        echo "no assembled sample setup in $SONAREL_BUILD (scripts/build x86_64 builds it)"
}

peer_build() {
    cp -a "$SONAREL_BUILD/sample-setup" "$PEER_BUILD_DIR/setup"
    # The payload is the product's program files; the sample's own program files make way for it,
    # the support modules, the product description, the languages and the package installer stay.
    (cd "$PEER_BUILD_DIR/setup/Playvane" && rm -rf Data Readme.txt Sonarel.exe)
    cp -a "$PAYLOAD_TREE"/. "$PEER_BUILD_DIR/setup/Playvane/"
    local target=${TARGET_WIN//\\/\\\\}
    sed -i "s|<InstallToPath></InstallToPath>|<InstallToPath>${target}</InstallToPath>|" \
        "$PEER_BUILD_DIR/setup/Playvane/Product.xml"
}

# Every run is a first install: the records of the previous one go.
peer_cleanup() {
    local key
    for key in 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Sonarel 22' 'HKLM\Software\Quorvel' \
               'HKCU\Software\Quorvel'; do
        bench_timeout "$SONAREL_LOADER" reg delete "$key" /f >/dev/null 2>&1
        bench_timeout "$SONAREL_LOADER" reg delete "$key" /f /reg:64 >/dev/null 2>&1
    done
    return 0
}
peer_prepare() { peer_cleanup; }

peer_install() {
    bench_timeout "$SONAREL_LOADER" "$(win_path "$PEER_BUILD_DIR/setup/Setup.exe")" /Silent
}
