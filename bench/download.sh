#!/usr/bin/env bash
# Downloads 100 MiB from the loopback fault server, as a plain body and gzip-encoded, with the
# installer's resource loader under Wine (download_bench) and with host curl (curl inflating the gzip
# body too, both writing a file), rounds interleaved. Prints each run's time, the medians and the
# loader's median as a multiple of curl's. Figures, not a test.
#   bench/download.sh [-n ROUNDS] [-s MIB] [build folder]      (default: 3 rounds, 100 MiB, build/i686)
# The server and its files live in a scratch folder that is removed afterwards.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 mib=100 build="$root/build/i686"
while [ $# -gt 0 ]; do
    case "$1" in
        -n) rounds=$2; shift ;;
        -s) mib=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "download: no build folder" >&2; exit 2; }
[ -f "$build/bin/download_bench.exe" ] || { echo "download: build $build first (download_bench)" >&2; exit 2; }
command -v curl >/dev/null || { echo "download: host curl is missing" >&2; exit 2; }

if [ -z "${VX_FAULT_SERVER:-}" ]; then
    # Long enough for every round of both tools at a slow rate.
    exec "$root/tools/with-fault-server" --stop-after $((rounds * mib * 4 + 120)) "$0" -n "$rounds" -s "$mib" "$build"
fi

bytes=$((mib * 1048576))
work=$(mktemp -d "${TMPDIR:-/tmp}/vx-download-bench.XXXXXX") || exit 1
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix-${VX_WINE_ARCH:-win64}}"
export WINE_RUN_TIMEOUT="${WINE_RUN_TIMEOUT:-900}"
trap 'rm -rf "$work"; wineserver -k >/dev/null 2>&1 || true' EXIT

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The server builds each body once (compressing 100 MiB takes a while): ask for both first, untimed.
curl -s -o /dev/null "$VX_FAULT_SERVER/plain/$bytes"
curl -s -o /dev/null "$VX_FAULT_SERVER/gzip/$bytes"

for kind in plain gzip; do
    url="$VX_FAULT_SERVER/$kind/$bytes"
    compressed=()
    [ "$kind" = gzip ] && compressed=(--compressed)
    : >"$work/curl-$kind" && : >"$work/loader-$kind"
    for round in $(seq 1 "$rounds"); do
        t=$(curl -s "${compressed[@]}" -o "$work/curl.bin" -w '%{time_total}' "$url")
        size=$(stat -c %s "$work/curl.bin" 2>/dev/null || echo 0)
        rm -f "$work/curl.bin"
        echo "$t" >>"$work/curl-$kind"
        echo "$kind round $round: curl   $t s ($size bytes)"
        out=$("$build/wine-run" "$build/bin/download_bench.exe" "$url" 1 2>"$work/wine.err" | tr -d '\r')
        t=$(printf '%s\n' "$out" | awk '/^median/ { print $2 }')
        if [ -z "$t" ]; then
            echo "$kind round $round: loader failed: $out $(tail -n 3 "$work/wine.err")"
            continue
        fi
        echo "$t" >>"$work/loader-$kind"
        echo "$kind round $round: loader $t s ($(printf '%s\n' "$out" | awk '/^median/ { print $5 }') bytes)"
    done
done

echo
printf '%-6s %12s %12s %8s\n' body "curl (s)" "loader (s)" ratio
for kind in plain gzip; do
    c=$(median <"$work/curl-$kind")
    l=$(median <"$work/loader-$kind")
    [ -n "$l" ] || l=nan
    printf '%-6s %12s %12s %8s\n' "$kind" "$c" "$l" "$(awk -v c="$c" -v l="$l" 'BEGIN { if (c > 0 && l != "nan") printf "%.2fx", l / c; else print "-" }')"
done
