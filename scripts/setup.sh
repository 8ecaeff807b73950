#!/usr/bin/env bash
# Checks that this machine has what Gantry's build and tests need and, as root
# on Debian or Ubuntu, installs what is missing: the host and mingw-w64
# toolchains (with the host's 32-bit x86 one), clang with its fuzzer and
# sanitizer runtimes, GoogleTest, zlib and libdeflate (also their i386
# builds), 32-bit Wine with an X server for the end-to-end tests, and the
# archive tools. When everything is there it only asks dpkg (no apt call,
# no network). As another user it prints the one command to run and exits 1.
#
#   scripts/setup.sh            check, install when root
#   scripts/setup.sh --check    check only; exit 1 when something is missing
set -euo pipefail

check_only=0
[ "${1:-}" = "--check" ] && check_only=1

# Debian package names (bookworm; Ubuntu 22.04 and later use the same).
packages=(
  cmake make g++ g++-multilib clang clang-format python3 file zip p7zip-full
  osslsigncode openssl lintian python3-pefile
  libgtest-dev libgmock-dev zlib1g-dev libdeflate-dev zlib1g-dev:i386 libdeflate-dev:i386
  libtomlplusplus-dev nlohmann-json3-dev
  gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev
  xvfb xauth x11-apps x11-xkb-utils xkb-data imagemagick
  wine wine32:i386
)

say() { printf 'setup: %s\n' "$*" >&2; }

if ! command -v dpkg-query >/dev/null 2>&1; then
  missing_tools=()
  for tool in cmake g++ clang clang-format i686-w64-mingw32-g++ wine Xvfb xwd python3 zip 7z file osslsigncode openssl; do
    command -v "$tool" >/dev/null 2>&1 || missing_tools+=("$tool")
  done
  if [ ${#missing_tools[@]} -gt 0 ]; then
    say "not a Debian system; install these yourself: ${missing_tools[*]}"
    exit 1
  fi
  exit 0
fi

# Prints the requested packages that are not installed, one call to dpkg.
missing_packages() {
  local installed
  installed=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}:${Architecture}\n' "$@" 2>/dev/null |
              awk '$1 == "ii" { print $2 }') || true
  local p native
  native=$(dpkg --print-architecture)
  for p in "$@"; do
    if [[ $p == *:* ]]; then
      grep -qxF -- "$p" <<<"$installed" || echo "$p"
    else
      # The machine's own build (or an architecture-free one), not another
      # architecture's of the same name.
      grep -qxF -e "$p:$native" -e "$p:all" <<<"$installed" || echo "$p"
    fi
  done
}

# The fuzzer and sanitizer runtimes of the installed clang, found as clang
# finds them.
clang_runtime_present() {
  command -v clang >/dev/null 2>&1 || return 1
  local lib
  lib=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)
  [ -f "$lib" ] && [ -f "$(dirname "$lib")/libclang_rt.asan-x86_64.a" ]
}

# The runtime package that matches the default clang: llvm-defaults'
# libclang-rt-dev where it exists, else the versioned package.
clang_runtime_package() {
  if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
    echo libclang-rt-dev
    return
  fi
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  if apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
    echo "libclang-rt-$major-dev"
  else
    echo "libclang-common-$major-dev"
  fi
}

need_i386=0
if [ "$(dpkg --print-architecture)" = amd64 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi
mapfile -t missing < <(missing_packages "${packages[@]}")
need_runtime=0
clang_runtime_present || need_runtime=1

if [ ${#missing[@]} -eq 0 ] && [ $need_i386 -eq 0 ] && [ $need_runtime -eq 0 ]; then
  exit 0
fi

describe="${missing[*]}"
[ $need_runtime -eq 1 ] && describe="$describe clang's fuzzer/sanitizer runtime"
say "missing: ${describe# }"

if [ $check_only -eq 1 ]; then
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  list="${missing[*]}"
  [ $need_runtime -eq 1 ] && list="$list libclang-rt-dev"
  steps=""
  [ $need_i386 -eq 1 ] && steps="dpkg --add-architecture i386 && "
  say "run as root:"
  echo "sudo sh -c '${steps}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${list# }'"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt_install() {
  apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 "$@"
}

if [ $need_i386 -eq 1 ]; then
  say "adding the i386 architecture (32-bit Wine)"
  dpkg --add-architecture i386
fi
apt-get update -o Dpkg::Use-Pty=0 -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt_install "${missing[@]}"
fi
if ! clang_runtime_present; then
  apt_install "$(clang_runtime_package)"
fi

# What the install must have achieved; a failure here names the piece.
mapfile -t still < <(missing_packages "${packages[@]}")
if [ ${#still[@]} -gt 0 ]; then
  say "still missing after the install: ${still[*]}"
  exit 1
fi
if ! clang_runtime_present; then
  say "clang's libFuzzer or AddressSanitizer runtime is still missing"
  exit 1
fi
say "all set"
