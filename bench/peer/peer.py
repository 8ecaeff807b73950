"""peer.py: the install-time comparison of a Gantry setup with an NSIS
installer of the same files, both run silently under Wine.

Started by bench/peer/run.sh, which builds the programs first. Steps:

1. Pick the files: the regular *.dll files of Wine's 32-bit PE folder in
   name order (byte order of the names), up to the first that brings the
   total to --megabytes (10^6 bytes); each installs as "<first letter>\\<name>",
   so both installers also create a few folders.
2. Build the Gantry setup (gantry-pack build --install ..., the standard
   installer library, default level, one volume) and the NSIS installer
   (makensis on setup.nsi.in: zlib, not solid) of those files.
3. Start a private X server if DISPLAY is unset (the launcher's backdrop
   window needs a display driver even when it stays hidden; NSIS's silent
   installer does not, but both run on the same display), make the Wine
   prefix on first use (under the work folder, without Mono and Gecko, with
   the crash dialog off), then start its wineserver, persistent, and
   keepwarm.exe (keepwarm.c), which keeps Wine's desktop process alive: no
   run pays for starting the server, Wine's system processes or the desktop,
   costs that Windows does not have and that both installers would pay alike.
4. One untimed run of each (page cache, wineserver), then --runs timed
   pairs, Gantry first in each: `wine SETUP /S /D=C:\\gantry-peer\\<kind>-<n>`
   into a fresh folder, with the disk synced before each: the wall time from
   the start of `wine` to its exit, and the processor time (user + system)
   of that process. After each run the installed tree must hold exactly the
   selected files, byte for byte (so the two trees are also the same); the
   destinations are deleted after each pair.
5. Print each run, the medians, and last, alone, install_vs_nsis=R: the
   median wall time of the Gantry setup over the NSIS installer's.

--small-files N installs N small files instead of the DLLs (the per-file
cost: folders, file creation, one entry each): SMALL_FILES_PER_FOLDER to a
folder, "<folder>\\<n>.dat", each a slice of the DLLs' bytes of 200 to 2000
bytes (sizes and offsets from a fixed seed, so every run installs the same
files); they are made under the work folder.

--fixed-cost also times both with one small file installed (the fixed cost
of a run: Wine's process start, the installer's own start-up), the same way.
Everything this starts (Xvfb, the wineserver, keepwarm.exe) is stopped by
its own id at the end, however the run ends. Exit status: 0 done, 1 a build, a run or a check
failed, 2 bad arguments.
"""

import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import zlib

WINE_PE_DLLS = "/usr/lib/i386-linux-gnu/wine/i386-windows"
DEFAULT_MEGABYTES = 60
DEFAULT_RUNS = 5
MEGABYTE = 1e6
SMALL_FILES_PER_FOLDER = 100
SMALL_FILE_SIZES = (200, 2000)  # bytes, smallest and largest
SMALL_FILES_SEED = 20

TITLE = "Gantry Peer"
DEFAULT_DESTINATION = r"C:\Program Files\Gantry Peer"
INSTALL_ROOT = "gantry-peer"  # the destinations' parent folder on drive C:
GANTRY_EXIT_INSTALLED = 0  # installer/install_status.h; the launcher also exits 0 when it fails, hence the tree check
NSIS_EXIT_OK = 0

RUN_TIMEOUT = 300.0  # seconds for one silent install of ~60 MB: a hang, not a slow run
TOOL_TIMEOUT = 600.0  # seconds for wineboot, gantry-pack at level 12, makensis
XVFB_TIMEOUT = 30.0  # seconds until Xvfb writes its display number
STOP_GRACE = 10.0  # seconds a stopped process gets before SIGKILL

WINE_OVERRIDES = "mscoree,mshtml="  # no Mono or Gecko installer during wineboot
PREFIX_READY = "gantry-peer-ready"  # marker file: the prefix was made to the end


class Failure(RuntimeError):
    """A step failed; the message says which."""


def say(text=""):
    print(text, flush=True)


# --- processes that live for the whole run ----------------------------------------


class Background:
    """The long-lived processes this run started, stopped by id at the end."""

    def __init__(self):
        self.processes = []  # (name, Popen, stop function)

    def add(self, name, process, stop):
        self.processes.append((name, process, stop))

    def stop_all(self):
        for _name, process, stop in reversed(self.processes):
            if process.poll() is None:
                try:
                    stop(process)
                    process.wait(STOP_GRACE)
                except (OSError, subprocess.SubprocessError):
                    pass
            if process.poll() is None:
                process.kill()
                process.wait()
        self.processes.clear()


def start_xvfb(background):
    """A private X server; returns its display name (":N")."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    background.add("Xvfb", process, lambda p: p.terminate())
    number = b""
    deadline = time.monotonic() + XVFB_TIMEOUT
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n") and time.monotonic() < deadline and process.poll() is None:
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        raise Failure("Xvfb did not start (no display number)")
    return ":" + number.strip().decode()


def wine_env(prefix, display):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDLLOVERRIDES=WINE_OVERRIDES, WINEDEBUG="-all")
    if display:
        env["DISPLAY"] = display
    return env


def call(args, env=None, what=None, timeout=TOOL_TIMEOUT):
    """Runs a tool to its end; returns its output, raises Failure if it fails."""
    try:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what or args[0]} did not finish within {timeout:.0f} s")
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        raise Failure(f"{what or args[0]} failed with status {done.returncode}:\n{text}")
    return text


def prepare_prefix(prefix, env):
    """Makes the prefix on first use (or again, if an earlier making stopped
    half-way), leaving no wineserver behind."""
    if os.path.isfile(os.path.join(prefix, PREFIX_READY)):
        return
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    say(f"Making the Wine prefix {prefix} ...")
    call(["wineboot", "-i"], env, "wineboot -i")
    call(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
          "/d", "0", "/f"], env, "wine reg add ShowCrashDialog")
    call(["wineserver", "-w"], env, "wineserver -w")
    with open(os.path.join(prefix, PREFIX_READY), "w") as f:
        f.write("made by bench/peer/peer.py\n")


def start_wineserver(background, env):
    """The prefix's wineserver, persistent (-p) and in the foreground (-f) so
    that its process is ours; stopped at the end with wineserver -k."""
    process = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    try:
        _, err = process.communicate(timeout=1.0)
    except subprocess.TimeoutExpired:
        background.add("wineserver", process,
                       lambda p: subprocess.run(["wineserver", "-k"], env=env, timeout=STOP_GRACE,
                                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL))
        return
    raise Failure("the prefix's wineserver did not start (another one already serves "
                  f"{env['WINEPREFIX']}? stop it with WINEPREFIX=... wineserver -k):\n"
                  + err.decode("utf-8", "replace"))


# --- the files and the two installers ---------------------------------------------------


def pick_files(folder, megabytes):
    """(source, destination) pairs: the *.dll files of `folder` in name
    order up to the first that brings the total to `megabytes`."""
    names = sorted(name for name in os.listdir(folder)
                   if name.lower().endswith(".dll") and os.path.isfile(os.path.join(folder, name))
                   and not os.path.islink(os.path.join(folder, name)))
    chosen, total = [], 0
    for name in names:
        if total >= megabytes * MEGABYTE:
            break
        source = os.path.join(folder, name)
        chosen.append((source, name[0].lower() + "\\" + name))
        total += os.path.getsize(source)
    if not chosen:
        raise Failure(f"no .dll files in {folder}")
    return chosen


def make_small_files(source_files, count, folder):
    """(source, destination) pairs of `count` small files written under
    `folder`, cut from the bytes of `source_files` (the DLLs picked as
    usual): the same files for the same count on every run."""
    data = bytearray()
    for source, _ in source_files:
        with open(source, "rb") as f:
            data += f.read()
    smallest, largest = SMALL_FILE_SIZES
    if len(data) < largest:
        raise Failure("too few bytes in the source files to cut small files from")
    shutil.rmtree(folder, ignore_errors=True)
    chosen = []
    state = SMALL_FILES_SEED
    for n in range(count):
        state = (state * 1103515245 + 12345) % (1 << 31)
        size = smallest + state % (largest - smallest + 1)
        state = (state * 1103515245 + 12345) % (1 << 31)
        offset = state % (len(data) - size)
        sub = f"f{n // SMALL_FILES_PER_FOLDER:03d}"
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        source = os.path.join(folder, sub, f"{n:05d}.dat")
        with open(source, "wb") as f:
            f.write(data[offset:offset + size])
        chosen.append((source, f"{sub}\\{n:05d}.dat"))
    return chosen


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def build_gantry(pack, stub, library, files, output):
    args = [pack, "build", "-o", output, "--stub", stub, "--library", library,
            "--title", TITLE, "--destination", DEFAULT_DESTINATION]
    for source, dest in files:
        args += ["--install", f"{source}={dest}"]
    started = time.monotonic()
    text = call(args, what="gantry-pack build")
    return time.monotonic() - started, text.strip().splitlines()[-1] if text.strip() else ""


def nsis_quote(text):
    """A string for a double-quoted NSIS argument: $ doubled, quotes escaped."""
    return text.replace("$", "$$").replace('"', '$\\"')


def build_nsis(template, files, output):
    folders = {}
    for source, dest in files:
        folder, _, name = dest.rpartition("\\")
        folders.setdefault(folder, []).append((source, name))
    lines = []
    for folder, members in folders.items():
        lines.append(f'  SetOutPath "$INSTDIR\\{nsis_quote(folder)}"' if folder else '  SetOutPath "$INSTDIR"')
        for source, name in members:
            lines.append(f'  File "/oname={nsis_quote(name)}" "{nsis_quote(source)}"')
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = (text.replace("@TITLE@", nsis_quote(TITLE))
            .replace("@OUTFILE@", nsis_quote(os.path.abspath(output)))
            .replace("@DESTINATION@", nsis_quote(DEFAULT_DESTINATION))
            .replace("@FILES@", "\n".join(lines)))
    script = os.path.splitext(output)[0] + ".nsi"
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)
    started = time.monotonic()
    call(["makensis", "-V2", "-NOCD", script], what="makensis")
    return time.monotonic() - started


# --- runs ------------------------------------------------------------------------------------


def installed_tree(root):
    """{relative path with "/": sha256} of every file under root."""
    found = {}
    for top, _dirs, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, root).replace(os.sep, "/")] = digest(path)
    return found


def tree_problems(root, expected):
    if not os.path.isdir(root):
        return ["nothing installed"]
    found = installed_tree(root)
    problems = [f"{p}: missing" for p in sorted(expected.keys() - found.keys())]
    problems += [f"{p}: not one of the files" for p in sorted(found.keys() - expected.keys())]
    problems += [f"{p}: differs from its source" for p in sorted(expected.keys() & found.keys())
                 if expected[p] != found[p]]
    return problems


class Installer:
    def __init__(self, kind, exe, expected, success):
        self.kind, self.exe, self.expected, self.success = kind, exe, expected, success
        self.times = []  # wall seconds of the timed runs
        self.cpu = []  # processor seconds (user + system) of the same runs


def run_once(installer, tag, env, drive_c):
    """One silent install into a fresh folder; returns (wall seconds,
    processor seconds, host root)."""
    root = os.path.join(drive_c, INSTALL_ROOT, f"{installer.kind}-{tag}")
    if os.path.exists(root):
        shutil.rmtree(root)
    destination = f"C:\\{INSTALL_ROOT}\\{installer.kind}-{tag}"
    os.sync()  # the previous run's writes do not spill into this one
    # A blocking wait with a watchdog (Popen.wait(timeout) polls in steps of
    # up to 50 ms, which would round every time up to such a step). The
    # process is waited for without being reaped first, so that the watchdog
    # can never signal a process id that was given to another; wait4 then
    # reaps it with its processor time (all its threads: the installer's own
    # work, less what the wineserver does for it).
    started = time.perf_counter()
    process = subprocess.Popen(["wine", installer.exe, "/S", "/D=" + destination], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lock = threading.Lock()
    state = {"ended": False, "killed": False}

    def expire():
        with lock:
            if not state["ended"]:
                state["killed"] = True
                os.kill(process.pid, signal.SIGKILL)

    watchdog = threading.Timer(RUN_TIMEOUT, expire)
    watchdog.start()
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    seconds = time.perf_counter() - started
    with lock:
        state["ended"] = True
    watchdog.cancel()
    _, wait_status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(wait_status)  # reaped here, not by Popen
    cpu = usage.ru_utime + usage.ru_stime
    if state["killed"]:
        raise Failure(f"{installer.kind} run {tag} did not end within {RUN_TIMEOUT:.0f} s")
    if process.returncode != installer.success:
        raise Failure(f"{installer.kind} run {tag} ended with status {process.returncode}")
    problems = tree_problems(root, installer.expected)
    if problems:
        raise Failure(f"{installer.kind} run {tag} into {destination}: " + "; ".join(problems[:5])
                      + (f" (and {len(problems) - 5} more)" if len(problems) > 5 else ""))
    return seconds, cpu, root


def run_pairs(installers, runs, env, drive_c, label):
    """An untimed run of each, then `runs` timed rounds, each installer once
    a round in the given order; every destination deleted after its round."""
    for installer in installers:
        _, _, root = run_once(installer, "warm", env, drive_c)
        shutil.rmtree(root)
    for n in range(1, runs + 1):
        roots, parts = [], []
        for installer in installers:
            seconds, cpu, root = run_once(installer, str(n), env, drive_c)
            installer.times.append(seconds)
            installer.cpu.append(cpu)
            roots.append(root)
            parts.append(f"{installer.kind} {seconds:6.3f} s (cpu {cpu:5.3f} s)")
        say(f"{label} {n}: " + "  ".join(parts) + "  (trees identical to the sources)")
        for root in roots:
            shutil.rmtree(root)


def zlib_reference(files):
    """Seconds for Python's zlib (host, 64-bit) to inflate the files, each
    compressed alone at level 9 as NSIS does; best of three."""
    streams = []
    for source, _ in files:
        with open(source, "rb") as f:
            streams.append(zlib.compress(f.read(), 9))
    best = None
    for _ in range(3):
        started = time.perf_counter()
        for stream in streams:
            zlib.decompress(stream)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    return best, sum(len(s) for s in streams)


# --- main ------------------------------------------------------------------------------------


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="bench/peer/run.sh", description=__doc__.split("\n\n")[0])
    parser.add_argument("--pack", required=True, help="gantry-pack (host build)")
    parser.add_argument("--stub", required=True, help="gantry-stub.exe (win32 build)")
    parser.add_argument("--library", required=True, help="gantry-installer.dll (win32 build)")
    parser.add_argument("--keepwarm", required=True, help="keepwarm.exe (bench/peer/keepwarm.c)")
    parser.add_argument("--work", required=True, help="work folder: setups, the Wine prefix")
    parser.add_argument("--revision", default="", help="the source revision, for the record")
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS, help="timed runs of each (default 5)")
    parser.add_argument("--megabytes", type=float, default=DEFAULT_MEGABYTES,
                        help="how much to install, in 10^6 bytes (default 60)")
    parser.add_argument("--files-from", default=WINE_PE_DLLS, help="folder of the .dll files to install")
    parser.add_argument("--small-files", type=int, default=0, metavar="N",
                        help="install N small files cut from the DLLs instead of the DLLs")
    parser.add_argument("--fixed-cost", action="store_true",
                        help="also time both with one small file (the fixed cost of a run)")
    parser.add_argument("--no-zlib", action="store_true", help="skip the host zlib reference")
    args = parser.parse_args(argv)
    if args.runs < 1 or args.megabytes <= 0 or args.small_files < 0:
        parser.error("--runs and --megabytes must be positive, --small-files not negative")
    return args


def main(argv):
    args = parse_args(argv)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "setup.nsi.in")

    files = pick_files(args.files_from, args.megabytes)
    if args.small_files:
        files = make_small_files(files, args.small_files, os.path.join(work, "small-files"))
        kind = f"small files cut from the .dll files of {args.files_from}"
    else:
        kind = f".dll files from {args.files_from}"
    total = sum(os.path.getsize(s) for s, _ in files)
    expected = {dest.replace("\\", "/"): digest(source) for source, dest in files}
    say(f"Files: {len(files)} {kind}, {total} bytes ({files[0][1]} .. {files[-1][1]})")

    # Which launcher and library were measured: the engine changes between revisions.
    say(f"Revision: {args.revision or 'unknown'}; stub {os.path.getsize(args.stub)} bytes "
        f"(sha256 {digest(args.stub)[:16]}), library {os.path.getsize(args.library)} bytes "
        f"(sha256 {digest(args.library)[:16]})")
    gantry_exe = os.path.join(work, "gantry-setup.exe")
    nsis_exe = os.path.join(work, "nsis-setup.exe")
    seconds, summary = build_gantry(args.pack, args.stub, args.library, files, gantry_exe)
    say(f"Gantry setup: {os.path.getsize(gantry_exe)} bytes, built in {seconds:.1f} s ({summary})")
    seconds = build_nsis(template, files, nsis_exe)
    say(f"NSIS setup:   {os.path.getsize(nsis_exe)} bytes, built in {seconds:.1f} s "
        "(makensis, SetCompressor zlib)")

    tiny = None
    if args.fixed_cost:
        smallest = min(files, key=lambda f: os.path.getsize(f[0]))
        tiny_files = [(smallest[0], "t\\" + os.path.basename(smallest[0]))]
        tiny_expected = {d.replace("\\", "/"): digest(s) for s, d in tiny_files}
        tiny_gantry = os.path.join(work, "gantry-tiny.exe")
        tiny_nsis = os.path.join(work, "nsis-tiny.exe")
        build_gantry(args.pack, args.stub, args.library, tiny_files, tiny_gantry)
        build_nsis(template, tiny_files, tiny_nsis)
        tiny = [Installer("gantry", tiny_gantry, tiny_expected, GANTRY_EXIT_INSTALLED),
                Installer("nsis", tiny_nsis, tiny_expected, NSIS_EXIT_OK)]
        say(f"Fixed cost:   one file, {os.path.getsize(smallest[0])} bytes; setups "
            f"{os.path.getsize(tiny_gantry)} and {os.path.getsize(tiny_nsis)} bytes")

    background = Background()
    try:
        display = os.environ.get("DISPLAY", "")
        if not display:
            display = start_xvfb(background)
            say(f"Display: a private Xvfb on {display}")
        else:
            say(f"Display: {display}")
        prefix = os.path.join(work, "wineprefix")
        env = wine_env(prefix, display)
        prepare_prefix(prefix, env)
        start_wineserver(background, env)
        keeper = subprocess.Popen(["wine", args.keepwarm], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        background.add("keepwarm", keeper, lambda p: p.terminate())
        drive_c = os.path.join(prefix, "drive_c")
        shutil.rmtree(os.path.join(drive_c, INSTALL_ROOT), ignore_errors=True)

        installers = [Installer("gantry", gantry_exe, expected, GANTRY_EXIT_INSTALLED),
                      Installer("nsis", nsis_exe, expected, NSIS_EXIT_OK)]
        version = call(["wine", "--version"], env).strip()
        say(f"Silent installs under {version}, prefix {prefix}, one untimed run of each first:")
        run_pairs(installers, args.runs, env, drive_c, "run")
        if tiny:
            run_pairs(tiny, args.runs, env, drive_c, "fixed-cost run")
        if keeper.poll() is not None:
            raise Failure(f"keepwarm.exe ended early (status {keeper.returncode}): the desktop was not kept warm")
    finally:
        background.stop_all()

    gantry, nsis = (statistics.median(i.times) for i in installers)
    say()
    say(f"median of {args.runs} (wall): gantry {gantry:.3f} s ({total / MEGABYTE / gantry:.1f} MB/s), "
        f"nsis {nsis:.3f} s ({total / MEGABYTE / nsis:.1f} MB/s)")
    best_gantry, best_nsis = (min(i.times) for i in installers)
    pair_ratio = statistics.median(g / n for g, n in zip(installers[0].times, installers[1].times))
    say(f"best:         gantry {best_gantry:.3f} s, nsis {best_nsis:.3f} s (ratio {best_gantry / best_nsis:.3f}); "
        f"median of the per-run ratios {pair_ratio:.3f}")
    gantry_cpu, nsis_cpu = (statistics.median(i.cpu) for i in installers)
    say(f"processor time of the installer process (median): gantry {gantry_cpu:.3f} s, nsis {nsis_cpu:.3f} s "
        f"(ratio {gantry_cpu / nsis_cpu:.3f})")
    if tiny:
        tg, tn = (statistics.median(i.times) for i in tiny)
        cg, cn = (statistics.median(i.cpu) for i in tiny)
        say(f"fixed cost (median, one small file): gantry {tg:.3f} s (cpu {cg:.3f} s), "
            f"nsis {tn:.3f} s (cpu {cn:.3f} s); the rest: gantry {gantry - tg:.3f} s "
            f"(cpu {gantry_cpu - cg:.3f} s), nsis {nsis - tn:.3f} s (cpu {nsis_cpu - cn:.3f} s)")
    if not args.no_zlib:
        seconds, stored = zlib_reference(files)
        say(f"reference: Python's zlib on the host (64-bit, in memory, no Wine, no disk) inflates the "
            f"same files, each alone at level 9 ({stored} bytes), in {seconds:.3f} s")
    say(f"install_vs_nsis={gantry / nsis:.3f}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # run the clean-up in main's finally
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as error:
        print(f"peer: {error}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
