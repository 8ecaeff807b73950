#!/usr/bin/env bash
# run.sh: Gantry's one entry point for building, testing and the demo.
#
#   ./run.sh build   set up the machine (scripts/setup.sh), configure and build
#                    the presets host, host-asan, host32 and win32
#   ./run.sh test    build, check the layout of the C and C++ files
#                    (scripts/check_format.sh), then run every suite: CTest
#                    in build/host (unit and end-to-end), CTest in
#                    build/host-asan (the unit tests under
#                    ASan and UBSan), CTest in build/host32 (the engine's unit
#                    tests as 32-bit x86 code) and, when fuzz/run.sh exists, the fuzzers
#                    for GANTRY_FUZZ_SECONDS (default 60); ends with the line
#                    "N passed, N failed" over all suites and exits 1 when
#                    anything failed (a build that fails counts as a failure)
#   ./run.sh demo    build, then show what Gantry does (scripts/demo.sh when it
#                    exists, else the end-to-end harness's self-check)
#
# Builds use every core and treat warnings as errors (GANTRY_WERROR=ON; set
# GANTRY_WERROR=OFF in the environment to build without). A build keeps going
# past a failing target, so that everything else still builds and its tests
# still run.
set -uo pipefail

cd "$(dirname "$0")" || exit 1
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
PRESETS=(host host-asan host32 win32)
FUZZ_SECONDS=${GANTRY_FUZZ_SECONDS:-60}

passed=0
failed=0
skipped=0
failures=()        # what failed, for the line before the summary
build_failures=()  # "build PRESET" for each preset that did not build

note() { printf '\n==> %s\n' "$*"; }

record_failure() {  # what
  failed=$((failed + 1))
  failures+=("$1")
}

setup() {
  note "Checking the machine (scripts/setup.sh)"
  bash "$ROOT/scripts/setup.sh"
}

# Configures and builds one preset; 0 when every target built.
build_preset() {  # preset
  local preset=$1 dir="$ROOT/build/$1"
  note "Configuring and building preset $preset"
  cmake --preset "$preset" -DGANTRY_WERROR="${GANTRY_WERROR:-ON}" || return 1
  local keep_going=(-k)  # make's; ninja's differs
  if grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt" 2>/dev/null; then
    keep_going=(-k 0)
  fi
  cmake --build --preset "$preset" -j "$JOBS" -- "${keep_going[@]}"
}

# Builds every preset; returns the number of presets that failed.
build_all() {
  local preset broken=0
  for preset in "${PRESETS[@]}"; do
    if ! build_preset "$preset"; then
      echo "run.sh: the $preset build failed" >&2
      broken=$((broken + 1))
      build_failures+=("build $preset")
    fi
  done
  return "$broken"
}

# Runs CTest in a build directory and adds its counts to the totals.
run_ctest() {  # name dir [ctest arguments...]
  local name=$1 dir=$2
  shift 2
  local junit="$dir/ctest-results.xml"
  note "Tests: $name (ctest in ${dir#"$ROOT"/})"
  rm -f "$junit"
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    # Counted once, as its build's failure, when that failed.
    echo "run.sh: $dir was not configured; its tests did not run" >&2
    [[ " ${build_failures[*]} " == *" build $name "* ]] || record_failure "$name: not configured"
    return
  fi
  ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --output-junit "$junit" "$@"
  local status=$?
  local counts
  # Per test case: "run" passed, "fail" failed, "disabled" or a skip that the
  # test asked for (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) skipped; any
  # other "notrun" (an executable missing, a failed fixture) failed.
  if ! counts=$(python3 - "$junit" <<'EOF'
import sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    skip = case.find("skipped")
    if case.get("status") == "run":
        passed += 1
    elif case.get("status") == "disabled" or (skip is not None and skip.get("message", "").startswith("SKIP_")):
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
EOF
  ); then
    echo "run.sh: no readable CTest results in $junit" >&2
    record_failure "$name: no results"
    return
  fi
  local p f s
  read -r p f s <<<"$counts"
  passed=$((passed + p))
  skipped=$((skipped + s))
  if [ "$f" -gt 0 ]; then
    failed=$((failed + f))
    failures+=("$name: $f failed")
  elif [ "$status" -ne 0 ]; then
    record_failure "$name: ctest exited with $status"
  fi
  echo "run.sh: suite $name: passed $p, failed $f, skipped $s"
}

run_fuzz() {
  if [ ! -f "$ROOT/fuzz/run.sh" ]; then
    return
  fi
  note "Fuzzing for $FUZZ_SECONDS s (fuzz/run.sh build/fuzz)"
  if bash "$ROOT/fuzz/run.sh" "$ROOT/build/fuzz" "$FUZZ_SECONDS"; then
    passed=$((passed + 1))
  else
    record_failure "fuzz"
  fi
}

# The layout check: every C and C++ file as .clang-format says; one test.
run_format_check() {
  note "Layout (scripts/check_format.sh)"
  if bash "$ROOT/scripts/check_format.sh"; then
    passed=$((passed + 1))
  else
    record_failure "format"
  fi
}

# The demo. Another script may take this over: scripts/demo.sh, when it
# exists, gets the build directories in the environment and runs instead.
demo() {
  export GANTRY_SOURCE_DIR="$ROOT" GANTRY_HOST_DIR="$ROOT/build/host" GANTRY_WIN32_DIR="$ROOT/build/win32"
  if [ -f "$ROOT/scripts/demo.sh" ]; then
    bash "$ROOT/scripts/demo.sh"
    return
  fi
  note "Demo: the end-to-end harness runs a Win32 program under Wine"
  PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$ROOT/tests/e2e" python3 - <<'EOF'
import os
import harness

with harness.Session(label="demo") as session:
    program = harness.selftest_exe()
    run = session.start(program, keep_boxes=True)
    run.wait_for_boxes(1)
    session.screenshot("message-box")
    run.release()
    result = run.wait()
shot = os.path.join(harness.host_dir(), "e2e-artifacts", "demo", "message-box.png")
print(f"Ran {os.path.relpath(program)} in a Wine virtual desktop "
      f"(Windows {result.version['major']}.{result.version['minor']}, "
      f"{result.display['width']}x{result.display['height']}).")
for box in result.boxes:
    owner = f"owned by a {box['ownerClass']!r} window" if box["owned"] else "with no owner"
    print(f"It showed a message box {box['caption']!r}: {box['text']!r}, {owner}; "
          f"the runner answered it with {(box['dismissed'] or 'nothing').upper()}.")
print(f"It exited with status 0x{result.status:08X} ({result.status}).")
print(f"Screenshot of the box: {shot}")
EOF
}

summary() {
  echo
  if [ ${#failures[@]} -gt 0 ]; then
    local IFS=';'
    echo "Failed:${failures[*]/#/ }"
  fi
  if [ "$skipped" -gt 0 ]; then
    echo "$passed passed, $failed failed, $skipped skipped"
  else
    echo "$passed passed, $failed failed"
  fi
}

command=${1:-}
case "$command" in
  build)
    setup || exit 1
    build_all
    exit $?
    ;;
  demo)
    setup || exit 1
    build_all || echo "run.sh: some builds failed; the demo may not run" >&2
    demo
    ;;
  test)
    if ! setup; then
      record_failure "setup"
      summary
      exit 1
    fi
    build_all
    for what in "${build_failures[@]}"; do
      record_failure "$what"
    done
    run_format_check
    run_ctest host "$ROOT/build/host"
    run_ctest host-asan "$ROOT/build/host-asan"
    run_ctest host32 "$ROOT/build/host32"
    run_fuzz
    summary
    [ "$failed" -eq 0 ]
    ;;
  *)
    echo "usage: ./run.sh build|test|demo" >&2
    exit 2
    ;;
esac
