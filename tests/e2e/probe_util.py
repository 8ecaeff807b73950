"""probe_util.py: running the launcher with the probe installer library.

Builds on harness.py. It adds what the launcher's end-to-end tests share:

- the programs: the stub, the probe library's variants (tests/e2e/win32/probe)
  and gantry-pack, which builds setups from them;
- the launcher's fixed texts and the temporary library's name pattern, read
  from the launcher's sources, so that a rewording does not break the tests;
- `read_payload`, an independent reader of a setup's payload header and
  entries (zlib decodes them), to find where entries lie and to damage them;
- `run_launcher`, which starts a setup under the runner with the probe's log
  and script, keeps Wine's session alive through a log-off request, and can
  trace the launcher's end-of-run calls;
- `ProbeLog` and `RelayCall`, readers of what the probe and the trace wrote.

The end-of-run calls are seen from outside the launcher, in Wine's relay
trace (WINEDEBUG=+pid,+relay) limited by the prefix's RelayInclude key to
ExitWindowsEx, WinExec, DeleteFileA and LoadLibraryExA: each call is one line
"PID:TID:Call DLL.Function(arguments) ret=ADDRESS", string arguments shown
quoted after their address. Under Wine, ExitWindowsEx (log-off and restart
alike) starts `wineboot --end-session`, which closes every window and ends
every process of the prefix, the runner included. Every run here therefore
disables wineboot.exe (WINEDLLOVERRIDES), so that the request is made, and
traced, but does nothing.
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

import harness
import resource_util

DEL = "\x7f"
PROBE_VARIANTS = ("probe", "probe-nomain", "probe-nowrite", "probe-novolume")
RELAY_FUNCTIONS = ("ExitWindowsEx", "WinExec", "DeleteFileA", "LoadLibraryExA")
RELAY_DEBUG = "+pid,+relay"
NO_WINEBOOT = "wineboot.exe=d"  # ExitWindowsEx then cannot end the session
RUN_TIMEOUT = 30.0  # seconds; a probe run takes one or two

# Win32 values the tests compare with.
EWX_LOGOFF = 0
EWX_REBOOT = 2
SW_SHOW = 5
RUN_AFTER_SIZE = 128  # runAfter: a command of at most 127 characters and its zero

# The payload header (the launcher's payload_header.h): nameLength, the name
# and librarySize when named, then flags, six 16-bit ramp values, 8 extra
# bytes and 14 32-bit size slots.
HEADER_FIXED = struct.Struct("<I6h8s14I")
SIZE_SLOTS = 14
SLOT_FIRST_DECODED, SLOT_FIRST_STORED, SLOT_LIBRARY_STORED, SLOT_ARCHIVE = 0, 1, 2, 13
FLAG_ZIP = 0x100
ZIP_LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")  # 30 bytes, signature first
RAW_TRAILER = 4  # the CRC-32 after raw Deflate data


# --- programs -------------------------------------------------------------------


def stub_exe():
    return harness.win32_output("gantry-stub.exe")


def probe_dll(variant="probe"):
    if variant not in PROBE_VARIANTS:
        raise ValueError(f"no probe variant {variant}")
    return harness.win32_output(f"tests/e2e/{variant}.dll")


def gantry_pack():
    return harness.host_output("gantry-pack")


def pack_setup(output, first, library=None, installed_library=None, library_size=None, entries=(),
               options=()):
    """Builds a setup with `gantry-pack build` from the stub: the first entry,
    the library (a file to carry, or an installed path with its size), the
    further entries, and further options as given. Returns `output`."""
    args = [gantry_pack(), "build", "-q", "-o", output, "--stub", stub_exe(), "--first", first]
    if library is not None:
        args += ["--library", library]
    if installed_library is not None:
        args += ["--installed-library", installed_library, "--library-size", str(library_size)]
    for entry in entries:
        args += ["--entry", entry]
    args += list(options)
    done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)
    if done.returncode != 0:
        raise harness.HarnessError(f"gantry-pack failed with status {done.returncode}: {' '.join(args)}\n"
                                   + done.stdout.decode("utf-8", "replace"))
    return output


# --- the launcher's own texts ------------------------------------------------------

_STRING_DEFINITION = re.compile(r'\b(\w+)\[\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')
_STRING_PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"')


def _string_constants(relative):
    with open(os.path.join(harness.source_dir(), relative), encoding="utf-8") as f:
        text = f.read()
    found = {}
    for match in _STRING_DEFINITION.finditer(text):
        pieces = _STRING_PIECE.findall(match.group(2))
        found[match.group(1)] = "".join(p.encode("latin-1").decode("unicode_escape") for p in pieces)
    return found


def launcher_exit_statuses():
    """The launcher's own exit statuses by name, as sdk/gantry.h defines
    them: {"ARCHIVE_OPEN": 0x10001, ...}."""
    with open(os.path.join(harness.source_dir(), "sdk", "gantry.h"), encoding="utf-8") as f:
        text = f.read()
    found = {name: int(value, 0) for name, value in
             re.findall(r"#define GANTRY_EXIT_(\w+)\s+(?:\\\s*)?(0x[0-9A-Fa-f]+|\d+)", text)}
    if not found:
        raise harness.HarnessError("sdk/gantry.h defines no GANTRY_EXIT_* status")
    return found


def launcher_texts():
    """messageCaption, genericErrorText, libraryFailedText,
    namedLibraryFailedText and tempNamePattern, as the launcher has them."""
    return _string_constants(os.path.join("launcher", "texts.h"))


def backdrop_class():
    return _string_constants(os.path.join("backdrop", "window.cpp"))["backdropClassName"]


def temp_name_regex():
    """The temporary library's file name (without the directory) as a regex
    made from tempNamePattern: its one numeric conversion becomes digits."""
    pattern = launcher_texts()["tempNamePattern"].lstrip("\\")
    parts = re.split(r"%[0-9]*[udxX]", pattern)
    if len(parts) != 2:
        raise harness.HarnessError(f"tempNamePattern {pattern!r} has not one numeric conversion")
    return re.compile(re.escape(parts[0]) + r"[0-9a-fA-F]+" + re.escape(parts[1]) + "$", re.IGNORECASE)


def leftover_temp_libraries(session):
    """Files of the temporary library's pattern in the prefix's Windows directory."""
    regex = temp_name_regex()
    return sorted(name for name in os.listdir(session.windows_dir) if regex.match(name))


def host_path(session, windows_path):
    """The Unix path of a path of the session's Windows (drive letters
    through the prefix's dosdevices; names matched without regard to case)."""
    drive, rest = windows_path[:2].lower(), windows_path[2:]
    path = os.path.realpath(os.path.join(session.prefix, "dosdevices", drive))
    for name in [p for p in rest.split("\\") if p]:
        candidates = [n for n in os.listdir(path) if n.lower() == name.lower()] if os.path.isdir(path) else []
        path = os.path.join(path, candidates[0] if candidates else name)
    return path


# --- payloads ----------------------------------------------------------------------


class Entry:
    """One entry: `offset` in the file, `stored` size (header or trailer
    included), where its Deflate data begins (`data_offset`), the decoded
    bytes and the CRC-32 it carries."""

    def __init__(self, offset, stored, data_offset, decoded, crc):
        self.offset, self.stored, self.data_offset = offset, stored, data_offset
        self.decoded, self.crc = decoded, crc

    @property
    def end(self):
        return self.offset + self.stored


class Payload:
    """A setup's payload header, field by field, and its entries in file order."""

    def __init__(self, base, name_length, library_name, library_size, flags, ramp, extra, sizes, header_length,
                 entries):
        self.base, self.name_length, self.library_name, self.library_size = base, name_length, library_name, \
            library_size
        self.flags, self.ramp, self.extra, self.sizes = flags, ramp, extra, sizes
        self.header_length, self.entries = header_length, entries


def _inflate_entry(data, offset, zip_layout):
    """The entry at offset: decoded until its Deflate stream ends."""
    data_offset, crc = offset, None
    if zip_layout:
        fields = ZIP_LOCAL_HEADER.unpack_from(data, offset)
        crc, name_length, extra_length = fields[6], fields[9], fields[10]
        data_offset = offset + ZIP_LOCAL_HEADER.size + name_length + extra_length
    inflater = zlib.decompressobj(-15)
    decoded = inflater.decompress(data[data_offset:])
    if not inflater.eof:
        raise harness.HarnessError(f"the entry at {offset} does not end")
    data_end = len(data) - len(inflater.unused_data)
    stored = data_end - offset
    if not zip_layout:
        (crc,) = struct.unpack_from("<I", data, data_end)
        stored += RAW_TRAILER
    return Entry(offset, stored, data_offset, decoded, crc)


def read_payload(path, base, volumes=()):
    """The payload of the setup at path whose header begins at `base` (its
    launcher part's length for a setup that gantry-pack made), with every entry up to
    the end of the logical stream: the setup followed by its further
    `volumes` (file paths, in order)."""
    data = b""
    for part in [path] + list(volumes):
        with open(part, "rb") as f:
            data += f.read()
    at = base
    name_length = data[at]
    at += 1
    library_name, library_size = b"", None
    if name_length:
        library_name = data[at:at + name_length]
        (library_size,) = struct.unpack_from("<I", data, at + name_length)
        at += name_length + 4
    fields = HEADER_FIXED.unpack_from(data, at)
    flags, ramp, extra, sizes = fields[0], list(fields[1:7]), fields[7], list(fields[8:])
    at += HEADER_FIXED.size
    header_length = at - base
    entries = []
    while at < len(data):
        entry = _inflate_entry(data, at, bool(flags & FLAG_ZIP))
        entries.append(entry)
        at = entry.end
    return Payload(base, name_length, library_name, library_size, flags, ramp, extra, sizes, header_length,
                   entries)


# --- what the probe wrote ------------------------------------------------------------

_ESCAPE = re.compile(r"\\(\\|x[0-9A-Fa-f]{2})")
# Event fields that hold free text: they take the rest of the line.
_TEXT_FIELDS = ("line", "command", "path", "class")
_FIELD = re.compile(r"(?:^| )([A-Za-z][A-Za-z0-9.]*)=")


def unescape(text):
    return _ESCAPE.sub(lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), text)


def _event_fields(text):
    fields = {}
    matches = list(_FIELD.finditer(text))
    for i, match in enumerate(matches):
        key = match.group(1)
        end = len(text) if key in _TEXT_FIELDS or i + 1 == len(matches) else matches[i + 1].start()
        fields[key] = unescape(text[match.end():end])
        if key in _TEXT_FIELDS:
            break
    return fields


class ProbeLog:
    """The probe's log: `values` holds the key=value facts (the first of each
    key, as recorded at MainEntry), `events` the (name, fields) of every
    event line in order."""

    def __init__(self, path):
        self.path = path
        self.values, self.events = {}, []
        with open(path, encoding="latin-1") as f:
            for line in f.read().splitlines():
                if line.startswith("event "):
                    name, _, rest = line[len("event "):].partition(" ")
                    self.events.append((name, _event_fields(rest)))
                elif "=" in line:
                    key, _, value = line.partition("=")
                    self.values.setdefault(key, unescape(value))

    def __getitem__(self, key):
        return self.values[key]

    def number(self, key):
        return int(self.values[key], 0)

    def named(self, name):
        return [fields for event, fields in self.events if event == name]

    def names(self):
        return [event for event, _ in self.events]

    def ctx(self, field):
        return int(self.values["ctx." + field])


_RELAY_CALL = re.compile(r"^([0-9a-fA-F]+):([0-9a-fA-F]+):Call ([\w.]+)\.(\w+)\((.*)\) ret=([0-9a-fA-F]+)\s*$")
_RELAY_ARGUMENT = re.compile(r'\s*([0-9a-fA-F]+)(?: (?:L)?"((?:[^"\\]|\\.)*)")?\s*(?:,|$)')


class RelayCall:
    """One traced call: `pid`, `dll`, `function` and `args`, a list of
    (number, string or None) pairs, the string being what a pointer argument
    points to."""

    def __init__(self, pid, dll, function, args):
        self.pid, self.dll, self.function, self.args = pid, dll, function, args

    def __repr__(self):
        return f"{self.dll}.{self.function}{tuple(s if s is not None else hex(n) for n, s in self.args)}"


def relay_calls(output):
    calls = []
    for line in output.splitlines():
        match = _RELAY_CALL.match(line)
        if not match or match.group(4) not in RELAY_FUNCTIONS:
            continue
        args = []
        for arg in _RELAY_ARGUMENT.finditer(match.group(5)):
            if not arg.group(0).strip():
                continue
            text = arg.group(2)
            if text is not None:
                text = text.encode("latin-1", "replace").decode("unicode_escape")
            args.append((int(arg.group(1), 16), text))
        calls.append(RelayCall(int(match.group(1), 16), match.group(3), match.group(4), args))
    return calls


# --- running -----------------------------------------------------------------------


class LauncherRun:
    """A finished run: the runner's `result`, the probe's `log` (None when no
    probe wrote one) and the traced `calls` (empty without tracing)."""

    def __init__(self, result, log, calls):
        self.result, self.log, self.calls = result, log, calls

    @property
    def status(self):
        return self.result.status

    @property
    def boxes(self):
        return self.result.boxes

    def calls_to(self, function):
        return [call for call in self.calls if call.function == function]


def enable_relay(session):
    """Limits Wine's relay trace in this session's prefix to the end-of-run
    calls; a run asks for the trace with run_launcher(trace=True)."""
    if getattr(session, "_probe_relay", False):
        return
    session.wine(["reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/t", "REG_SZ", "/d",
                  ";".join(RELAY_FUNCTIONS), "/f"])
    session._probe_relay = True


def run_launcher(session, program, arguments="", script=(), trace=False, timeout=RUN_TIMEOUT, command_line=None,
                 keep_boxes=False):
    """Runs `program` (a setup, or the stub) with `arguments` under the
    runner, with the probe's log and the script's lines (see probe.cpp),
    and returns a LauncherRun once it has ended. trace: record the end-of-run
    calls (enable_relay first)."""
    n = getattr(session, "_probe_runs", 0) + 1
    session._probe_runs = n
    folder = os.path.join(session.dir, f"probe-{n}")
    os.makedirs(folder)
    log_path = os.path.join(folder, "probe.log")
    script_path = os.path.join(folder, "script.txt")
    with open(script_path, "w", encoding="latin-1", newline="\r\n") as f:
        f.write("".join(line + "\n" for line in script))
    extra = {
        "GANTRY_PROBE_LOG": harness.wine_path(log_path),
        "GANTRY_PROBE_SCRIPT": harness.wine_path(script_path),
        "WINEDLLOVERRIDES": session._env.get("WINEDLLOVERRIDES", "") + ";" + NO_WINEBOOT,
    }
    if trace:
        enable_relay(session)
        extra["WINEDEBUG"] = RELAY_DEBUG
    # The harness takes a run's environment from the session; this run's
    # additions are made for its start only.
    saved = dict(session._env)
    session._env.update(extra)
    try:
        run = session.start(program, arguments, command_line=command_line, timeout=timeout,
                            keep_boxes=keep_boxes)
    finally:
        session._env.clear()
        session._env.update(saved)
    result = run.wait()
    log = ProbeLog(log_path) if os.path.exists(log_path) else None
    return LauncherRun(result, log, relay_calls(result.output) if trace else [])


def wait_for_file(path, timeout=10.0):
    """True once path exists (a command the launcher started runs on after it)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return os.path.exists(path)


# --- test cases ----------------------------------------------------------------------


class LauncherTestCase(harness.SessionTestCase):
    """A session per test (harness.SessionTestCase) and, per class, a folder
    `work` for the setups and files that the class's tests share; setups are
    built once per class in setUpClass, and no test changes them."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        runs = os.path.join(harness.host_dir(), "wine", "runs")
        os.makedirs(runs, exist_ok=True)
        cls.work = tempfile.mkdtemp(prefix=cls.__name__ + "-", dir=runs)
        if os.environ.get("GANTRY_E2E_KEEP") != "1":
            cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.texts = launcher_texts()
        with open(stub_exe(), "rb") as f:
            cls.stub_bytes = f.read()

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return f.read()

    @classmethod
    def pack(cls, name, first, library=None, **kwargs):
        """A setup in the class folder; library defaults to probe.dll unless
        an installed library is named."""
        if library is None and "installed_library" not in kwargs:
            library = probe_dll()
        return pack_setup(os.path.join(cls.work, name), first, library=library, **kwargs)

    @classmethod
    def payload(cls, setup, volumes=()):
        with open(setup, "rb") as f:
            return read_payload(setup, resource_util.payload_base(f.read()), volumes)

    def out_path(self, name):
        """A path in this test's session folder, for files a run writes."""
        return os.path.join(self.session.dir, name)

    def launch(self, program, arguments="", script=(), **kwargs):
        return run_launcher(self.session, program, arguments, script=script, **kwargs)

    def assertBox(self, run, text, owned):
        """Exactly one box: the launcher's caption, `text`, owned by the
        backdrop or by no window."""
        self.assertEqual(len(run.boxes), 1, run.boxes)
        box = run.boxes[0]
        self.assertEqual(box["caption"], self.texts["messageCaption"])
        self.assertEqual(box["text"], text)
        self.assertEqual(box["owned"], owned, box)
        if owned:
            self.assertEqual(box["ownerClass"], backdrop_class(), box)

    def assertNoTempLibrary(self):
        self.assertEqual(leftover_temp_libraries(self.session), [])
