"""interactive.py: the time of an interactive install, from the press of OK
on the destination page to the finish page, driven by clicks under Wine.

The silent comparison (peer.py) leaves out everything a person sees: the
backdrop, the progress window and the pumping of their messages between
blocks and files. This case times that path. Steps:

1. Pick the files as peer.py does: Wine's 32-bit PE *.dll files in name
   order up to --megabytes (default 20), each as "<first letter>\\<name>".
2. Build a Gantry setup of them (the standard installer library, default
   level, one volume) with the end-to-end suite's helpers.
3. --runs times (default 3), each in a fresh end-to-end session (private
   Xvfb, prefix and virtual desktop): clicker.exe waits for the destination
   page, presses OK, waits for the finish page and presses Finish. The
   clicker logs the start and the end of each step with the milliseconds
   since its own start; the time counted is from the start of the OK step to
   the end of the wait for the finish page.
   The installed tree must hold exactly the chosen files, byte for byte.
4. Print each run, and last, alone, interactive_ms=M: the median.

Uses the end-to-end harness (tests/e2e), so the host and win32 builds must
be there (GANTRY_HOST_DIR, GANTRY_WIN32_DIR as for the e2e tests).

    python3 bench/peer/interactive.py [--runs N] [--megabytes M]

Exit status: 0 done, 1 a build, run or check failed, 2 bad arguments.
"""

import argparse
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)

import harness  # noqa: E402
import installer_util  # noqa: E402
from installer_util import Clicker  # noqa: E402
import peer  # noqa: E402

TITLE = "Gantry Interactive"
DESTINATION = r"C:\Program Files\Gantry Interactive"
DEFAULT_MEGABYTES = 20
DEFAULT_RUNS = 3
STEP_LINE = re.compile(r"^\s*(\d+) ms\s+(.*)$")  # clicker.cpp's log: "<ms> ms  <step>"


def step_times(log):
    """(milliseconds, text) of each line of a clicker log."""
    times = []
    for line in log.splitlines():
        match = STEP_LINE.match(line)
        if match:
            times.append((int(match.group(1)), match.group(2)))
    return times


def ok_to_finish_ms(log):
    """From the OK press to the finish page's appearance, in the clicker's log."""
    times = step_times(log)
    ok = next((ms for ms, text in times if text.startswith("step click") and text.endswith("\"OK\"")), None)
    finish = next((ms for ms, text in times
                   if text.startswith("done: wait") and installer_util.finish_title(TITLE) in text), None)
    if ok is None or finish is None:
        raise peer.Failure(f"the clicker's log has no OK or finish step:\n{log}")
    return finish - ok


def one_run(setup, installs, n):
    with harness.Session(label=f"bench-interactive-{n}") as session:
        finish = installer_util.finish_title(TITLE)
        clicker = Clicker(session, [
            ["wait", installer_util.dialog_title(TITLE)],
            ["click", installer_util.dialog_title(TITLE), "OK"],
            ["wait", finish],
            ["click", finish, installer_util.FINISH_BUTTON],
        ])
        run = session.start(setup.path, timeout=installer_util.RUN_TIMEOUT)
        result = installer_util.finish(run)
        clicker_status = clicker.wait().status
        log = clicker.log()
        if result.status != 0 or clicker_status != 0:
            raise peer.Failure(f"run {n}: setup status {result.status}, clicker {clicker_status}\n{log}")
        root = installer_util.host_path(session, DESTINATION)
        problems = installer_util.compare_tree(root, installs)
        if problems:
            raise peer.Failure(f"run {n}: the installed tree differs: {problems[:5]}")
        return ok_to_finish_ms(log)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS)
    parser.add_argument("--megabytes", type=float, default=DEFAULT_MEGABYTES)
    parser.add_argument("--work", default=os.path.join(harness.host_dir(), "peer-interactive"))
    args = parser.parse_args(argv)
    if args.runs < 1 or args.megabytes <= 0:
        parser.error("--runs and --megabytes must be positive")
    try:
        os.makedirs(args.work, exist_ok=True)
        installs = peer.pick_files(peer.WINE_PE_DLLS, args.megabytes)
        total = sum(os.path.getsize(source) for source, _ in installs)
        setup, _ = installer_util.build_setup(os.path.join(args.work, "setup.exe"), installs, TITLE,
                                              DESTINATION)
        peer.say(f"{len(installs)} files, {total / peer.MEGABYTE:.1f} MB, interactive, OK to finish page")
        times = []
        for n in range(1, args.runs + 1):
            ms = one_run(setup, installs, n)
            peer.say(f"run {n}: {ms} ms")
            times.append(ms)
    except (peer.Failure, harness.HarnessError) as failure:
        print(f"interactive.py: {failure}", file=sys.stderr)
        return 1
    peer.say(f"interactive_ms={statistics.median(times):.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
