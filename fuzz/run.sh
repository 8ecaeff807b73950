#!/usr/bin/env bash
# run.sh DIR SECONDS: builds the fuzz targets in DIR/build (clang, its own
# build tree), writes the seed corpus to DIR/seeds, and fuzzes for SECONDS in
# all, shared between the targets: fuzz-inflate (the decoder under the
# sanitizers) and fuzz-inflate-diff (the fast paths off and on must leave the
# same trace). Each runs with a 5-second timeout per input and a memory
# limit; new inputs go to DIR/corpus-TARGET, crashes to DIR/artifacts, the
# fuzzer's own output to DIR/TARGET.log (its last lines are printed). Exits
# non-zero when a fuzzer finds a crash, a difference, a timeout or a leak.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 DIR SECONDS" >&2
  exit 2
fi
dir=$(mkdir -p "$1" && cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=(fuzz-inflate fuzz-inflate-diff)

cmake -S "$source_dir" -B "$dir/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DGANTRY_FUZZ=ON -DGANTRY_E2E=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir/build" --target "${targets[@]}" -j8
python3 "$source_dir/fuzz/make_seeds.py" "$dir/seeds" "$source_dir"
mkdir -p "$dir/artifacts"

share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
status=0
for target in "${targets[@]}"; do
  mkdir -p "$dir/corpus-$target"
  echo "fuzzing $target for $share s"
  # -max_len: the largest seed plus room to grow; -rss_limit_mb: far above
  # what the decoder needs (its window, input buffer and one block's tables).
  if ! "$dir/build/fuzz/$target" -max_total_time="$share" -timeout=5 -rss_limit_mb=1024 \
      -max_len=65536 -artifact_prefix="$dir/artifacts/$target-" -print_final_stats=1 \
      "$dir/corpus-$target" "$dir/seeds" >"$dir/$target.log" 2>&1; then
    status=1
    echo "$target failed; its output: $dir/$target.log" >&2
  fi
  tail -n 12 "$dir/$target.log"
done
exit "$status"
