"""installer_util.py: building real setups with the standard installer library and
checking what they leave on the machine.

Builds on harness.py. It adds what the standard installer's end-to-end tests and
the demo (scripts/demo.sh) share:

- the programs: gantry-pack (host build), the launcher stub, the standard installer
  library gantry-installer.dll and clicker.exe (win32 build);
- the texts and numbers a test compares with, read from their sources so
  that a change there does not silently part ways with the tests: the
  library's exit statuses (installer/install_status.h), its window titles
  (installer/ui/pages.cpp: "<title> Setup", "<title> - Installing", "<title> -
  License Agreement", "<title> - Completed") and its pages' controls, and the
  backdrop's class name (backdrop/window.cpp);
- `build_setup`, which packs files with `gantry-pack build --install` (split
  into a given number of volumes on request) and returns the setup with what
  `gantry-pack inspect --json` reports about it, to find where the volumes
  begin and where an entry's data lies (`damage_byte`);
- `Clicker`, a run in the session's desktop beside the setup's that drives
  the setup's windows (tests/e2e/win32/clicker) and can pause at a point for
  the host (a screenshot) until the host lets it go on, and `finish`, which
  waits for the setup's run beside it;
- checks of the result: the installed tree against the sources
  (`installed_tree`, `compare_tree`), the temporary libraries in the prefix
  (`temp_libraries`), and the backdrop's ramp and title in a screenshot
  (`ramp_problems`, `title_pixels`).
"""

import filecmp
import json
import os
import random
import re
import subprocess
import time

import harness

PACK_TIMEOUT = 120.0  # seconds for one gantry-pack call
RUN_TIMEOUT = 40.0  # seconds one setup run may take under the runner
STEP_TIMEOUT_MS = 20000  # the clicker's wait for one window or file

RAMP_BANDS = 96  # the backdrop's ramp: 96 bands, band 95 = start + delta
RAMP_LAST_BAND = RAMP_BANDS - 1
WHITE = (255, 255, 255)  # the title's colour (installer/ui/hooks.cpp)
FOLDER = "<folder>"  # a folder in a snapshot


# --- programs -------------------------------------------------------------------


def gantry_pack():
    return harness.host_output("gantry-pack")


def stub_exe():
    return harness.win32_output("gantry-stub.exe")


def installer_dll():
    return harness.win32_output("gantry-installer.dll")


def clicker_exe():
    return harness.win32_output("tests/e2e/win32/clicker.exe")


# --- texts and numbers from the sources --------------------------------------------


def _source(relative):
    with open(os.path.join(harness.source_dir(), relative), encoding="utf-8") as f:
        return f.read()


def exit_codes():
    """The standard installer's exit statuses by name: {"Installed": 0, "Cancelled": 1, ...}."""
    found = {name: int(value) for name, value in
             re.findall(r"\bkExit(\w+)\s*=\s*(\d+)", _source(os.path.join("installer", "install_status.h")))}
    for name in ("Installed", "Cancelled", "BadEntry", "VolumeMissing"):
        if name not in found:
            raise harness.HarnessError(f"installer/install_status.h has no kExit{name}")
    return found


def backdrop_class():
    text = _source(os.path.join("backdrop", "window.cpp"))
    match = re.search(r'backdropClassName\[\]\s*=\s*"([^"]*)"', text)
    if not match:
        raise harness.HarnessError("backdrop/window.cpp defines no backdropClassName")
    return match.group(1)


def dialog_title(title):
    return title + " Setup"


def progress_title(title):
    return title + " - Installing"


def license_title(title):
    return title + " - License Agreement"


def finish_title(title):
    return title + " - Completed"


# The texts of the pages' controls (installer/gantry-installer.rc, without
# the "&" of the access keys, which the clicker ignores too).
ACCEPT_BOX = "I accept the agreement"
NEXT_BUTTON = "Next >"
BROWSE_BUTTON = "Browse..."
BACK_BUTTON = "< Back"
FINISH_BUTTON = "Finish"


def run_box(label):
    """The finish page's check box for the run-after program named `label`."""
    return "Run " + label


def finish_steps(title):
    """The clicker's steps that end an interactive install at its finish page."""
    return [["wait", finish_title(title)], ["click", finish_title(title), FINISH_BUTTON]]


# --- data ---------------------------------------------------------------------------


def sample_bytes(size, seed, symbols=64):
    """Deterministic bytes drawn from `symbols` distinct values: about
    log2(symbols) bits of information a byte, so that Deflate has real work
    (literals and short matches), unlike repeated text."""
    table = bytes(i % symbols + 32 for i in range(256))
    return random.Random(seed).randbytes(size).translate(table)


# (destination, size, seed, symbols) of the files a test installs: sizes of
# every kind, an empty file, a one-byte file, folders three deep; about 1.5 MB
# compressed in all, so that three volumes of about 500 KB cut through the
# two large files.
SAMPLE_FILES = [
    ("readme.txt", 40_000, 1, 16),
    ("bin\\data.bin", 700_000, 2, 64),
    ("bin\\sub\\empty.dat", 0, 3, 16),
    ("lib\\deep\\er\\big.dll", 900_000, 4, 128),
    ("tiny.cfg", 1, 5, 16),
]


def sample_installs(folder):
    """Writes the SAMPLE_FILES under folder; returns their (source, destination) pairs."""
    installs = []
    for dest, size, seed, symbols in SAMPLE_FILES:
        source = os.path.join(folder, "src", dest.replace("\\", "_"))
        write_file(source, sample_bytes(size, seed, symbols))
        installs.append((source, dest))
    return installs


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


# --- setups ---------------------------------------------------------------------------


class Setup:
    """A built setup: `path`, the volume files in order (`volume_paths`),
    the `installs` as (source, destination) pairs, and `info`, the JSON
    object of `gantry-pack inspect --json`."""

    def __init__(self, path, installs, info):
        self.path, self.installs, self.info = path, installs, info

    @property
    def volume_paths(self):
        folder = os.path.dirname(self.path)
        return [os.path.join(folder, v["path"]) for v in self.info["volumes"]]

    @property
    def files_base(self):
        return self.info["manifest"]["filesBase"]

    def file_entries(self):
        """The installed files' entries, in manifest order."""
        return [e for e in self.info["entries"] if e["role"] == "file"]

    def entry(self, destination):
        (found,) = [e for e in self.file_entries() if e["destination"] == destination]
        return found

    def volume_starts(self):
        """The logical position at which each volume after the first begins."""
        return [self.files_base + v["start"] for v in self.info["manifest"]["volumes"]]

    def boundaries_inside_data(self):
        """(volume start, destination) for each volume boundary strictly
        inside an installed file's Deflate data."""
        found = []
        for start in self.volume_starts():
            for e in self.file_entries():
                if e["dataOffset"] < start < e["dataOffset"] + e["dataSize"]:
                    found.append((start, e["destination"]))
        return found

    def locate(self, position):
        """(volume file, offset in it) of a logical position of the archive."""
        for volume in reversed(self.info["volumes"]):
            if volume["start"] <= position:
                return os.path.join(os.path.dirname(self.path), volume["path"]), position - volume["start"]
        raise ValueError(f"position {position} lies before the archive")


def _pack(args):
    done = subprocess.run([gantry_pack()] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=PACK_TIMEOUT)
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        raise harness.HarnessError(f"gantry-pack failed with status {done.returncode}: "
                                   f"{' '.join(args)}\n{text}")
    return text


def inspect(path):
    done = subprocess.run([gantry_pack(), "inspect", path, "--json"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=PACK_TIMEOUT)
    try:
        return json.loads(done.stdout)
    except ValueError:
        raise harness.HarnessError(f"gantry-pack inspect {path}: no JSON (status {done.returncode}):\n"
                                   + done.stderr.decode("utf-8", "replace"))


def _remove_volumes(path):
    stem = os.path.splitext(path)[0]
    for k in range(2, 100):  # <stem>.w02 ... .w99
        try:
            os.remove(f"{stem}.w{k:02d}")
        except FileNotFoundError:
            pass


# How many volume sizes build_setup tries, each a little larger.
VOLUME_SIZE_TRIES = 20


def _volume_count(path):
    stem = os.path.splitext(path)[0]
    return 1 + sum(1 for k in range(2, 100) if os.path.exists(f"{stem}.w{k:02d}"))


def build_setup(path, installs, title, destination, layout="raw", volumes=1, level=None, options=(),
                quiet=True):
    """Packs `installs` ((source, destination) pairs) into the setup `path`
    with the standard installer. With volumes > 1 the setup is first packed
    whole, then again with a volume size of 1/volumes of that, so that the
    archive spans exactly `volumes` files. Returns (Setup, gantry-pack's
    summary line or "")."""
    args = ["build", "-o", path, "--stub", stub_exe(), "--library", installer_dll(), "--title", title,
            "--destination", destination, "--layout", layout]
    if level is not None:
        args += ["--level", str(level)]
    for source, dest in installs:
        args += ["--install", f"{source}={dest}"]
    args += list(options)
    _remove_volumes(path)
    if volumes > 1:
        _pack(args + ["-q", "--no-verify"])
        whole = os.path.getsize(path)
        # Each of `volumes` files at most the size; the slack keeps the last
        # one from spilling into one more when a boundary moves a little.
        # Volume 1 ends where a whole file ends, so it may hold less than
        # the size: the size grows until the archive spans `volumes` files.
        size = -(-whole // volumes) + 4096
        for _ in range(VOLUME_SIZE_TRIES):
            _remove_volumes(path)
            _pack(args + ["-q", "--no-verify", "--volume-size", str(size)])
            if _volume_count(path) <= volumes:
                break
            size += -(-whole // (volumes * VOLUME_SIZE_TRIES))
        _remove_volumes(path)
        args += ["--volume-size", str(size)]
    summary = _pack(args + (["-q"] if quiet else []))
    setup = Setup(path, list(installs), inspect(path))
    if not setup.info.get("ok"):
        raise harness.HarnessError(f"gantry-pack inspect does not verify {path}: "
                                   f"{setup.info.get('problems')}")
    if len(setup.info["volumes"]) != volumes:
        raise harness.HarnessError(f"{path} has {len(setup.info['volumes'])} volumes, not {volumes}")
    return setup, summary.strip()


def damage_byte(setup, position):
    """Inverts the byte at a logical position of the archive (in whichever
    volume holds it)."""
    path, offset = setup.locate(position)
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0xFF]))


# --- runs -----------------------------------------------------------------------------


def host_path(session, windows_path):
    """The Unix path of a path on the session's drive C:."""
    if not windows_path[:3].lower() == "c:\\":
        raise ValueError(f"{windows_path} is not on drive C:")
    return os.path.join(session.drive_c, *[p for p in windows_path[3:].split("\\") if p])


def silent_arguments(destination):
    """The command line of a silent run into `destination`: /S first (the
    launcher looks only there), then /D=, which takes the rest of the line."""
    return "/S /D=" + destination


def temp_libraries(session):
    """Files named gantry*.dll in the prefix's Windows and system folders,
    where the launcher puts its temporary library."""
    found = []
    for folder in (session.windows_dir, session.system_dir):
        found += [os.path.join(folder, n) for n in os.listdir(folder)
                  if n.lower().startswith("gantry") and n.lower().endswith(".dll")]
    return sorted(found)


def installed_tree(root):
    """{relative path with "\\" separators: Unix path} of every file under root."""
    tree = {}
    for top, _dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(top, name)
            tree[os.path.relpath(path, root).replace(os.sep, "\\")] = path
    return tree


def snapshot(root):
    """{relative path: content, or FOLDER for a folder} of everything under
    root, or None when root does not exist: what a failed or cancelled run
    must leave as it found it."""
    if not os.path.exists(root):
        return None
    found = {}
    for top, dirs, files in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(top, name), root)] = FOLDER
        for name in files:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), root)] = f.read()
    return found


def compare_tree(root, installs):
    """Problems (an empty list when none) of the tree under root against the
    installs: every destination present and byte for byte its source, and
    nothing else there."""
    tree = installed_tree(root)
    problems = []
    expected = {dest.replace("/", "\\"): source for source, dest in installs}
    for dest, source in expected.items():
        if dest not in tree:
            problems.append(f"{dest}: missing")
        elif not filecmp.cmp(source, tree[dest], shallow=False):
            problems.append(f"{dest}: differs from {source}")
    problems += [f"{name}: not installed by the setup" for name in sorted(set(tree) - set(expected))]
    return problems


def finish(run, timeout=RUN_TIMEOUT + harness.STARTUP_MARGIN):
    """The final report of a run started while a clicker holds the desktop
    (see Clicker): Wine's explorer of such a run only hands its command to
    the desktop's owner and ends at once, so Run.wait() cannot tell when the
    program ends; the runner's final report can."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = run.partial()
        if result is not None and result.finished:
            result.output = run.output()
            return result
        time.sleep(0.05)
    raise harness.HarnessError(f"the run did not finish within {timeout:.0f} s; last report: "
                               f"{run.partial()!r}\n{run.output()}")


class Clicker:
    """clicker.exe (tests/e2e/win32/clicker) as the first run of a session,
    with `steps` (lists of strings, see clicker.cpp); the setup it drives is
    started afterwards with session.start and ended with finish(). The
    order follows from how Wine's explorer shares a desktop: the explorer
    that makes the desktop window keeps it until the last program in it
    ends; a later one starts its command in that desktop and exits at once.
    Two runs started together may come in either order, and Run.wait() of
    the one that lost returns at once and stops its program; so the
    clicker starts first, and the constructor returns once it is running.

    A step ("pause", NAME) becomes a signal and a wait: the clicker makes a
    marker file and goes on once the host calls go_on(NAME), so that the host
    can look at the screen at that point."""

    _count = 0  # clickers started by this process: names their files apart

    def __init__(self, session, steps, timeout=RUN_TIMEOUT, program=None):
        self.session = session
        Clicker._count += 1
        self.tag = f"{Clicker._count}"
        self.log_path = os.path.join(session.dir, f"clicker-{self.tag}.log")
        args = ["--timeout-ms", str(STEP_TIMEOUT_MS), "--log", harness.wine_path(self.log_path),
                "signal", harness.wine_path(self._marker("started"))]
        for step in steps:
            if step[0] == "pause":
                args += ["signal", harness.wine_path(self._marker(step[1])),
                         "wait-file", harness.wine_path(self._marker(step[1]) + ".go")]
            else:
                args += list(step)
        # `program`: a copy of clicker.exe elsewhere (an installed program that runs).
        self.run = session.start(program or clicker_exe(), " ".join(harness.quote_argument(a) for a in args),
                                 timeout=timeout)
        self.wait_for_pause("started")  # the desktop is up

    def _marker(self, name):
        return os.path.join(self.session.dir, f"pause-{self.tag}-{name}")

    def wait_for_pause(self, name, timeout=30.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self._marker(name)):
            if time.monotonic() > deadline or self.run.process.poll() is not None:
                raise harness.HarnessError(f"the clicker did not reach {name!r}:\n{self.log()}")
            time.sleep(0.02)

    def go_on(self, name):
        open(self._marker(name) + ".go", "w").close()

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return "(no clicker log)"

    def wait(self):
        """The clicker's run report (its status is the clicker's exit
        status), once the desktop has ended: after every run in it."""
        return self.run.wait()


# --- screenshots ----------------------------------------------------------------------


def _truncating_div(a, b):
    quotient = abs(a) // abs(b)
    return quotient if (a >= 0) == (b > 0) else -quotient


def band_colour(ramp, band):
    """Band `band` of the ramp (start r, g, b, delta r, g, b): start +
    delta * band / 95 truncated toward zero, limited to 0..255."""
    return tuple(max(0, min(255, ramp[c] + _truncating_div(ramp[3 + c] * band, RAMP_LAST_BAND)))
                 for c in range(3))


def band_rows(band, height):
    """The rows [top, bottom) band `band` covers in a window `height` rows high."""
    return band * height // RAMP_BANDS, (band + 1) * height // RAMP_BANDS


def ramp_problems(image, ramp, columns):
    """Differences between the screenshot and the ramp that fills the whole
    screen (a maximised backdrop), checked at the middle row of every band
    in each of `columns`, which must lie outside the title and any dialog."""
    problems = []
    for band in range(RAMP_BANDS):
        top, bottom = band_rows(band, image.height)
        y = (top + bottom) // 2
        want = band_colour(ramp, band)
        for x in columns:
            got = image.pixel(x, y)
            if got != want:
                problems.append(f"band {band} at ({x}, {y}): {got}, not {want}")
    return problems


def title_area(height):
    """Rows [top, bottom) where the standard installer draws the title: its top
    1/16 of the height down, its text 1/12 of the height (20 to 72 pixels)
    high, with room for the shadow (installer/ui/hooks.cpp)."""
    text = max(20, min(72, height // 12))
    top = height // 16
    return top, top + 2 * text


def title_pixels(image):
    """The number of pixels of the title's colour in the title's rows."""
    top, bottom = title_area(image.height)
    white = bytes(WHITE)
    count = 0
    for y in range(top, bottom):
        row = image.rows[y]
        count += sum(1 for x in range(0, 3 * image.width, 3) if row[x:x + 3] == white)
    return count
