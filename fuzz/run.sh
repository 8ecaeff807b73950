#!/usr/bin/env bash
# run.sh DIR SECONDS: builds the fuzz targets in DIR/build (clang, its own
# build tree), writes the decoder's seed corpus to DIR/seeds, and fuzzes for
# SECONDS in all, shared equally between the targets (at least 1 s each):
#   fuzz-inflate       the decoder under the sanitizers
#   fuzz-inflate-diff  the fast paths off and on must leave the same trace
#   fuzz-launch        an archive through the launch up to the hand-off
#   fuzz-extract       one entry, raw or ZIP, whole and across volumes
#   fuzz-manifest      the manifest reader, writer and path rule
#   fuzz-record        the install record's reader, writer and scope rule
#   fuzz-inspect       gantry-pack's inspection of a whole setup
# The last five start from the seeds kept in fuzz/seeds/<name> (real setups;
# fuzz/make_setup_seeds.py writes them; the records are written by hand) and the inputs in fuzz/regress/<name>
# that a campaign once stopped on. Each runs with a 5-second timeout
# per input and memory limits; new inputs go to DIR/corpus-TARGET, crashes
# to DIR/artifacts, the fuzzer's own output to DIR/TARGET.log (its last
# lines are printed). Exits non-zero when a fuzzer finds a crash, a
# difference, a timeout, a leak or an input that takes too much memory.
#
# FUZZ_TARGETS (space-separated names) runs only those; FUZZ_JOBS=N runs each
# with N workers in parallel (-jobs/-workers; their logs in DIR/run-TARGET),
# for a long campaign.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 DIR SECONDS" >&2
  exit 2
fi
dir=$(mkdir -p "$1" && cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
read -r -a targets <<<"${FUZZ_TARGETS:-fuzz-inflate fuzz-inflate-diff fuzz-launch fuzz-extract fuzz-manifest fuzz-record fuzz-inspect}"
jobs=${FUZZ_JOBS:-1}

cmake -S "$source_dir" -B "$dir/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DGANTRY_FUZZ=ON -DGANTRY_E2E=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir/build" --target "${targets[@]}" -j8
python3 "$source_dir/fuzz/make_seeds.py" "$dir/seeds" "$source_dir"
mkdir -p "$dir/artifacts"

# Per target: the seed directory and the limits.
# -max_len: the largest seed plus room to grow (a manifest is a few hundred
# bytes; a seed setup a few KB). -rss_limit_mb: far above what each needs
# (the decoder's window, input buffer and one block's tables; the launch's
# first-entry block, capped at 16 MB by fuzz_launch.cpp). -malloc_limit_mb:
# no single allocation may come near the limit, so that a size taken from the
# input unchecked shows as a failure instead of as a slow run.
options_of() {
  case "$1" in
    fuzz-inflate | fuzz-inflate-diff)
      echo "$dir/seeds -max_len=65536 -rss_limit_mb=1024" ;;
    fuzz-launch | fuzz-extract)
      echo "$source_dir/fuzz/seeds/${1#fuzz-} -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256" ;;
    fuzz-manifest)
      echo "$source_dir/fuzz/seeds/manifest -max_len=8192 -rss_limit_mb=512 -malloc_limit_mb=64" ;;
    fuzz-record)
      echo "$source_dir/fuzz/seeds/record -max_len=8192 -rss_limit_mb=512 -malloc_limit_mb=64" ;;
    fuzz-inspect)
      echo "$source_dir/fuzz/seeds/inspect -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=512" ;;
    *)
      echo "unknown fuzz target $1" >&2
      return 1 ;;
  esac
}

share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
status=0
for target in "${targets[@]}"; do
  read -r seeds limits <<<"$(options_of "$target")"
  # With workers, libFuzzer writes each one's log (fuzz-N.log) where it runs.
  mkdir -p "$dir/corpus-$target" "$dir/run-$target"
  echo "fuzzing $target for $share s"
  parallel=()
  if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")
  fi
  # Inputs a campaign once stopped on, kept so that they stay fixed.
  regress=()
  if [ -d "$source_dir/fuzz/regress/${target#fuzz-}" ]; then
    regress=("$source_dir/fuzz/regress/${target#fuzz-}")
  fi
  # shellcheck disable=SC2086 # limits holds several options
  if ! (cd "$dir/run-$target" && "$dir/build/fuzz/$target" -max_total_time="$share" -timeout=5 $limits \
      "${parallel[@]}" -artifact_prefix="$dir/artifacts/$target-" -print_final_stats=1 \
      "$dir/corpus-$target" "$seeds" "${regress[@]}") >"$dir/$target.log" 2>&1; then
    status=1
    echo "$target failed; its output: $dir/$target.log" >&2
  fi
  tail -n 12 "$dir/$target.log"
done
exit "$status"
