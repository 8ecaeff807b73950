#!/usr/bin/env bash
# run.sh: builds and runs the decompression benchmark on the host and, under
# Wine, as the 32-bit Windows program.
#
#   ./bench/run.sh [--host-only] [gantry-bench options, e.g. --reps 11]
#
# Steps: configure build/host (RelWithDebInfo) and build/win32 (MinSizeRel)
# if they are not configured yet; build gantry-bench in both and
# gantry-stub.exe; collect and compress the corpus from this machine into
# build/host/bench-corpus; run build/host/gantry-bench on it, then
# build/win32/gantry-bench.exe under Wine on the same folder. Each run's
# output is kept beside its program (bench-host.txt, bench-win32.txt); the
# last line of each is "inflate_vs_zlib=R crc_vs_zlib=R".
#
# Wine: the WINEPREFIX in the environment, else ~/.wine when it exists, else
# a prefix of its own under build/win32/bench-wineprefix (made on first use,
# without Mono and Gecko).
#
# The build folders can be moved with GANTRY_BENCH_HOST_BUILD and
# GANTRY_BENCH_WIN32_BUILD, the corpus folder with GANTRY_BENCH_CORPUS.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
host_build="${GANTRY_BENCH_HOST_BUILD:-$root/build/host}"
win32_build="${GANTRY_BENCH_WIN32_BUILD:-$root/build/win32}"
corpus="${GANTRY_BENCH_CORPUS:-$host_build/bench-corpus}"
jobs="${GANTRY_BENCH_JOBS:-8}"

host_only=0
if [[ "${1:-}" == "--host-only" ]]; then
    host_only=1
    shift
fi

if [[ ! -f "$host_build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$host_build" -j"$jobs" --target gantry-bench

if [[ $host_only == 0 ]]; then
    if [[ ! -f "$win32_build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$win32_build" \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
            -DCMAKE_BUILD_TYPE=MinSizeRel
    fi
    cmake --build "$win32_build" -j"$jobs" --target gantry-bench gantry-stub
fi

mkdir -p "$corpus"
corpus="$(cd "$corpus" && pwd)"
"$host_build/gantry-bench" --write-corpus "$corpus"

stub="$win32_build/gantry-stub.exe"
echo
echo "== host: $host_build/gantry-bench"
"$host_build/gantry-bench" --corpus "$corpus" --stub "$stub" "$@" | tee "$host_build/bench-host.txt"

if [[ $host_only == 0 ]]; then
    # Wine sees the Unix root as drive Z:.
    windows_path() { printf 'Z:%s' "${1//\//\\}"; }
    if [[ -z "${WINEPREFIX:-}" && ! -d "$HOME/.wine" ]]; then
        export WINEPREFIX="$win32_build/bench-wineprefix"
    fi
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    export WINEDEBUG=-all
    if [[ -n "${WINEPREFIX:-}" && ! -f "$WINEPREFIX/system.reg" ]]; then
        wineboot -i >/dev/null 2>&1
    fi
    echo
    echo "== win32 under Wine: $win32_build/gantry-bench.exe"
    wine "$win32_build/gantry-bench.exe" --corpus "$(windows_path "$corpus")" \
        --stub "$(windows_path "$(cd "$(dirname "$stub")" && pwd)/$(basename "$stub")")" "$@" |
        tee "$win32_build/bench-win32.txt"
    echo
    echo "host:  $(tail -n 1 "$host_build/bench-host.txt")"
    echo "win32: $(tail -n 1 "$win32_build/bench-win32.txt")"
fi
