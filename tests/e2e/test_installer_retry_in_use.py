"""An interactive upgrade meeting a file that a program holds open without
sharing its deletion, end to end under Wine: Windows then refuses even the
rename that sets the old file aside. The setup asks "Retry / Cancel",
naming the file. Retry once the program has let go installs version 2;
Cancel stops the run with the destination's status, version 1 whole. The
clicker plays the program (its "hold" and "release" steps) and the user."""

import os
import unittest

from installer_util import Clicker

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Retry"
PRODUCT_ID = "Gantry.Retry.Test"
DESTINATION = r"C:\Gantry Retry"
PROGRAM = DESTINATION + r"\bin\app.exe"
OLD_PROGRAM = b"version 1's program"
NEW_PROGRAM = b"version 2's program"


class RetryInUseTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, name, version, content):
        program = installer_util.write_file(os.path.join(self.work, name + ".app"), content)
        setup, _ = installer_util.build_setup(os.path.join(self.work, name),
                                              self.installs + [(program, "bin/app.exe")], TITLE, DESTINATION,
                                              options=["--id", PRODUCT_ID, "--version", version])
        return setup

    def upgrade_while_held(self, answer):
        """Installs version 1 silently, then runs version 2 interactively
        while bin\\app.exe is held; the question is answered with `answer`
        ("Retry" once the clicker has let go of it, or "Cancel" while it holds it).
        Returns the run's final report and the installed program's bytes."""
        v1 = self.build("setup1.exe", "1.0", OLD_PROGRAM)
        result = self.session.run_plain(v1.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        v2 = self.build("setup2.exe", "2.0", NEW_PROGRAM)

        # Retry: the clicker lets go of the file first, as the program's end would.
        answer_steps = ([["release", PROGRAM], ["click", TITLE, "Retry"]] + installer_util.finish_steps(TITLE)
                        if answer == "Retry" else [["click", TITLE, "Cancel"]])
        owner = Clicker(self.session, [
            ["hold", PROGRAM],
            ["wait", installer_util.dialog_title(TITLE)],
            ["click", installer_util.dialog_title(TITLE), "OK"],
            ["wait", TITLE],  # the question, captioned with the product title
            ["sleep", "500"],  # the runner, which looks every 50 ms, records it first
        ] + answer_steps)
        # The boxes stay for the clicker to answer; after Cancel, the runner
        # answers the error that follows.
        run = self.session.start(v2.path, timeout=installer_util.RUN_TIMEOUT, keep_boxes=True)
        if answer == "Cancel":
            run.wait_for_boxes(2, timeout=installer_util.RUN_TIMEOUT)
            run.release()
        result = installer_util.finish(run)
        self.assertEqual(owner.wait().status, 0, owner.log())
        question = result.boxes[0] if result.boxes else {}
        self.assertIn("is in use", question.get("text", ""), result)
        self.assertIn(PROGRAM, question.get("text", ""), result)
        with open(installer_util.host_path(self.session, PROGRAM), "rb") as f:
            return result, f.read()

    def test_retry_after_the_program_lets_go_installs_version_2(self):
        result, program = self.upgrade_while_held("Retry")
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(len(result.boxes), 1, result)
        self.assertEqual(program, NEW_PROGRAM)

    def test_cancel_keeps_version_1_whole(self):
        result, program = self.upgrade_while_held("Cancel")
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        self.assertEqual(program, OLD_PROGRAM)
        tree = installer_util.installed_tree(installer_util.host_path(self.session, DESTINATION))
        self.assertEqual([name for name in tree if "\\~g" in "\\" + name], [], "a temporary file was left")


if __name__ == "__main__":
    unittest.main()
