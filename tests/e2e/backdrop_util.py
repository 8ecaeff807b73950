"""backdrop_util.py: what the backdrop's end-to-end tests share.

Builds on harness.py and probe_util.py. The backdrop is looked at while the
probe library is still running: `LiveRun` starts a setup with the probe's
log and script and does not wait for the end, so that a test can wait until
the probe holds the backdrop on screen (the script command `waitfile`, which
keeps dispatching messages), take a screenshot, and then let the probe go on
(`LiveRun.release`).

It also computes what the screen should show: the colour of each of the 96
bands of the ramp and the rows each band covers, by the launcher's formula,
written again here so that a fault in the launcher's arithmetic shows.
"""

import os
import re
import shutil
import struct
import subprocess
import time

import harness
import probe_util

BANDS = 96
LAST_BAND = BANDS - 1
HOLD_MS = 20000  # how long the probe holds the backdrop for a screenshot at most
EVENT_TIMEOUT = 30.0  # seconds to wait for an event in the probe's log

# The displayFlags bit of the close notification, and the Win32 values the
# tests compare with.
DISPLAY_CLOSE_NOTIFY = 0x4
WS_POPUP = 0x80000000
WS_VISIBLE = 0x10000000
WS_MAXIMIZE = 0x01000000
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WM_CLOSE = 16
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
MSG_HOOK_1 = 1025
MSG_HOOK_2 = 1026
MSG_CLOSE_REQUEST = 1224
CLOSE_REQUEST_KEY = 525
MSG_CLOSE_NOTIFY = 2054
TIMER_DELAY = 0x2069

# InstallContext offsets the probe's poke command writes.
OFFSET_DELAY_PENDING = 44
OFFSET_DISPLAY_FLAGS = 56


def _trunc_div(numerator, denominator):
    """numerator / denominator with the quotient truncated toward zero, as
    signed 32-bit division does (Python's // floors)."""
    quotient = abs(numerator) // abs(denominator)
    return quotient if (numerator >= 0) == (denominator > 0) else -quotient


def band_colour(ramp, band):
    """(r, g, b) of ramp band 0..95 for ramp = (start r, g, b, delta r, g, b):
    start + delta * band / 95 truncated toward zero, limited to 0..255."""
    return tuple(max(0, min(255, ramp[k] + _trunc_div(ramp[3 + k] * band, LAST_BAND))) for k in range(3))


def band_colours(ramp):
    return [band_colour(ramp, band) for band in range(BANDS)]


def band_rows(height):
    """(top, bottom) rows of each band in a client area `height` rows high:
    the bottom edge of band l is (l + 1) * height / 96, truncated."""
    rows, top = [], 0
    for band in range(BANDS):
        bottom = _trunc_div((band + 1) * height, BANDS)
        rows.append((top, bottom))
        top = bottom
    return rows


def colour_ref(rgb):
    """The COLORREF of (r, g, b): red in bits 0-7, green 8-15, blue 16-23."""
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16


def parse_rect(text):
    return tuple(int(v) for v in text.split(","))


class WindowInfo:
    """The probe's windowinfo event: visibility, style, the window rectangle
    (screen coordinates) and the client size."""

    def __init__(self, fields):
        self.fields = fields
        self.is_window = int(fields["isWindow"])
        self.visible = int(fields["visible"])
        self.style = int(fields["style"])
        self.ex_style = int(fields["exStyle"])
        self.rect = parse_rect(fields["rect"])
        client = parse_rect(fields["client"])
        self.client_width, self.client_height = client[2] - client[0], client[3] - client[1]
        self.screen = parse_rect(fields["screen"])
        self.class_name = fields.get("class")

    def __repr__(self):
        return f"WindowInfo({self.fields})"


class LiveRun:
    """A setup started with the probe library, watched while it runs. A
    script line "hold NAME" becomes the probe's waitfile command: there the
    probe dispatches messages until `release(NAME)` (or HOLD_MS pass)."""

    def __init__(self, session, program, script, arguments="", timeout=probe_util.RUN_TIMEOUT):
        self.session = session
        n = getattr(session, "_probe_runs", 0) + 1
        session._probe_runs = n
        self.folder = os.path.join(session.dir, f"probe-{n}")
        os.makedirs(self.folder)
        self.log_path = os.path.join(self.folder, "probe.log")
        script_path = os.path.join(self.folder, "script.txt")
        lines = [self._hold(line[len("hold "):]) if line.startswith("hold ") else line for line in script]
        with open(script_path, "w", encoding="latin-1", newline="\r\n") as f:
            f.write("".join(line + "\n" for line in lines))
        extra = {
            "GANTRY_PROBE_LOG": harness.wine_path(self.log_path),
            "GANTRY_PROBE_SCRIPT": harness.wine_path(script_path),
            "WINEDLLOVERRIDES": session._env.get("WINEDLLOVERRIDES", "") + ";" + probe_util.NO_WINEBOOT,
        }
        # The session's environment serves this run's start only.
        saved = dict(session._env)
        session._env.update(extra)
        try:
            self.run = session.start(program, arguments, timeout=timeout)
        finally:
            session._env.clear()
            session._env.update(saved)

    def flag_path(self, name):
        return os.path.join(self.folder, "release-" + name)

    def _hold(self, name):
        return f"waitfile {harness.wine_path(self.flag_path(name))} {HOLD_MS}"

    def log(self):
        """The probe's log as far as it is written (None before it exists)."""
        if not os.path.exists(self.log_path):
            return None
        return probe_util.ProbeLog(self.log_path)

    def wait_hold(self, name, timeout=EVENT_TIMEOUT):
        """Waits until the probe is held at "hold NAME": everything the
        script said before it has been done."""
        marker = "release-" + name + " "
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            log = self.log()
            if log is not None and any(marker in f.get("line", "") for f in log.named("command")):
                return log
            if self.run.process.poll() is not None:
                break
            time.sleep(0.05)
        log = self.log()
        raise harness.HarnessError(f"the probe did not reach 'hold {name}' within {timeout:.0f} s; "
                                   f"events: {log.names() if log else None}\n{self.run.output()[-3000:]}")

    def release(self, name):
        open(self.flag_path(name), "w").close()

    def finish(self):
        """Waits for the end: a probe_util.LauncherRun."""
        result = self.run.wait()
        return probe_util.LauncherRun(result, self.log(), [])


def artifact_path(name):
    folder = os.path.join(harness.host_dir(), "e2e-artifacts")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name + ".png")


def save_artifact(image, name):
    """Keeps a screenshot as build/.../e2e-artifacts/NAME.png and prints where."""
    path = artifact_path(name)
    image.save_png(path)
    print(f"\nscreenshot: {path}", flush=True)
    return path


def ctx_values(log, field):
    """The record's field each time the probe wrote it, in order: at
    MainEntry, then at every dumpctx (ProbeLog.values keeps the first only)."""
    prefix = "ctx." + field + "="
    with open(log.path, encoding="latin-1") as f:
        return [int(line[len(prefix):]) for line in f.read().splitlines() if line.startswith(prefix)]


def events_after_commands(log, command):
    """The events that follow each script command beginning with `command`,
    up to the next command: a list of [(name, fields), ...] per command."""
    groups, current = [], None
    for name, fields in log.events:
        if name == "command":
            line = fields.get("line", "")
            current = [] if line.split(" ", 1)[0] == command else None
            if current is not None:
                groups.append(current)
        elif current is not None:
            current.append((name, fields))
    return groups


def _spans(x0, x1, row, exclude):
    """The column spans [a, b) of [x0, x1) on client row `row` outside the
    client rectangles `exclude` (left, top, right, bottom)."""
    spans = [(x0, x1)]
    for left, top, right, bottom in exclude:
        if not top <= row < bottom:
            continue
        spans = [piece for a, b in spans for piece in ((a, min(b, left)), (max(a, right), b)) if piece[0] < piece[1]]
    return spans


def band_mismatches(image, origin, width, height, expected, exclude=(), limit=8):
    """Compares the client area whose top-left corner lies at screen point
    `origin`, width x height, with the ramp: every pixel of band l's rows
    must be expected[l]. Only the part on the screen is read; `exclude` lists
    client rectangles left out (where a PaintHook drew). Returns up to
    `limit` descriptions of rows that differ."""
    found = []
    left, top = origin
    for band, (band_top, band_bottom) in enumerate(band_rows(height)):
        for row in range(band_top, band_bottom):
            y = top + row
            if not 0 <= y < image.height:
                continue
            for a, b in _spans(0, width, row, exclude):
                x0, x1 = max(0, left + a), min(image.width, left + b)
                if x0 >= x1:
                    continue
                line = image.rows[y][3 * x0:3 * x1]
                if line != bytes(expected[band]) * (x1 - x0):
                    colours = sorted({tuple(line[i:i + 3]) for i in range(0, len(line), 3)})[:4]
                    found.append(f"band {band} row {row} (y {y}, x {x0}..{x1 - 1}): expected {expected[band]}, "
                                 f"found {colours}")
            if len(found) >= limit:
                return found
    return found


def region_colours(image, origin, rect):
    """The colours in client rectangle `rect` of the window whose client
    area begins at screen point `origin`."""
    left, top = origin
    return image.colours(left + rect[0], top + rect[1], left + rect[2], top + rect[3])


def rows_equal(image, y, x_a, x_b, width):
    """Whether row y holds the same pixels at columns x_a.. and x_b.."""
    row = image.rows[y]
    return row[3 * x_a:3 * (x_a + width)] == row[3 * x_b:3 * (x_b + width)]


# --- 8-bit screens ---------------------------------------------------------------

# A line of `xwininfo -tree`: the window id, its name, its class hints (the
# program's file name first) and its size.
_XWININFO_LINE = re.compile(r'^\s*(0x[0-9a-f]+) .*\("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)[+-]')


def _x_window(session, program):
    """The X window of the program's largest Win32 window (the backdrop):
    its id, found by the program's file name in the X class hints."""
    if shutil.which("xwininfo") is None:
        raise harness.HarnessError("xwininfo is missing (x11-utils)")
    done = subprocess.run(["xwininfo", "-root", "-tree", "-display", session.display.name],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    name = os.path.basename(program).lower()
    best, best_area = None, -1
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        match = _XWININFO_LINE.match(line)
        if not match or match.group(2).lower() != name or "Default IME" in line:
            continue
        area = int(match.group(3)) * int(match.group(4))
        if area > best_area:
            best, best_area = match.group(1), area
    if best is None:
        raise harness.HarnessError(f"no X window of {name} on the screen:\n{done.stdout.decode()}")
    return best


def screen_image(session, program):
    """The screen as RGB. On an 8-bit PseudoColor screen Wine gives its
    windows a colormap of their own, which no window manager installs, so a
    dump of the root window reads their pixels through the wrong colormap;
    there the program's backdrop window is dumped with its own colormap and
    laid over the root's picture at its place (xwd clips it to the screen
    and records where its visible part begins)."""
    image = session.screenshot()
    if session.display.depth != 8:
        return image
    window = _x_window(session, program)
    done = subprocess.run(["xwd", "-silent", "-display", session.display.name, "-id", window],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if done.returncode != 0:
        raise harness.HarnessError("xwd -id failed: " + done.stderr.decode("utf-8", "replace"))
    part = harness.read_xwd(done.stdout)
    # XWDFileHeader fields 22 and 23: window_x, window_y
    x, y = struct.unpack_from(">2i", done.stdout, 4 * 22)
    rows = list(image.rows)
    for row in range(part.height):
        if 0 <= y + row < image.height and 0 <= x < image.width:
            width = min(part.width, image.width - x)
            line = rows[y + row]
            rows[y + row] = line[:3 * x] + part.rows[row][:3 * width] + line[3 * (x + width):]
    return harness.Image(image.width, image.height, rows)


def settled_screen_image(session, program, tries=10, pause=0.05):
    """screen_image once two pictures in a row agree, so that nothing the
    platform still had to copy to the screen is missing (at most `tries`
    further pictures)."""
    image = screen_image(session, program)
    for _ in range(tries):
        time.sleep(pause)
        again = screen_image(session, program)
        if again.rows == image.rows:
            break
        image = again
    return image


# --- test cases ----------------------------------------------------------------


class BackdropTestCase(probe_util.LauncherTestCase):
    """probe_util.LauncherTestCase with a way to look at the backdrop while
    the probe runs."""

    def capture(self, setup, script, arguments=""):
        """Runs setup with the script; at every "hold NAME" line takes a
        screenshot (settled_screen_image). Returns the finished LauncherRun
        and the pictures by name."""
        live = LiveRun(self.session, setup, script, arguments)
        images = {}
        try:
            for line in script:
                if line.startswith("hold "):
                    name = line[len("hold "):]
                    live.wait_hold(name)
                    images[name] = settled_screen_image(self.session, setup)
                    live.release(name)
        finally:
            for line in script:  # whatever happened, let the probe go
                if line.startswith("hold "):
                    live.release(line[len("hold "):])
        run = live.finish()
        self.assertIsNotNone(run.log, run.result.output)
        return run, images

    def window_info(self, run, index=-1):
        events = run.log.named("windowinfo")
        self.assertTrue(events, run.log.names())
        return WindowInfo(events[index])

    def client_origin(self, run, index=-1):
        event = run.log.named("clientorigin")[index]
        self.assertEqual(event["done"], "1")
        return int(event["x"]), int(event["y"])

    def assertBands(self, image, origin, info, ramp, exclude=()):
        """Every band of the client area holds exactly its ramp colour."""
        mismatches = band_mismatches(image, origin, info.client_width, info.client_height, band_colours(ramp),
                                     exclude)
        self.assertEqual(mismatches, [], f"client {info.client_width}x{info.client_height} at {origin}")
