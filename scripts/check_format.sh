#!/usr/bin/env bash
# check_format.sh: checks that every tracked C and C++ file is laid out as
# .clang-format says; lists the files that are not and exits 1. With --fix it
# rewrites them instead. Run from anywhere inside the repository.
set -uo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)" || exit 2
tool=$(command -v clang-format-14 || command -v clang-format) || {
  echo "check_format.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
}
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$tool" -i --style=file "${files[@]}"
  exit $?
fi
bad=()
for file in "${files[@]}"; do
  "$tool" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check_format.sh: ${#bad[@]} files differ from .clang-format (scripts/check_format.sh --fix rewrites them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check_format.sh: ${#files[@]} files follow .clang-format"
