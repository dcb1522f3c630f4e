#!/usr/bin/env bash
# The whole silent install of the reference payload against xcopy of the same payload, in the same
# Wine prefix and run, rounds interleaved. Prints each run's time, the medians, their ratio and the
# installer's start-up time (process start to its first log line). Run it under an X display
# (xvfb-run -a) to match the peers harness, whose prefix's desktop process has a display.
#   bench/silent-install.sh [--small] [-n ROUNDS] [build folder]
# The payload comes from the shared generator (../shared/bench/gen-payload.sh); it is placed in the
# sample setup's "Playvane\" folder as the product's program files. Scratch data: /tmp/vx-silent-bench
# (VX_BENCH_WORK names another folder, so that two benchmarks never share a prefix).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=--full rounds=3 build="$root/build/x86_64"
while [ $# -gt 0 ]; do
    case "$1" in
        --small) variant=--small ;;
        -n) rounds=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
generator=$(ls "$root"/../shared/bench/gen-payload.sh /work/shared/bench/gen-payload.sh 2>/dev/null | head -n 1)
[ -n "$generator" ] || { echo "silent-install: gen-payload.sh not found" >&2; exit 2; }
[ -f "$build/sample-setup/Setup.exe" ] || { echo "silent-install: build $build first" >&2; exit 2; }
loader=/usr/lib/wine/wine64
grep -q 'CMAKE_SYSTEM_PROCESSOR:.*i686' "$build/CMakeCache.txt" 2>/dev/null && loader=/usr/lib/wine/wine

work=${VX_BENCH_WORK:-/tmp/vx-silent-bench}
mkdir -p "$work"
payload="$work/payload-${variant#--}"
[ -f "$payload/info.txt" ] || "$generator" $variant "$payload" >/dev/null || exit 1
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    WINEARCH=win64 timeout 300 "$loader" wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
    touch "$WINEPREFIX/.ready"
fi
drive="$WINEPREFIX/drive_c"
setup="$drive/Bench Setup"
rm -rf "$setup"
cp -a "$build/sample-setup" "$setup"
# The sample's own files make way for the payload, but the file-type catalogue stays: without it the
# install stops before it copies anything.
(cd "$setup/Playvane" && rm -f Readme.txt Sonarel.exe &&
    find Data -type f ! -path 'Data/Default Resources/FileAssociations.xml' -delete)
cp -a "$payload/tree/." "$setup/Playvane/"
sed -i 's|<InstallToPath></InstallToPath>|<InstallToPath>C:\\bench\\sonarel</InstallToPath>|' "$setup/Playvane/Product.xml"
payload_win="Z:$(printf '%s' "$payload/tree" | tr '/' '\\')"
log="$drive/users/$(id -un)/AppData/Local/Temp/Sonarel Setup.log"
[ -d "$drive/users/$(id -un)/Temp" ] && log="$drive/users/$(id -un)/Temp/Sonarel Setup.log"

clean() {
    rm -rf "$drive/bench"
    for key in 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Sonarel 22' 'HKLM\Software\Quorvel' \
               'HKCU\Software\Quorvel'; do
        "$loader" reg delete "$key" /f >/dev/null 2>&1
    done
    timeout 120 wineserver -w
    sync
}
now() { date +%s.%N; }
seconds() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }

xcopy_times=() setup_times=() startup_times=() xcopy_settle=() setup_settle=() ratios=()
# Each command is timed alone, from a cold start (no Wine server running), as the peers harness does;
# the time the prefix takes to shut down afterwards ("settle") is measured on its own.
for round in $(seq 1 "$rounds"); do
    clean
    start=$(now)
    timeout 900 "$loader" xcopy "$payload_win" 'C:\bench\xcopy' /E /I /Y >/dev/null 2>&1
    end=$(now)
    timeout 120 wineserver -w
    xcopy_times+=("$(seconds "$start" "$end")")
    xcopy_settle+=("$(seconds "$end" "$(now)")")
    clean
    rm -f "$log"
    start=$(now)
    timeout 900 "$loader" 'C:\Bench Setup\Setup.exe' /Silent >/dev/null 2>&1
    rc=$?
    end=$(now)
    timeout 120 wineserver -w
    setup_times+=("$(seconds "$start" "$end")")
    setup_settle+=("$(seconds "$end" "$(now)")")
    # The log's first line: "YYYY-MM-DD HH:MM:SS.mmm ..." in local time.
    first=$(head -n 1 "$log" 2>/dev/null | sed 's/^\xEF\xBB\xBF//' | cut -c1-23)
    if [ ${#first} -eq 23 ]; then
        startup_times+=("$(seconds "$start" "$(date -d "$first" +%s.%N)")")
    fi
    files=$(find "$drive/bench/sonarel" -type f 2>/dev/null | wc -l)
    ratios+=("$(echo "${setup_times[-1]} ${xcopy_times[-1]}" | awk '{ printf "%.3f", $1 / $2 }')")
    echo "round $round: xcopy ${xcopy_times[-1]} s, Setup.exe /Silent ${setup_times[-1]} s (exit code $rc, $files files in the destination)"
done
clean
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
mx=$(median "${xcopy_times[@]}")
ms=$(median "${setup_times[@]}")
echo "payload: $(grep -m1 -i files "$payload/info.txt" 2>/dev/null)"
echo "median xcopy /E /I /Y:      $mx s (then $(median "${xcopy_settle[@]}") s until the prefix shut down)"
echo "median Setup.exe /Silent:   $ms s (then $(median "${setup_settle[@]}") s until the prefix shut down)"
# The ratio of each round, then their median: it holds up on a busy machine better than the times do.
echo "ratio (Setup / xcopy):      $(median "${ratios[@]}" | awk '{ printf "%.2f", $1 }') (median of the rounds' ratios; goal: 0.75 or less)"
[ ${#startup_times[@]} -gt 0 ] && echo "start-up to first log line: $(median "${startup_times[@]}") s (median)"
