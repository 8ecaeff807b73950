#!/usr/bin/env bash
# demo.sh: Gantry's demo. It packs a real setup ("Gantry Demo": a few of the
# project's own files, some of Wine's 32-bit programs and a text file, a few
# megabytes, over two volumes) with gantry-pack and the standard installer
# library, and runs it under Wine.
#
#   scripts/demo.sh                 silent install into a fresh folder, every
#                                   file compared with its source (cmp), then a
#                                   second, interactive install driven through
#                                   the destination dialog, with a screenshot of
#                                   the backdrop and its title; prints a summary
#   scripts/demo.sh --interactive   the same setup on the current DISPLAY, in a
#                                   Wine desktop window, for a person to click
#                                   through; the installed files are checked
#                                   afterwards
#
# The first form runs Wine on a private X server (Xvfb, through the end-to-end
# harness, tests/e2e/harness.py), so it needs no display and leaves the
# user's alone. Both use a fresh copy of the harness's ready-made Wine prefix
# and remove it afterwards (GANTRY_E2E_KEEP=1 keeps it).
#
# ./run.sh demo builds everything first and then runs this script; run alone,
# it builds only what it misses (the host preset's gantry-pack, the win32
# preset's stub, standard installer, runner and clicker). Locations:
# GANTRY_HOST_DIR and GANTRY_WIN32_DIR (default build/host and build/win32).
# Exit status: 0 when every step worked, 1 when something failed, 2 for a
# bad command line.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
export GANTRY_SOURCE_DIR=${GANTRY_SOURCE_DIR:-$ROOT}
export GANTRY_HOST_DIR=${GANTRY_HOST_DIR:-$ROOT/build/host}
export GANTRY_WIN32_DIR=${GANTRY_WIN32_DIR:-$ROOT/build/win32}

mode=silent
case "${1:-}" in
  "") ;;
  --interactive) mode=interactive ;;
  -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: scripts/demo.sh [--interactive]" >&2; exit 2 ;;
esac
if [ "$mode" = interactive ] && [ -z "${DISPLAY:-}" ]; then
  echo "demo.sh: --interactive needs a display (DISPLAY is not set); run scripts/demo.sh without it" >&2
  exit 1
fi

# Builds the targets of one preset that are missing: "preset dir target:file...".
build_missing() {
  local preset=$1 dir=$2
  shift 2
  local targets=() item
  for item in "$@"; do
    [ -f "$dir/${item#*:}" ] || targets+=("${item%%:*}")
  done
  [ ${#targets[@]} -eq 0 ] && return 0
  echo "demo.sh: building ${targets[*]} in ${dir#"$ROOT"/}" >&2
  if [ "$dir" = "$ROOT/build/$preset" ]; then
    if [ ! -f "$dir/CMakeCache.txt" ]; then
      cmake --preset "$preset" >/dev/null || return 1
    fi
    cmake --build --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
  else
    cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
  fi
}

build_missing host "$GANTRY_HOST_DIR" gantry-pack:gantry-pack || {
  echo "demo.sh: could not build gantry-pack" >&2
  exit 1
}
build_missing win32 "$GANTRY_WIN32_DIR" gantry-stub:gantry-stub.exe gantry-installer:gantry-installer.dll \
  gantry_e2e_runner:tests/e2e/win32/runner.exe gantry_e2e_clicker:tests/e2e/win32/clicker.exe || {
  echo "demo.sh: could not build the win32 programs" >&2
  exit 1
}

PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$ROOT/tests/e2e" exec python3 - "$mode" <<'EOF'
import json
import os
import shutil
import subprocess
import sys
import time

import harness
import installer_util
from installer_util import Clicker

MODE = sys.argv[1]
TITLE = "Gantry Demo"
DEFAULT_DESTINATION = r"C:\Program Files\Gantry Demo"
SILENT_DESTINATION = r"C:\Gantry Demo\Silent"
INTERACTIVE_DESTINATION = r"C:\Gantry Demo\Interactive"
RAMP = (0, 0, 255, 0, 0, -255)  # gantry-pack's default ramp: #0000ff at the top to #000000
WINE_PROGRAMS = "/usr/lib/i386-linux-gnu/wine/i386-windows"
MIN_TITLE_PIXELS = 300  # the 64-pixel bold title has thousands of white pixels
EXIT = installer_util.exit_codes()
STATUS_NAMES = {value: name for name, value in EXIT.items()}
started = time.monotonic()
problems = []


def say(text=""):
    print(text, flush=True)


def shown(path):
    """A path as the person reads it: relative when under the current folder."""
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def status_text(status):
    name = STATUS_NAMES.get(status)
    return f"{status} ({name.lower()})" if name else f"0x{status:08X}"


def demo_files(work):
    """(source, destination) pairs: project files, Wine programs, a text file."""
    root = harness.source_dir()
    installs = [(os.path.join(root, src), dest) for src, dest in (
        ("README.md", "README.md"),
        ("sdk/gantry.h", "sdk\\gantry.h"),
        ("installer/install_status.h", "sdk\\exit_codes.h"),
    ) if os.path.isfile(os.path.join(root, src))]
    for name, dest in (("notepad.exe", "bin\\notepad.exe"), ("regedit.exe", "bin\\tools\\regedit.exe"),
                       ("kernel32.dll", "bin\\system\\kernel32.dll")):
        if os.path.isfile(os.path.join(WINE_PROGRAMS, name)):
            installs.append((os.path.join(WINE_PROGRAMS, name), dest))
    lines = [f"This file was installed by the {TITLE} setup, built by gantry-pack from",
             "the launcher stub, the standard installer library and the files beside it.", ""]
    lines += [f"  {dest:<28} {os.path.getsize(src):>9} bytes" for src, dest in installs]
    about = installer_util.write_file(os.path.join(work, "about the demo.txt"),
                                   ("\r\n".join(lines) + "\r\n").encode())
    installs.append((about, "notes\\about the demo.txt"))
    # Without Wine's programs at the usual place, data of the same order.
    total = sum(os.path.getsize(src) for src, _ in installs)
    if total < 2 << 20:
        data = installer_util.write_file(os.path.join(work, "sample.bin"),
                                      installer_util.sample_bytes((3 << 20) - total, 9))
        installs.append((data, "data\\sample.bin"))
    return installs


def check_files(root, installs):
    """cmp of every installed file with its source; nothing else there."""
    found = []
    for source, dest in installs:
        path = os.path.join(root, *dest.split("\\"))
        if not os.path.isfile(path):
            found.append(f"{dest}: not installed")
        elif subprocess.run(["cmp", "-s", source, path]).returncode != 0:
            found.append(f"{dest}: differs from {source}")
    expected = {dest for _, dest in installs}
    found += [f"{name}: not from the setup" for name in installer_util.installed_tree(root)
              if name not in expected]
    return found


def build(work):
    installs = demo_files(work)
    setup, summary = installer_util.build_setup(os.path.join(work, "setup.exe"), installs, TITLE,
                                             DEFAULT_DESTINATION, volumes=2, quiet=False)
    return setup, installs, summary


def silent_demo(setup, installs):
    with harness.Session(label="demo") as session:
        temp_before = installer_util.temp_libraries(session)
        arguments = installer_util.silent_arguments(SILENT_DESTINATION)
        run_started = time.monotonic()
        result = session.run(setup.path, arguments, timeout=installer_util.RUN_TIMEOUT)
        seconds = time.monotonic() - run_started
        say(f"Silent run:   setup.exe {arguments}")
        say(f"              exit status {status_text(result.status)} after {seconds:.1f} s, "
            f"{len(result.boxes)} message box(es)")
        if result.status != EXIT["Installed"] or result.boxes:
            problems.append(f"the silent run ended with {status_text(result.status)}, boxes {result.boxes}")
        found = check_files(installer_util.host_path(session, SILENT_DESTINATION), installs)
        problems.extend("silent: " + p for p in found)
        nbytes = sum(os.path.getsize(src) for src, _ in installs)
        say(f"              {len(installs)} files, {nbytes} bytes in {SILENT_DESTINATION}: "
            + ("every one identical to its source (cmp)" if not found else f"{len(found)} problem(s)"))

        # The interactive pass: the clicker waits for the destination dialog,
        # the host takes the screenshot, the clicker types a folder and
        # presses OK, then Finish on the finish page.
        dialog = installer_util.dialog_title(TITLE)
        clicker = Clicker(session, [["wait", dialog], ["sleep", "300"], ["pause", "screenshot"],
                                    ["type", dialog, INTERACTIVE_DESTINATION], ["click", dialog, "OK"]] +
                          installer_util.finish_steps(TITLE))
        run_started = time.monotonic()
        run = session.start(setup.path, timeout=installer_util.RUN_TIMEOUT)
        clicker.wait_for_pause("screenshot")
        image = session.screenshot("backdrop")
        clicker.go_on("screenshot")
        result = installer_util.finish(run)
        seconds = time.monotonic() - run_started
        if clicker.wait().status != 0:
            problems.append("the clicker did not get through the dialog:\n" + clicker.log())
        say(f"Interactive:  the dialog \"{dialog}\" answered with {INTERACTIVE_DESTINATION} and OK")
        say(f"              exit status {status_text(result.status)} after {seconds:.1f} s, "
            f"{len(result.boxes)} message box(es)")
        if result.status != EXIT["Installed"] or result.boxes:
            problems.append(f"the interactive run ended with {status_text(result.status)}, "
                            f"boxes {result.boxes}")
        found = check_files(installer_util.host_path(session, INTERACTIVE_DESTINATION), installs)
        problems.extend("interactive: " + p for p in found)
        say(f"              {len(installs)} files in {INTERACTIVE_DESTINATION}: "
            + ("every one identical to its source (cmp)" if not found else f"{len(found)} problem(s)"))

        shot = os.path.join(harness.host_dir(), "e2e-artifacts", session.label, "backdrop.png")
        ramp = installer_util.ramp_problems(image, RAMP, (3, image.width - 4))
        white = installer_util.title_pixels(image)
        say(f"Screenshot:   {shot}")
        say(f"              the ramp {'as the header gives it' if not ramp else 'WRONG: ' + ramp[0]}, "
            f"the title \"{TITLE}\" drawn over it ({white} white pixels)")
        if ramp:
            problems.append(f"the backdrop's ramp differs in {len(ramp)} places: {ramp[:3]}")
        if white < MIN_TITLE_PIXELS:
            problems.append("no title on the backdrop")
        if installer_util.temp_libraries(session) != temp_before:
            problems.append("the launcher's temporary library was left in C:\\windows")


class UserDisplay:
    """The person's X display, in the form the harness's prefix code takes."""
    name = os.environ.get("DISPLAY", "")


def find_install(drive_c, installs):
    """The folder under drive C: that holds the first installed file, or None."""
    first = installs[0][1].split("\\")
    for top, dirs, _files in os.walk(drive_c):
        dirs[:] = [d for d in dirs if not (top == drive_c and d.lower() == "windows")]
        if os.path.isfile(os.path.join(top, *first)):
            return top
    return None


def interactive_demo(setup, installs):
    """Runs the setup on the person's display, in a Wine desktop window, under
    the runner (which records the exit status and any message box, and leaves
    the boxes for the person to answer)."""
    folder = os.path.join(harness.host_dir(), "demo", "interactive")
    shutil.rmtree(folder, ignore_errors=True)
    prefix = os.path.join(folder, "prefix")
    display = UserDisplay()
    harness.require_tools()
    say("Preparing a Wine prefix...")
    harness._copy_prefix(harness._ready_prefix("default", display), prefix)
    env = harness._wine_env(prefix, display)
    result_path = os.path.join(folder, "result.json")
    command_path = os.path.join(folder, "command.txt")
    with open(command_path, "w", encoding="utf-8", newline="") as f:
        f.write(harness.Session.command_line(setup.path))
    say(f"Running {shown(setup.path)} in a Wine desktop window: choose a folder and OK, "
        "then Finish (or Cancel, or close the backdrop).")
    try:
        desktop = f"/desktop=gantry-demo,{harness.SCREEN_WIDTH}x{harness.SCREEN_HEIGHT}"
        subprocess.run(["wine", "explorer", desktop,
                        harness.wine_path(harness.runner_exe()), "--out", harness.wine_path(result_path),
                        "--timeout-ms", str(30 * 60 * 1000), "--keep-boxes",
                        "--command-file", harness.wine_path(command_path)],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        try:
            with open(result_path, encoding="utf-8") as f:
                result = harness.Result(json.load(f))
        except (OSError, ValueError):
            problems.append("the runner left no report")
            return
        say(f"Exit status:  {status_text(result.status)}")
        for box in result.boxes:
            say(f"Message box:  {box['caption']!r}: {box['text']!r}")
        drive_c = os.path.join(prefix, "drive_c")
        root = find_install(drive_c, installs)
        if result.status == EXIT["Installed"]:
            if root is None:
                problems.append("the setup reported success, but no installed files were found")
                return
            found = check_files(root, installs)
            problems.extend(found)
            where = "C:\\" + os.path.relpath(root, drive_c).replace(os.sep, "\\")
            say(f"Installed:    {len(installs)} files in {where}: "
                + ("every one identical to its source (cmp)" if not found else f"{len(found)} problem(s)"))
        elif root is not None:
            problems.append("the setup did not complete, yet files of it remain in " + root)
        else:
            say("Nothing was installed, and nothing was left behind.")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if os.environ.get("GANTRY_E2E_KEEP") != "1":
            shutil.rmtree(folder, ignore_errors=True)


def main():
    work = os.path.join(harness.host_dir(), "demo", "setup")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    say(f"Gantry demo: packing \"{TITLE}\" with gantry-pack")
    setup, installs, summary = build(work)
    say(f"Setup:        {summary}")
    for source, dest in installs:
        say(f"              {dest:<28} {os.path.getsize(source):>9} bytes  from {shown(source)}")
    sizes = ", ".join(f"{os.path.basename(p)} {os.path.getsize(p)} bytes" for p in setup.volume_paths)
    say(f"Volumes:      {sizes}")
    if MODE == "interactive":
        interactive_demo(setup, installs)
    else:
        silent_demo(setup, installs)
    say(f"Time:         {time.monotonic() - started:.1f} s")
    if problems:
        say("FAILED:")
        for problem in problems:
            say("  " + problem)
        return 1
    say("Demo passed.")
    return 0


try:
    sys.exit(main())
except harness.HarnessError as error:
    print(f"demo.sh: {error}", file=sys.stderr)
    sys.exit(1)
EOF
