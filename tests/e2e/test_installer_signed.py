"""Signed setups, end to end under Wine: a setup built with the sample
library is signed with osslsigncode and a certificate made for the test
(openssl), whole and split over volumes. The signature verifies, gantry-pack
inspect reports the certificate table and verifies every entry, and a silent
run installs every file byte for byte. A setup changed after signing fails
osslsigncode's verification and fails to install: one byte of an installed
file's data (the standard installer refuses the entry and undoes the run), or one
byte appended behind the certificate table (the launcher's archive size check
refuses the file)."""

import os
import shutil
import subprocess
import unittest

import harness
import probe_util
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Signed"
DEFAULT_DESTINATION = r"C:\Program Files\Gantry Signed"
DESTINATION = r"C:\Signed Target\Product"
TOOL_TIMEOUT = 60


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise harness.HarnessError(f"{name} is not installed (scripts/setup.sh installs it)")
    return path


def run_tool(args):
    """(status, output) of a signing tool run."""
    done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=TOOL_TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


class SignedSetupTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)
        self.temp_before = installer_util.temp_libraries(self.session)
        # A self-signed code-signing certificate, made for this run alone.
        self.key = os.path.join(self.work, "test-key.pem")
        self.cert = os.path.join(self.work, "test-cert.pem")
        status, output = run_tool([tool("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                   "-subj", "/CN=Gantry Test Signer", "-keyout", self.key, "-out", self.cert])
        self.assertEqual(status, 0, output)

    def build_signed(self, volumes):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           DEFAULT_DESTINATION, volumes=volumes)
        built = os.path.getsize(setup.path)
        signed = setup.path + ".signed"
        status, output = run_tool([tool("osslsigncode"), "sign", "-certs", self.cert, "-key", self.key,
                                   "-n", TITLE, "-in", setup.path, "-out", signed])
        self.assertEqual(status, 0, output)
        os.replace(signed, setup.path)
        self.assertGreater(os.path.getsize(setup.path), built)
        return setup, built

    def verify(self, path):
        return run_tool([tool("osslsigncode"), "verify", "-CAfile", self.cert, "-in", path])

    def assertSignedSetupVerifies(self, setup, built):
        status, output = self.verify(setup.path)
        self.assertEqual(status, 0, output)
        info = installer_util.inspect(setup.path)
        self.assertTrue(info["ok"], info["problems"])
        signature = info["signature"]
        self.assertIsNotNone(signature)
        self.assertEqual(signature["builtLength"], built)
        self.assertTrue(signature["followsBuild"], signature)
        self.assertTrue(signature["checksumMatches"], signature)
        self.assertTrue(signature["paddingZero"] and signature["recordsFillTable"], signature)
        self.assertEqual(signature["offset"] + signature["size"], os.path.getsize(setup.path))
        self.assertLess(signature["offset"] - built, 8)
        # Volume 1 as built: the table is not read as payload.
        self.assertEqual(info["volumes"][0]["size"], built)
        return info

    def run_silent(self):
        return self.session.run(os.path.join(self.work, "setup.exe"), installer_util.silent_arguments(DESTINATION),
                                timeout=installer_util.RUN_TIMEOUT)

    def assertInstalled(self, result):
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])
        self.assertEqual(installer_util.temp_libraries(self.session), self.temp_before,
                         "the temporary library was left behind")

    def assertNothingInstalled(self):
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, DESTINATION)),
                         "the failed run left the destination behind")
        self.assertEqual(installer_util.temp_libraries(self.session), self.temp_before,
                         "the temporary library was left behind")


class SignedInstallTest(SignedSetupTestCase):

    def test_single_file_setup(self):
        setup, built = self.build_signed(volumes=1)
        self.assertSignedSetupVerifies(setup, built)
        self.assertInstalled(self.run_silent())

    def test_split_setup(self):
        setup, built = self.build_signed(volumes=3)
        info = self.assertSignedSetupVerifies(setup, built)
        self.assertEqual(len(info["volumes"]), 3)
        # Volume 1, the signed file, ends where an installed file begins.
        starts = [e["offset"] for e in info["entries"] if e["role"] == "file"]
        self.assertIn(info["volumes"][1]["start"], starts)
        self.assertInstalled(self.run_silent())


class DamagedAfterSigningTest(SignedSetupTestCase):

    def test_payload_byte_changed(self):
        setup, built = self.build_signed(volumes=1)
        entry = setup.file_entries()[-1]
        installer_util.damage_byte(setup, entry["dataOffset"] + entry["dataSize"] // 2)
        status, output = self.verify(setup.path)
        self.assertNotEqual(status, 0, "the signature does not cover the payload\n" + output)
        self.assertFalse(installer_util.inspect(setup.path)["ok"])
        result = self.run_silent()
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["BadEntry"], result)
        self.assertEqual(result.boxes, [], result)
        self.assertNothingInstalled()

    def test_byte_appended_behind_the_signature(self):
        setup, built = self.build_signed(volumes=1)
        with open(setup.path, "ab") as f:
            f.write(b"\0")
        status, output = self.verify(setup.path)
        self.assertNotEqual(status, 0, output)
        info = installer_util.inspect(setup.path)
        self.assertFalse(info["ok"])
        self.assertFalse(info["signature"]["followsBuild"])
        result = self.run_silent()
        self.assertFalse(result.timed_out, result)
        # The launcher's own refusal: its size check's status, and no box in a
        # silent run.
        self.assertEqual(result.status, probe_util.launcher_exit_statuses()["ARCHIVE_SIZE"], result)
        self.assertEqual(result.boxes, [], result)
        self.assertNothingInstalled()


if __name__ == "__main__":
    unittest.main()
