"""A product's whole tree, authored as a user would: a tree of 146 files in
36 folders (one of them empty, some files identical, some to leave out) is
generated here, described by a project file with a folder, a glob and
exclusions, built with `gantry-pack build setup.toml` over several volumes,
and installed silently under Wine. What arrives must be the tree exactly: every file byte
for byte, every folder (the empty one included), nothing excluded and
nothing else."""

import os
import subprocess

import harness
import installer_util

EXIT = installer_util.exit_codes()
PACK_TIMEOUT = 300.0  # seconds for one gantry-pack call
DESTINATION = r"C:\Authored Product"

# The tree under app/: five top folders of five subfolders each, two deeper
# ones and an empty one: 33 folders below app. 140 files are installed from
# it, spread over every folder but the empty one; beside them, files and a
# folder that the project leaves out.
TOP_FOLDERS = ["bin", "data", "docs", "plugins", "locale"]
SUBFOLDERS = 5
APP_FILES = 140
DUPLICATE_EVERY = 9  # every ninth file has the bytes of the first: stored once
# The glob's tree: extras/ with two subfolders, six .txt files and files the
# pattern does not match.
EXTRA_FILES = 6
TOTAL_FILES = APP_FILES + EXTRA_FILES
TOTAL_FOLDERS = 36


def run_pack(args, cwd):
    done = subprocess.run([installer_util.gantry_pack()] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=PACK_TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def make_tree(root):
    """Writes the product's sources under root; returns ({installed path with
    "\\" separators: bytes}, {installed folder}) as the installation must
    leave them."""
    files, folders = {}, set()
    app_folders = []
    for top in TOP_FOLDERS:
        app_folders.append(top)
        app_folders += [f"{top}/sub{k}" for k in range(SUBFOLDERS)]
    app_folders += ["docs/sub0/deeper", "bin/sub0/x86"]
    empty = "data/sub3/empty"
    for folder in app_folders + [empty]:
        os.makedirs(os.path.join(root, "app", folder))
        folders.add(folder.replace("/", "\\"))
    for parent in {f.rsplit("/", 1)[0] for f in app_folders + [empty] if "/" in f}:
        folders.add(parent.replace("/", "\\"))
    first = None
    for n in range(APP_FILES):
        folder = app_folders[n % len(app_folders)]
        name = f"file{n:03d}" + (".dll" if folder.startswith(("bin", "plugins")) else ".dat")
        data = installer_util.sample_bytes(500 + 97 * n, n + 1, 32 + n % 96)
        if n % DUPLICATE_EVERY == 0:
            first = first if first is not None else data
            data = first
        if n == 7:
            data = installer_util.sample_bytes(3_000_000, 77, 64)  # one large file
        relative = f"{folder}/{name}"
        installer_util.write_file(os.path.join(root, "app", relative), data)
        files[relative.replace("/", "\\")] = data
        # Left out by the folder's own exclusion and by the project's.
        if n % 20 == 0:
            installer_util.write_file(os.path.join(root, "app", folder, f"file{n:03d}.pdb"), b"symbols")
    installer_util.write_file(os.path.join(root, "app", "data", "cache", "scratch.bin"), b"scratch")

    for n in range(EXTRA_FILES):
        sub = ["", "a/", "b/"][n % 3]
        relative = f"{sub}note{n}.txt"
        data = f"note {n}\r\n".encode() * (n + 1)
        installer_util.write_file(os.path.join(root, "extras", relative), data)
        files[("extras/" + relative).replace("/", "\\")] = data
        installer_util.write_file(os.path.join(root, "extras", f"{sub}note{n}.bak"), b"not matched")
    folders |= {"extras", "extras\\a", "extras\\b"}
    return files, folders


PROJECT = """\
# The product, as its author describes it.
output = "out/setup.exe"
title = "Authored Product"
destination = '{destination}'
level = 6
volume-size = "1000k"
exclude = ["cache"]

[[folders]]
source = "app"
destination = ""
exclude = ["*.pdb"]

[[files]]
source = "extras/**/*.txt"
destination = "extras"
"""


class AuthoredTreeTest(harness.SessionTestCase):

    def test_project_with_folder_glob_and_exclusions_installs_the_tree(self):
        work = os.path.join(self.session.dir, "product")
        files, folders = make_tree(work)
        self.assertEqual(len(files), TOTAL_FILES)
        self.assertEqual(len(folders), TOTAL_FOLDERS)
        with open(os.path.join(work, "setup.toml"), "w") as f:
            f.write(PROJECT.format(destination=DESTINATION))

        tools = ["--stub", installer_util.stub_exe(), "--library", installer_util.installer_dll()]
        status, plan = run_pack(["build", "setup.toml", "--dry-run"] + tools, work)
        self.assertEqual(status, 0, plan)
        self.assertIn("nothing is written", plan)
        self.assertIn(r"-> data\sub3\empty (empty)", plan)
        self.assertFalse(os.path.exists(os.path.join(work, "out")), "the dry run wrote something")

        status, summary = run_pack(["build", "setup.toml"] + tools, work)
        self.assertEqual(status, 0, summary)
        duplicates = len(range(0, APP_FILES, DUPLICATE_EVERY)) - 1
        self.assertIn(f"{duplicates} identical files stored once", summary)
        setup = os.path.join(work, "out", "setup.exe")
        info = installer_util.inspect(setup)
        self.assertTrue(info["ok"], info.get("problems"))
        self.assertEqual(info["manifest"]["files"], TOTAL_FILES)
        self.assertEqual(info["manifest"]["folders"], ["data\\sub3\\empty"])
        # Over several volumes, so that a file identical to an earlier one is
        # read back from an earlier volume than the one before it.
        self.assertGreater(len(info["volumes"]), 2, info["volumes"])

        result = self.session.run(setup, installer_util.silent_arguments(DESTINATION),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)

        root = installer_util.host_path(self.session, DESTINATION)
        found_files, found_folders = {}, set()
        for top, dirs, names in os.walk(root):
            for name in dirs:
                found_folders.add(os.path.relpath(os.path.join(top, name), root).replace(os.sep, "\\"))
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found_files[os.path.relpath(path, root).replace(os.sep, "\\")] = f.read()
        self.assertEqual(sorted(found_folders), sorted(folders))
        self.assertEqual(sorted(found_files), sorted(files))
        for path, data in files.items():
            self.assertEqual(found_files[path], data, path)


class FolderRollbackTest(harness.SessionTestCase):

    def test_a_folder_that_cannot_be_made_takes_the_whole_run_back(self):
        """The empty folders are made after every file; when one cannot be
        (a file is in the way), the run fails with status 4 and takes back
        every file and folder it made, leaving what was there."""
        work = os.path.join(self.session.dir, "product")
        installer_util.write_file(os.path.join(work, "app", "bin", "app.exe"), installer_util.sample_bytes(50_000, 1))
        os.makedirs(os.path.join(work, "app", "logs", "empty"))
        status, text = run_pack(["build", "-o", "setup.exe", "--stub", installer_util.stub_exe(), "--library",
                                 installer_util.installer_dll(), "--install-dir", "app=", "-q"], work)
        self.assertEqual(status, 0, text)
        self.assertEqual(installer_util.inspect(os.path.join(work, "setup.exe"))["manifest"]["folders"],
                         ["logs\\empty"])

        root = installer_util.host_path(self.session, DESTINATION)
        installer_util.write_file(os.path.join(root, "logs"), b"a file where a folder goes")
        before = installer_util.snapshot(root)
        result = self.session.run(os.path.join(work, "setup.exe"), installer_util.silent_arguments(DESTINATION),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        self.assertEqual(installer_util.snapshot(root), before, "the failed run left changes behind")


if __name__ == "__main__":
    import unittest
    unittest.main()
