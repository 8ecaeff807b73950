#!/usr/bin/env python3
# check_layers.py: checks that every root-relative #include of the tree
# follows README's "Layers" tables: the top-level folders, the standard
# installer's sub-folders and gantry-pack's sub-folders each include only
# what their row allows, so that the dependencies run one way. Lists every
# include that does not and exits 1; exits 0 when there is none, 2 when the
# tree cannot be read. Run as the unit-labelled ctest test "layers" (see
# tests/unit/layers/), or by hand from anywhere: scripts/check_layers.py
# [ROOT]. --self-test runs the check on small trees made for it instead.
#
# A file belongs to the row of the longest folder in RULES that holds it;
# it may always include what lies in that same folder, and otherwise only
# what starts with one of the row's entries (a folder ending in "/" or one
# file). Only quoted includes with a "/" are root-relative (the tree's
# rule, README "Layers"); <...> includes are the system's and not checked.
import os
import re
import sys
import tempfile

# The rows of README's tables. A sub-folder's row names what it may
# include above what its parent's row allows outside the parent.
_BELOW_LAUNCHER = ["backdrop/", "inflate/", "context/", "format/", "platform/", "sdk/"]
_PACK_OUTSIDE = _BELOW_LAUNCHER  # gantry-pack: everything below launcher/
_INSTALLER_SHARED = ["installer/install_run.h", "installer/install_status.h", "format/", "sdk/"]
_INSTALLER_BASE = ["installer/rules/", "installer/system/system.h"]
_INSTALLER_LOGGING = _INSTALLER_BASE + ["installer/journal/", "installer/log/"]
_INSTALLER_FILES = _INSTALLER_LOGGING + ["installer/ui/ui.h"]

RULES = {
    "launcher/": _BELOW_LAUNCHER,
    "backdrop/": ["context/", "format/", "platform/", "sdk/"],
    "inflate/": ["context/", "format/", "platform/", "sdk/"],
    "context/": ["platform/", "sdk/"],
    "format/": ["sdk/"],
    "platform/": ["sdk/"],
    "sdk/": [],
    # gantry-pack: cli -> build -> read -> resources -> common.
    "pack/": _PACK_OUTSIDE + ["pack/"],
    "pack/cli/": _PACK_OUTSIDE + ["pack/build/", "pack/read/", "pack/resources/", "pack/common/"],
    "pack/build/": _PACK_OUTSIDE + ["pack/read/", "pack/resources/", "pack/common/"],
    "pack/read/": _PACK_OUTSIDE + ["pack/resources/", "pack/common/"],
    "pack/resources/": ["pack/common/", "format/", "sdk/"],
    "pack/common/": ["format/", "sdk/"],
    # The standard installer: run -> product -> files -> ui -> journal, log
    # -> rules, system.h; install_run.h, install_status.h and format/ for all.
    "installer/": ["installer/", "format/", "sdk/"],
    "installer/run/": _INSTALLER_SHARED + ["installer/"],
    "installer/product/": _INSTALLER_SHARED + _INSTALLER_FILES + ["installer/files/"],
    "installer/files/": _INSTALLER_SHARED + _INSTALLER_FILES,
    "installer/ui/": _INSTALLER_SHARED + ["installer/rules/", "installer/system/"],
    "installer/journal/": _INSTALLER_SHARED + _INSTALLER_LOGGING,
    "installer/log/": _INSTALLER_SHARED + _INSTALLER_LOGGING,
    "installer/rules/": _INSTALLER_SHARED + _INSTALLER_BASE,
    "installer/system/": ["installer/install_status.h", "format/", "sdk/"],
}

_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+/[^"]+)"', re.MULTILINE)
_SOURCES = (".h", ".c", ".cpp")


def row_of(path, rules):
    """The longest folder of rules that holds path, or None."""
    best = None
    for folder in rules:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed(row, target, rules):
    return target.startswith(row) or any(target.startswith(entry) for entry in rules[row])


def violations(root, rules):
    """(file, line, included) for each include its row does not allow."""
    found = []
    for top in sorted({folder.split("/")[0] for folder in rules}):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(_SOURCES):
                    continue
                full = os.path.join(dirpath, name)
                path = os.path.relpath(full, root).replace(os.sep, "/")
                row = row_of(path, rules)
                with open(full, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in _INCLUDE.finditer(text):
                    if not allowed(row, match.group(1), rules):
                        line = text.count("\n", 0, match.start()) + 1
                        found.append((path, line, match.group(1)))
    return found


def report(root, rules):
    found = violations(root, rules)
    for path, line, target in found:
        print(f"{path}:{line}: includes {target}, which its layer may not (README \"Layers\")",
              file=sys.stderr)
    return 1 if found else 0


# --self-test: trees of a few files and what the check must say of them.
# Each case: the files (path -> includes) and the includes it must list.
_CASES = [
    ("one-way pack", {"pack/cli/cli.cpp": ["pack/build/build.h", "pack/common/terminal.h"],
                      "pack/build/build.cpp": ["pack/read/archive_reader.h", "inflate/output.h"],
                      "pack/read/inspect.cpp": ["pack/resources/pe_resources.h"]}, []),
    ("build includes cli", {"pack/build/build.h": ["pack/cli/build_options.h"]},
     ["pack/build/build.h:pack/cli/build_options.h"]),
    ("read includes build", {"pack/read/payload_walker.h": ["pack/build/entry_writer.h"]},
     ["pack/read/payload_walker.h:pack/build/entry_writer.h"]),
    ("common includes a sibling layer", {"pack/common/terminal.cpp": ["pack/common/problems.h",
                                                                      "pack/resources/pe_resources.h"]},
     ["pack/common/terminal.cpp:pack/resources/pe_resources.h"]),
    ("pack includes the launcher", {"pack/read/x.cpp": ["launcher/launcher.h"]},
     ["pack/read/x.cpp:launcher/launcher.h"]),
    ("engine includes backdrop", {"inflate/output.cpp": ["backdrop/backdrop.h", "context/context.h"]},
     ["inflate/output.cpp:backdrop/backdrop.h"]),
    ("sdk includes nothing", {"sdk/gantry.h": ["format/manifest.h"]}, ["sdk/gantry.h:format/manifest.h"]),
    ("installer files reach ui.h only", {"installer/files/a.cpp": ["installer/ui/ui.h", "installer/ui/resource.h"]},
     ["installer/files/a.cpp:installer/ui/resource.h"]),
    ("installer rules include journal", {"installer/rules/r.cpp": ["installer/journal/journal.h",
                                                                    "installer/install_run.h"]},
     ["installer/rules/r.cpp:installer/journal/journal.h"]),
    ("a system header is not checked", {"format/a.h": ["sdk/gantry.h"], "format/b.cpp": []}, []),
]


def self_test():
    failures = 0
    for name, files, expected in _CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, includes in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write("#include <windows.h>\n")
                    out.writelines(f'#include "{target}"\n' for target in includes)
            got = [f"{path}:{target}" for path, _, target in violations(root, RULES)]
        if got != expected:
            print(f"self-test {name}: listed {got}, expected {expected}", file=sys.stderr)
            failures += 1
    return 1 if failures else 0


def main(argv):
    if argv[1:2] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "pack")):
        print(f"check_layers.py: {root}: not the tree's root (no pack/ folder)", file=sys.stderr)
        return 2
    return report(root, RULES)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
