#!/usr/bin/env bash
# run.sh: the end-to-end install-time comparison: a Gantry setup (gantry-pack
# with the standard installer library) against an NSIS installer (zlib) of the
# same ~60 MB of Wine's 32-bit PE DLLs, both installed silently under Wine.
#
#   bench/peer/run.sh [--no-build] [--runs N] [--megabytes M] [--small-files N]
#                     [--fixed-cost] [--no-zlib] [--files-from DIR]
#
# Steps: build gantry-pack (host build) and the stub and the standard installer
# (win32 build), configuring a build folder that is not configured yet
# (--no-build takes them as they are); install Debian's nsis package when
# makensis is missing and this runs as root; then bench/peer/peer.py builds
# both setups, times N silent installs of each (default 5), interleaved,
# after an untimed one of each, checks every installed tree against the
# source files, and prints each run, the medians and, last and alone,
# "install_vs_nsis=R" (Gantry's median time over NSIS's). --small-files N
# installs N small files cut from the DLLs instead (the cost per file).
# --fixed-cost also times both with one small file. The output is kept in
# the work folder (peer.txt).
#
# Wine runs in a prefix of its own under the work folder (made on first use),
# on DISPLAY, or on a private Xvfb when DISPLAY is unset, with its wineserver
# and its desktop process kept running for the whole comparison (keepwarm.c);
# all of them are stopped at the end.
#
# Locations: GANTRY_HOST_DIR and GANTRY_WIN32_DIR (default build/host and
# build/win32), GANTRY_PEER_WORK (default GANTRY_HOST_DIR/peer).
# Exit status: 0 done, 1 a build, run or check failed, 2 bad arguments.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
host_build="${GANTRY_HOST_DIR:-$root/build/host}"
win32_build="${GANTRY_WIN32_DIR:-$root/build/win32}"
work="${GANTRY_PEER_WORK:-$host_build/peer}"
jobs="${GANTRY_PEER_JOBS:-8}"

build=1
if [[ "${1:-}" == "--no-build" ]]; then
    build=0
    shift
fi

if [[ $build == 1 ]]; then
    if [[ ! -f "$host_build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$host_build" -j"$jobs" --target gantry-pack >/dev/null
    if [[ ! -f "$win32_build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$win32_build" \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
            -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
    fi
    cmake --build "$win32_build" -j"$jobs" --target gantry-stub gantry-installer >/dev/null
fi

for output in "$host_build/gantry-pack" "$win32_build/gantry-stub.exe" "$win32_build/gantry-installer.dll"; do
    if [[ ! -f "$output" ]]; then
        echo "run.sh: $output is missing (run without --no-build to build it)" >&2
        exit 1
    fi
done
for tool in wine wineserver wineboot i686-w64-mingw32-gcc; do
    if ! command -v "$tool" >/dev/null; then
        echo "run.sh: $tool is missing (install wine, e.g. with scripts/setup.sh)" >&2
        exit 1
    fi
done
if [[ -z "${DISPLAY:-}" ]] && ! command -v Xvfb >/dev/null; then
    echo "run.sh: DISPLAY is unset and Xvfb is missing (install xvfb)" >&2
    exit 1
fi
if ! command -v makensis >/dev/null; then
    if [[ $(id -u) == 0 ]]; then
        echo "run.sh: installing Debian's nsis package for makensis" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y nsis >/dev/null ||
            { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y nsis >/dev/null; }
    else
        echo "run.sh: makensis is missing: install Debian's nsis package (as root: apt-get install nsis)" >&2
        exit 1
    fi
fi

mkdir -p "$work"
# The desktop keeper (keepwarm.c), a separate Windows program of this bench.
keepwarm="$work/keepwarm.exe"
if [[ ! -f "$keepwarm" || "$root/bench/peer/keepwarm.c" -nt "$keepwarm" ]]; then
    i686-w64-mingw32-gcc -O2 -Wall -mwindows -o "$keepwarm" "$root/bench/peer/keepwarm.c"
fi

# The revision measured, for the record (read-only git queries).
revision="$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
if [[ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
    revision="$revision with local changes"
fi

status=0
PYTHONDONTWRITEBYTECODE=1 python3 "$root/bench/peer/peer.py" \
    --pack "$host_build/gantry-pack" \
    --stub "$win32_build/gantry-stub.exe" \
    --library "$win32_build/gantry-installer.dll" \
    --keepwarm "$keepwarm" --revision "$revision" --work "$work" "$@" | tee "$work/peer.txt" || status=$?
# A failure of peer.py shows in the pipe's status (pipefail).
exit "$status"
