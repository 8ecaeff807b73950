#!/usr/bin/env bash
# run.sh DIR SECONDS: builds fuzz-inflate in DIR/build (clang, its own build
# tree), writes the seed corpus to DIR/seeds, and fuzzes for SECONDS with a
# 5-second timeout per input and a memory limit. New inputs go to
# DIR/corpus, crashes to DIR/artifacts. Exits non-zero when the fuzzer
# finds a crash, a timeout or a leak.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 DIR SECONDS" >&2
  exit 2
fi
dir=$(mkdir -p "$1" && cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$source_dir" -B "$dir/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DGANTRY_FUZZ=ON -DGANTRY_E2E=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir/build" --target fuzz-inflate -j8
python3 "$source_dir/fuzz/make_seeds.py" "$dir/seeds" "$source_dir"
mkdir -p "$dir/corpus" "$dir/artifacts"

# -max_len: the largest seed plus room to grow; -rss_limit_mb: far above
# what the decoder needs (its window, input buffer and one block's tables).
"$dir/build/fuzz/fuzz-inflate" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
  -max_len=65536 -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
  "$dir/corpus" "$dir/seeds"
