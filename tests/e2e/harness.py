"""harness.py: the end-to-end suite's way of running real Win32 programs.

A test opens a `Session`: a private X server (Xvfb, 24-bit TrueColor or 8-bit
PseudoColor), a private copy of a ready-made Wine prefix (Windows 7 as Wine
reports it by default, or Windows 98), and a Wine virtual desktop in which
`Session.run` starts a program under runner.exe (tests/e2e/win32/runner.cpp).
The runner answers the program's message boxes and reports, as JSON, the full
32-bit exit status and every box it saw; `Session.screenshot` reads the screen
back as RGB pixels and can save it as PNG.

Everything a session starts is stopped by process id when it closes, when the
test fails, times out or is interrupted: each child runs in its own process
group, `wineserver -k` ends the session's own prefix (no other process uses
it), and Xvfb is terminated. Sessions share nothing, so tests do not depend on
each other's state.

The ready-made prefixes are built once per build directory (under
GANTRY_HOST_DIR/wine/, by `wineboot -i` with Mono and Gecko turned off, and
with Wine's crash dialog turned off), under a file lock so that tests started
in parallel build them once; a session copies one, hard-linking the large
system DLLs, which no test changes.

Locations come from the environment that CTest sets (tests/e2e/CMakeLists.txt):
GANTRY_SOURCE_DIR, GANTRY_HOST_DIR (the host build) and GANTRY_WIN32_DIR (the
win32 build); without them they default to the presets' build directories.
GANTRY_E2E_KEEP=1 keeps each session's folder (prefix, results) for a look
afterwards; screenshots saved by name always stay, in GANTRY_HOST_DIR/e2e-artifacts.
"""

import atexit
import ctypes
import fcntl
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768
DESKTOP_NAME = "gantry"

# Whole exit status of runner.exe (tests/e2e/win32/runner.cpp).
RUNNER_OK = 0
RUNNER_USAGE = 1
RUNNER_START_FAILED = 2
RUNNER_WRITE_FAILED = 3
RUNNER_TIMEOUT_STATUS = 0xC0DE0001  # the status the runner gives a process it ends

# GetVersionEx's dwPlatformId
VER_PLATFORM_WIN32_WINDOWS = 1  # Windows 95, 98, Me
VER_PLATFORM_WIN32_NT = 2

DEFAULT_TIMEOUT = 60.0  # seconds one program may run; the runner ends it then
STARTUP_MARGIN = 60.0  # seconds on top for Wine to start and close its desktop
TOOL_TIMEOUT = 120.0  # seconds for one wineboot, reg or wineserver call
XVFB_START_TIMEOUT = 30.0  # seconds until Xvfb reports its display number
WINE_EXIT_GRACE = 10.0  # seconds Wine's desktop may stay after the runner's report

# Bump when the prefix recipe below changes, so that old prefixes are rebuilt.
PREFIX_RECIPE = "1"
WINDOWS_VERSIONS = ("default", "win98")
# Files at least this big under drive_c/windows are hard-linked into a
# session's prefix, not copied: they are the system DLLs (about 550 MB in
# all), which nothing writes. Everything smaller, the registry included, is
# copied.
LINK_AT_LEAST = 64 * 1024

REQUIRED_TOOLS = ("wine", "wineserver", "wineboot", "Xvfb", "xwd")


class HarnessError(RuntimeError):
    """The harness could not do its part (a tool missing, Wine failing to
    start, a build output absent); the test fails with this message."""


# --- locations ----------------------------------------------------------------


def source_dir():
    return os.environ.get("GANTRY_SOURCE_DIR") or os.path.abspath(
        os.path.join(os.path.dirname(__file__), "..", ".."))


def host_dir():
    return os.environ.get("GANTRY_HOST_DIR") or os.path.join(source_dir(), "build", "host")


def win32_dir():
    return os.environ.get("GANTRY_WIN32_DIR") or os.path.join(source_dir(), "build", "win32")


def _output(base, relative, preset):
    path = os.path.join(base, relative)
    if not os.path.isfile(path):
        raise HarnessError(f"{path} is missing: build the {preset} preset first (./run.sh build)")
    return path


def win32_output(relative):
    """A file of the win32 build, e.g. "gantry-stub.exe"."""
    return _output(win32_dir(), relative, "win32")


def host_output(relative):
    """A file of the host build, e.g. "pack/gantry-pack"."""
    return _output(host_dir(), relative, "host")


def runner_exe():
    return win32_output("tests/e2e/win32/runner.exe")


def selftest_exe():
    return win32_output("tests/e2e/win32/selftest.exe")


def wine_path(unix_path):
    """The Windows path Wine gives a Unix path: drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def quote_argument(argument):
    """One argument quoted for a Windows command line as the C runtime
    splits it (backslashes before a quote doubled)."""
    if argument and not any(c in argument for c in ' \t"'):
        return argument
    out, slashes = ['"'], 0
    for c in argument:
        if c == "\\":
            slashes += 1
            continue
        if c == '"':
            out.append("\\" * (2 * slashes + 1) + '"')
        else:
            out.append("\\" * slashes + c)
        slashes = 0
    out.append("\\" * (2 * slashes) + '"')
    return "".join(out)


def require_tools():
    missing = [tool for tool in REQUIRED_TOOLS if shutil.which(tool) is None]
    if missing:
        raise HarnessError("missing for the end-to-end tests: " + ", ".join(missing) +
                           " (run scripts/setup.sh, as root to install them)")


# --- processes ----------------------------------------------------------------

_live = set()  # every Popen this harness started and has not yet reaped

try:
    _libc = ctypes.CDLL(None, use_errno=True)
    _prctl = _libc.prctl
except (OSError, AttributeError):
    _prctl = None
PR_SET_PDEATHSIG = 1  # linux/prctl.h


def _die_with_parent():
    """Run in the child before exec: a process group of its own (so that the
    whole tree can be signalled by its id) and SIGKILL when the harness dies,
    however it dies (CTest's timeout may kill it outright)."""
    os.setpgid(0, 0)
    if _prctl is not None:
        _prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _spawn(args, env=None, **kwargs):
    process = subprocess.Popen(args, env=env, preexec_fn=_die_with_parent, **kwargs)
    _live.add(process)
    return process


def _stop(process, grace=3.0):
    """Ends a process started by _spawn and its group: SIGTERM, then SIGKILL.
    Once stopped it is never signalled again (its id may be reused)."""
    if process not in _live:
        return
    if process.poll() is None:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                break
            try:
                process.wait(grace)
                break
            except subprocess.TimeoutExpired:
                continue
    else:
        # The leader is gone; children may still be in its group, whose id
        # the system does not reuse while a member lives.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
    process.wait()
    _live.discard(process)


def _call(args, env, timeout, what):
    """Runs a tool to its end; its output is returned, a failure raised."""
    process = _spawn(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        _stop(process)
        raise HarnessError(f"{what} did not finish within {timeout:.0f} s")
    _stop(process)
    text = output.decode("utf-8", "replace")
    if process.returncode != 0:
        raise HarnessError(f"{what} failed with status {process.returncode}:\n{text}")
    return text


# --- images -------------------------------------------------------------------


class Image:
    """A screen picture: `rows` holds `height` byte strings of width*3 bytes,
    red, green, blue for each pixel from the left."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        at = 3 * x
        return tuple(self.rows[y][at:at + 3])

    def colours(self, left=0, top=0, right=None, bottom=None):
        """The set of (r, g, b) in the rectangle [left, right) x [top, bottom)."""
        right = self.width if right is None else right
        bottom = self.height if bottom is None else bottom
        found = set()
        for y in range(top, bottom):
            row = self.rows[y]
            found.update(tuple(row[i:i + 3]) for i in range(3 * left, 3 * right, 3))
        return found

    def save_png(self, path):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        # 8-bit RGB, no interlace; each row starts with filter byte 0 (none)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        raw = b"".join(b"\x00" + bytes(row) for row in self.rows)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def _mask_shift(mask):
    shift = 0
    while mask and not (mask >> shift) & 1:
        shift += 1
    return shift


def _channel_tables(visual_class, masks, colormap):
    """For each of red, green, blue: a 256-byte table from the pixel's
    channel byte (masked and shifted) or index to the 8-bit level."""
    if visual_class in (4, 5):  # TrueColor, DirectColor: channels by mask
        tables = []
        for channel, mask in enumerate(masks):
            shift = _mask_shift(mask)
            top = mask >> shift
            table = bytearray(256)
            for level in range(min(top, 255) + 1):
                entry = colormap.get(level << shift) if visual_class == 5 else None
                table[level] = entry[channel] if entry else level * 255 // top
            tables.append(bytes(table))
        return tables
    # PseudoColor and the other indexed classes: the pixel is a colormap index
    return [bytes(colormap.get(i, (0, 0, 0))[channel] for i in range(256)) for channel in range(3)]


def read_xwd(data):
    """Decodes an X window dump (the format of xwd, X11 XWDFile.h): a header
    of 25 big-endian 32-bit fields, the window name, ncolors colour entries of
    12 bytes (pixel, red, green, blue as 16-bit values, flags, pad), then the
    image in Z format, bytes_per_line bytes a row. When windows with other
    colormaps or visuals are on screen (Wine's on an 8-bit screen), xwd
    composes the picture as 24-bit DirectColor."""
    if len(data) < 80:
        raise HarnessError("screenshot: xwd output too short")
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, visual_class,
     red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = struct.unpack(">20I", data[:80])
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (8, 16, 24, 32):
        raise HarnessError(f"screenshot: unsupported xwd image (version {version}, format "
                           f"{pixmap_format}, {bits_per_pixel} bits a pixel)")
    colormap = {}
    for i in range(ncolors):
        pixel, red, green, blue, _flags, _ = struct.unpack_from(">IHHHBB", data, header_size + 12 * i)
        colormap[pixel] = (red >> 8, green >> 8, blue >> 8)
    start = header_size + 12 * ncolors
    size = bits_per_pixel // 8
    if bytes_per_line < width * size or len(data) < start + bytes_per_line * height:
        raise HarnessError("screenshot: xwd image cut short")
    masks = (red_mask, green_mask, blue_mask)
    tables = _channel_tables(visual_class, masks, colormap)
    order = "little" if byte_order == 0 else "big"
    # Where each channel's byte sits in a pixel, when every mask is one whole byte.
    offsets = None
    if visual_class in (4, 5) and all(m in (0xFF, 0xFF00, 0xFF0000, 0xFF000000) for m in masks):
        offsets = [_mask_shift(m) // 8 for m in masks]
        if order == "big":
            offsets = [size - 1 - o for o in offsets]
    elif visual_class not in (4, 5) and size == 1:
        offsets = [0, 0, 0]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        rgb = bytearray(3 * width)
        if offsets is not None:
            for channel in range(3):
                rgb[channel::3] = line[offsets[channel]::size].translate(tables[channel])
        else:  # 16-bit pixels, or channels that are not whole bytes
            for x in range(width):
                value = int.from_bytes(line[x * size:(x + 1) * size], order)
                for channel, mask in enumerate(masks):
                    index = (value & mask) >> _mask_shift(mask) if visual_class in (4, 5) else value
                    rgb[3 * x + channel] = tables[channel][index & 0xFF]
        rows.append(bytes(rgb))
    return Image(width, height, rows)


# --- X server -----------------------------------------------------------------


class Display:
    """A private Xvfb of one screen, `size` (default SCREEN_WIDTH x SCREEN_HEIGHT) at `depth`
    bits (24: TrueColor; 8: PseudoColor with a 256-entry colormap). The
    display number is the first free one, reported by Xvfb itself.

    On the 8-bit screen Wine 8 reports 8 bits a pixel, RC_PALETTE and 256
    palette entries, and realizes logical palettes, but it draws with its 20
    static system colours only and gives each process an X colormap that
    nothing installs (there is no window manager): screenshots there do not
    show a palette's colours. Colours are checked on the 24-bit screen."""

    def __init__(self, depth, log_path, size=(SCREEN_WIDTH, SCREEN_HEIGHT)):
        if depth not in (8, 24):
            raise ValueError("depth must be 8 or 24")
        self.depth = depth
        self.size = size
        read_end, write_end = os.pipe()
        try:
            with open(log_path, "wb") as log:
                self._process = _spawn(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{size[0]}x{size[1]}x{depth}", "-nolisten", "tcp", "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + XVFB_START_TIMEOUT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([pipe], [], [], remaining)[0]:
                    break
                chunk = pipe.read(16)
                if not chunk:  # Xvfb ended
                    break
                number += chunk
        if not number.strip().isdigit():
            self.stop()
            with open(log_path, "rb") as log:
                raise HarnessError("Xvfb did not start: " + log.read()[-2000:].decode("utf-8", "replace"))
        self.name = ":" + number.strip().decode()

    def screenshot(self):
        process = _spawn(["xwd", "-root", "-silent", "-display", self.name],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            data, errors = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            _stop(process)
            raise HarnessError("xwd did not finish")
        _stop(process)
        if process.returncode != 0:
            raise HarnessError("xwd failed: " + errors.decode("utf-8", "replace"))
        return read_xwd(data)

    def stop(self):
        _stop(self._process)


# --- Wine prefixes ------------------------------------------------------------


def _wine_env(prefix, display):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": os.environ.get("GANTRY_WINEDEBUG", "-all"),
        # No Mono or Gecko installer prompts; no menu entries in $HOME.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "DISPLAY": display.name,
        "LC_ALL": "C.UTF-8",
    })
    for name in ("WINEARCH", "WINESERVER", "WINELOADER"):
        env.pop(name, None)
    return env


def _wine_stamp():
    version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=60).stdout.decode().strip()
    return f"{version}\nrecipe {PREFIX_RECIPE}\n"


def _wineserver(env, flag):
    """`wineserver -w` (wait until the prefix's server ends by itself, having
    written the registry) or `-k` (end every process of the prefix now)."""
    try:
        subprocess.run(["wineserver", flag], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=TOOL_TIMEOUT)
    except subprocess.TimeoutExpired:
        if flag == "-w":
            _wineserver(env, "-k")


def _build_prefix(path, windows, display):
    """Makes the ready-made prefix `windows` at path, replacing it."""
    work = path + ".new"
    shutil.rmtree(work, ignore_errors=True)
    env = _wine_env(work, display)
    try:
        if windows == "default":
            _call(["wineboot", "-i"], env, TOOL_TIMEOUT, "wineboot -i")
            _call(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                   "/t", "REG_DWORD", "/d", "0", "/f"], env, TOOL_TIMEOUT, "wine reg add ShowCrashDialog")
        else:
            _copy_prefix(_ready_prefix("default", display), work)
            _call(["wine", "reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/d", windows, "/f"],
                  env, TOOL_TIMEOUT, f"wine reg add Version {windows}")
        _wineserver(env, "-w")
        with open(os.path.join(work, ".gantry-stamp"), "w") as stamp:
            stamp.write(_wine_stamp())
    except BaseException:
        _wineserver(env, "-k")
        shutil.rmtree(work, ignore_errors=True)
        raise
    shutil.rmtree(path, ignore_errors=True)
    os.rename(work, path)


def _ready_prefix(windows, display):
    """The ready-made prefix for `windows` ("default" or "win98"), built on
    first use; `display` serves wineboot, which may open windows."""
    base = os.path.join(host_dir(), "wine")
    os.makedirs(base, exist_ok=True)
    path = os.path.join(base, "prefix" if windows == "default" else "prefix-" + windows)
    with open(os.path.join(base, f".lock-{windows}"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # released when the file closes
        try:
            with open(os.path.join(path, ".gantry-stamp")) as stamp:
                if stamp.read() == _wine_stamp():
                    return path
        except OSError:
            pass
        _build_prefix(path, windows, display)
    return path


def _copy_prefix(source, target):
    """Copies a prefix: symbolic links as links, the large files under
    drive_c/windows hard-linked (see LINK_AT_LEAST), the rest copied."""
    windows_dir = os.path.join(source, "drive_c", "windows") + os.sep
    for top, dirs, files in os.walk(source):  # does not descend into linked folders
        out_dir = os.path.normpath(os.path.join(target, os.path.relpath(top, source)))
        os.makedirs(out_dir, exist_ok=True)
        for name in dirs + files:
            src, dst = os.path.join(top, name), os.path.join(out_dir, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
            elif name in files:
                if (top + os.sep).startswith(windows_dir) and os.path.getsize(src) >= LINK_AT_LEAST:
                    try:
                        os.link(src, dst)
                        continue
                    except OSError:  # another file system: copy
                        pass
                shutil.copy2(src, dst)


# --- sessions -----------------------------------------------------------------


class Result:
    """What runner.exe reported about one run (see runner.cpp: status,
    timed_out, finished, start_error, boxes, version, display), and what the
    Wine process printed."""

    def __init__(self, data, output=""):
        self.data = data
        self.status = data["status"]
        self.timed_out = data["timedOut"]
        self.finished = data["finished"]
        self.start_error = data["startError"]
        self.boxes = data["boxes"]
        self.version = data["version"]
        self.display = data["display"]
        self.output = output

    def __repr__(self):
        return f"Result({json.dumps(self.data)})"


class PlainResult:
    """How a program run by `Session.run_plain` ended: `status` (the full
    32-bit exit status, None when it had to be ended), `timed_out` (it did
    not end by itself within the timeout and was ended), `seconds` it took,
    and what Wine printed (`output`)."""

    def __init__(self, status, timed_out, seconds, output):
        self.status, self.timed_out, self.seconds, self.output = status, timed_out, seconds, output

    def __repr__(self):
        return (f"PlainResult(status={self.status!r}, timed_out={self.timed_out}, "
                f"seconds={self.seconds:.1f})\n{self.output}")


PLAIN_STATUS_MARK = "gantry-plain-status="


class Run:
    """A program started by `Session.start`, running under the runner."""

    def __init__(self, session, process, result_path, log_path, timeout):
        self._session = session
        self.process = process
        self.result_path = result_path
        self.log_path = log_path
        self._deadline = time.monotonic() + timeout + STARTUP_MARGIN

    def partial(self):
        """The runner's latest report, or None before its first one."""
        try:
            with open(self.result_path, encoding="utf-8") as f:
                return Result(json.load(f))
        except (OSError, ValueError):
            return None

    def output(self):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def wait_for_boxes(self, count=1, timeout=30.0):
        """Waits until the runner has recorded `count` boxes; returns its report."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = self.partial()
            if result and len(result.boxes) >= count:
                return result
            if result and result.finished:
                break
            time.sleep(0.05)
        raise HarnessError(f"{count} message box(es) did not appear within {timeout:.0f} s; "
                           f"last report: {self.partial()!r}\n{self.output()}")

    def release(self):
        """Lets the runner answer the boxes that keep_boxes holds open."""
        open(self.result_path + ".release", "w").close()

    def wait(self):
        """Waits for the runner's final report and returns it. The Wine
        process that started the runner may end before it: when the virtual
        desktop exists already, Wine hands the command to it and returns."""
        while True:
            result = self.partial()
            if result is not None and result.finished:
                break
            if time.monotonic() > self._deadline:
                _stop(self.process)
                self._session.end_wine()
                raise HarnessError(f"the runner gave no final report in time (Wine's status "
                                   f"{self.process.poll()}); last report: {result!r}\n{self.output()}")
            time.sleep(0.05)
        try:  # Wine's desktop closes soon after its last program; its output is then complete
            self.process.wait(timeout=WINE_EXIT_GRACE)
            _stop(self.process)  # whatever is left in its process group
        except subprocess.TimeoutExpired:
            pass  # still serving another run of the session; close() ends it
        result.output = self.output()
        return result


def _remove_orphaned_sessions(runs):
    """Removes the folders of sessions whose test process has died without
    closing them (killed outright); a folder's name holds its process id."""
    if os.environ.get("GANTRY_E2E_KEEP") == "1":
        return
    for name in os.listdir(runs):
        parts = name.rsplit("-", 2)
        if len(parts) != 3 or not parts[1].isdigit():
            continue
        try:
            os.kill(int(parts[1]), 0)
        except ProcessLookupError:
            shutil.rmtree(os.path.join(runs, name), ignore_errors=True)
        except PermissionError:
            pass


class Session:
    """A private display, prefix and virtual desktop; use it as a context
    manager or call close(). `windows`: "default" or "win98" (what the
    prefix reports to GetVersionEx); `depth`: 24 or 8 bits a pixel. The
    Unix paths `drive_c`, `windows_dir` and `system_dir` lie in the prefix.
    `screen`: the (width, height) of the screen and of the virtual desktop
    on it, SCREEN_WIDTH x SCREEN_HEIGHT unless a test asks for a small one."""

    def __init__(self, depth=24, windows="default", label="session", screen=(SCREEN_WIDTH, SCREEN_HEIGHT)):
        if windows not in WINDOWS_VERSIONS:
            raise ValueError(f"windows must be one of {WINDOWS_VERSIONS}")
        require_tools()
        runner_exe()  # fail early, with the build hint, when it is not built
        self.screen = tuple(screen)
        self.label = "".join(c if c.isalnum() or c in "-_." else "_" for c in label)[-80:]
        self.display = None
        self._env = None
        self._runs = []
        self._closed = False
        runs = os.path.join(host_dir(), "wine", "runs")
        os.makedirs(runs, exist_ok=True)
        _remove_orphaned_sessions(runs)
        self.dir = tempfile.mkdtemp(prefix=f"{self.label}-{os.getpid()}-", dir=runs)
        _open_sessions.add(self)
        try:
            self.display = Display(depth, os.path.join(self.dir, "xvfb.log"), self.screen)
            self.prefix = os.path.join(self.dir, "prefix")
            _copy_prefix(_ready_prefix(windows, self.display), self.prefix)
            self._env = _wine_env(self.prefix, self.display)
        except BaseException:
            self.close()
            raise
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.windows_dir = os.path.join(self.drive_c, "windows")
        self.system_dir = os.path.join(self.windows_dir, "system32")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @staticmethod
    def command_line(program, arguments=""):
        """A command line: the program (a Unix path, or a name Windows finds)
        quoted, and the arguments exactly as given."""
        line = quote_argument(wine_path(program) if os.path.isabs(program) else program)
        return line + (" " + arguments if arguments else "")

    def start(self, program=None, arguments="", command_line=None, timeout=DEFAULT_TIMEOUT,
              keep_boxes=False, cwd=None, env=None):
        """Starts `program` with `arguments` (see command_line), or exactly
        `command_line`, under the runner in the virtual desktop. The runner
        ends the program after `timeout` seconds. With keep_boxes, message
        boxes stay open until Run.release(). `env` adds to the environment
        (Wine passes it on to the program); `cwd` is a Unix folder, by
        default the session's."""
        if command_line is None:
            if program is None:
                raise ValueError("start() needs a program or a command line")
            command_line = self.command_line(program, arguments)
        n = len(self._runs) + 1
        result_path = os.path.join(self.dir, f"result-{n}.json")
        command_path = os.path.join(self.dir, f"command-{n}.txt")
        log_path = os.path.join(self.dir, f"wine-{n}.log")
        with open(command_path, "w", encoding="utf-8", newline="") as f:
            f.write(command_line)
        args = ["wine", "explorer", f"/desktop={DESKTOP_NAME},{self.screen[0]}x{self.screen[1]}",
                wine_path(runner_exe()), "--out", wine_path(result_path),
                "--timeout-ms", str(int(timeout * 1000)), "--command-file", wine_path(command_path)]
        if keep_boxes:
            args.append("--keep-boxes")
        run_env = dict(self._env, **(env or {}))
        with open(log_path, "wb") as log:
            process = _spawn(args, env=run_env, cwd=cwd or self.dir, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=log)
        run = Run(self, process, result_path, log_path, timeout)
        self._runs.append(run)
        return run

    def run(self, program=None, arguments="", **kwargs):
        """start() and wait(): the runner's final report."""
        return self.start(program, arguments, **kwargs).wait()

    def run_plain(self, program, arguments="", timeout=DEFAULT_TIMEOUT, env=None):
        """Runs `program` (a Unix path) with `arguments` in this prefix under
        plain Wine, as a deployment script would: no runner, no virtual
        desktop, nothing that answers a message box. A program that waits
        for someone is ended after `timeout` seconds (the hang guard) and
        reported as timed out.

        The Unix status of `wine` keeps only the low 8 bits of the Windows
        one, so the program is started from a batch file whose next line
        prints %ERRORLEVEL%, the whole 32-bit status (cmd waits for a GUI
        program started from a batch file, and answers no box either).
        `env` adds to the environment, as for start()."""
        if "%" in arguments:
            raise ValueError("run_plain: a % in the arguments would be expanded by cmd")
        n = len(self._runs) + 1
        batch = os.path.join(self.dir, f"plain-{n}.bat")
        with open(batch, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("@" + self.command_line(program, arguments) + "\n")
            f.write(f"@echo {PLAIN_STATUS_MARK}%ERRORLEVEL%\n")
        started = time.monotonic()
        process = _spawn(["wine", "cmd", "/c", wine_path(batch)], env=dict(self._env, **(env or {})),
                         cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        timed_out = False
        try:
            output, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            _stop(process)
            self.end_wine()  # the program, waiting in a box, and whatever it started
            with process.stdout:
                output = process.stdout.read()
        else:
            # Not _stop: a program the one under test started on its way out
            # (a run-after command) lives in the same process group and must
            # run on; close() ends whatever is left of the prefix.
            _live.discard(process)
        seconds = time.monotonic() - started
        text = output.decode("utf-8", "replace")
        status = None
        for line in text.splitlines():
            if line.strip().startswith(PLAIN_STATUS_MARK):
                status = int(line.strip()[len(PLAIN_STATUS_MARK):]) & 0xFFFFFFFF
        return PlainResult(None if timed_out else status, timed_out, seconds, text)

    def wine(self, args, timeout=TOOL_TIMEOUT):
        """Runs a Wine program in this prefix (e.g. ["reg", "query", KEY]) to
        its end, outside the runner; returns what it printed."""
        return _call(["wine"] + list(args), self._env, timeout, "wine " + " ".join(args))

    def screenshot(self, name=None):
        """The whole screen as an Image; also saved as
        GANTRY_HOST_DIR/e2e-artifacts/LABEL/NAME.png when a name is given."""
        image = self.display.screenshot()
        if name:
            folder = os.path.join(host_dir(), "e2e-artifacts", self.label)
            os.makedirs(folder, exist_ok=True)
            image.save_png(os.path.join(folder, name + ".png"))
        return image

    def end_wine(self):
        """Ends every process of this session's prefix (no other session uses it)."""
        if self._env:
            _wineserver(self._env, "-k")

    def close(self):
        if self._closed:
            return
        self._closed = True
        for run in self._runs:
            _stop(run.process)
        self.end_wine()
        if self.display:
            self.display.stop()
        if os.environ.get("GANTRY_E2E_KEEP") != "1":
            shutil.rmtree(self.dir, ignore_errors=True)
        _open_sessions.discard(self)


_open_sessions = set()


def _close_all():
    for session in list(_open_sessions):
        session.close()
    for process in list(_live):
        _stop(process, grace=1.0)


atexit.register(_close_all)


def _on_terminate(signum, _frame):
    # Leave through atexit, which closes every session.
    sys.exit(128 + signum)


signal.signal(signal.SIGTERM, _on_terminate)


class SessionTestCase(unittest.TestCase):
    """A test case with a fresh `self.session` for every test; set DEPTH,
    SCREEN and WINDOWS in a subclass for another screen or Windows version."""

    DEPTH = 24
    WINDOWS = "default"
    SCREEN = (SCREEN_WIDTH, SCREEN_HEIGHT)

    def setUp(self):
        self.session = Session(depth=self.DEPTH, windows=self.WINDOWS, label=self.id(), screen=self.SCREEN)
        self.addCleanup(self.session.close)
