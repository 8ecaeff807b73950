"""The backdrop's window procedure under Wine, driven by the probe library's
messages: the close command that stops an extraction in progress, the close
message that destroys the window and ends the message loop, timer ticks,
the private messages for the MessageHook, and the close request that closes
a named window or notifies it instead."""

import random
import unittest

import backdrop_util
import harness
from backdrop_util import (CLOSE_REQUEST_KEY, DISPLAY_CLOSE_NOTIFY, MSG_CLOSE_NOTIFY, MSG_CLOSE_REQUEST,
                           MSG_HOOK_1, MSG_HOOK_2, OFFSET_DELAY_PENDING, OFFSET_DISPLAY_FLAGS, SC_CLOSE, TIMER_DELAY,
                           WM_CLOSE, WM_SYSCOMMAND, ctx_values, events_after_commands)

FIRST = b"the first entry of a message test\n" * 40


def large_text(size, seed=8):
    """Text that compresses, but into many Deflate blocks."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


LARGE = large_text(1 << 20)


def progress_values(events):
    return [int(fields["value"]) for name, fields in events if name == "progress"]


class BackdropMessageTest(backdrop_util.BackdropTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)
        cls.large = cls.write("large.bin", LARGE)
        cls.setup = cls.pack("setup.exe", cls.first, entries=[cls.large], options=["--level", "6"])

    def run_script(self, script, arguments=""):
        run = self.launch(self.setup, arguments, script)
        self.assertIsNotNone(run.log, run.result.output)
        return run

    def test_close_command_stops_the_extraction_in_progress(self):
        entry = self.payload(self.setup).entries[-1]
        extract = f"extract {entry.offset} {entry.stored} %s file"
        outputs = [self.out_path(f"large-{n}.out") for n in range(3)]
        run = self.run_script([
            extract % harness.wine_path(outputs[0]),  # undisturbed
            f"sendonprogress 2 {WM_SYSCOMMAND} {SC_CLOSE} 0",  # after the first block
            extract % harness.wine_path(outputs[1]),
            "windowinfo",
            "dumpctx",
            extract % harness.wine_path(outputs[2]),  # once abortRequested is set
            "return 0",
        ])
        self.assertEqual(run.status, 0, run.result.output)
        log = run.log
        groups = events_after_commands(log, "extract")
        self.assertEqual(len(groups), 3, log.names())
        whole, aborted, later = groups
        results = [fields for name, fields in whole + aborted + later if name == "extract"]
        self.assertEqual(len(results), 3, log.names())

        # Undisturbed, the entry takes several blocks.
        blocks = progress_values(whole)
        self.assertGreaterEqual(len(blocks), 3, "the test entry must span several blocks")
        self.assertEqual(set(blocks), {1})
        self.assertEqual((results[0]["result"], results[0]["errorCode"], results[0]["abortRequested"]),
                         ("0", "0", "0"))
        self.assertEqual(int(results[0]["bytes"]), len(LARGE))

        # The close command returns 0 and raises abortRequested at once; the
        # block after it stops, with no errorCode of its own.
        sent = [fields for name, fields in aborted if name == "progress-sent"]
        self.assertEqual(len(sent), 1, aborted)
        self.assertEqual((sent[0]["result"], sent[0]["abortRequested"]), ("0", "1"))
        self.assertEqual(progress_values(aborted), [1, 1])
        self.assertLess(int(results[1]["result"]), 0, results[1])
        self.assertEqual((results[1]["errorCode"], results[1]["abortRequested"]), ("0", "1"))
        self.assertLess(int(results[1]["bytes"]), len(LARGE))
        self.assertEqual(ctx_values(log, "abortRequested")[-1], 1)
        self.assertEqual(ctx_values(log, "errorCode")[-1], 0)

        # The window stays open and visible.
        info = self.window_info(run)
        self.assertEqual((info.is_window, info.visible), (1, 1))

        # A later extraction fails in its first block.
        self.assertEqual(progress_values(later), [1])
        self.assertLess(int(results[2]["result"]), 0, results[2])
        self.assertEqual((results[2]["errorCode"], results[2]["abortRequested"], results[2]["bytes"]),
                         ("0", "1", "0"))

    def test_close_message_destroys_the_window_and_ends_the_message_loop(self):
        run = self.run_script([f"send {WM_CLOSE} 0 0", "windowinfo", "pump 5000", "return 5"])
        self.assertEqual(run.status, 5, run.result.output)
        self.assertEqual(run.log.named("send")[0]["result"], "0")
        self.assertEqual(self.window_info(run).is_window, 0)
        # The quit message (exit code 0) ended the loop before its time.
        self.assertEqual([f["code"] for f in run.log.named("quit")], ["0"])
        self.assertEqual(run.log.named("pumped"), [])

    def test_timer_ticks(self):
        run = self.run_script([
            f"poke {OFFSET_DELAY_PENDING} 1",
            f"settimer {TIMER_DELAY} 20",
            "pump 300",
            "dumpctx",
            "settimer 7 20",
            "pump 300",
            "return 0",
        ])
        self.assertEqual(run.status, 0, run.result.output)
        pumps = events_after_commands(run.log, "pump")
        self.assertEqual(len(pumps), 2)
        # The delay timer clears delayPending and calls no hook.
        self.assertEqual(ctx_values(run.log, "delayPending")[-1], 0)
        self.assertEqual(progress_values(pumps[0]), [])
        # Any other timer calls ProgressHook(0).
        ticks = progress_values(pumps[1])
        self.assertGreaterEqual(len(ticks), 2, pumps[1])
        self.assertEqual(set(ticks), {0})

    def test_private_messages_reach_the_message_hook(self):
        run = self.run_script([
            f"send {MSG_HOOK_1} 11 -22",
            f"post {MSG_HOOK_2} 0x80000001 44",
            "send 1024 5 6",  # WM_USER and 1027: default processing, no hook
            "send 1027 7 8",
            f"send {MSG_CLOSE_REQUEST} main 524",  # not the close request's key: nothing
            f"send {MSG_CLOSE_REQUEST} main 526",
            "pump 200",
            "windowinfo",
            "return 0",
        ])
        self.assertEqual(run.status, 0, run.result.output)
        hooked = [(int(f["msg"]), int(f["wparam"]), int(f["lparam"])) for f in run.log.named("message")]
        self.assertEqual(hooked, [(MSG_HOOK_1, 11, -22), (MSG_HOOK_2, 0x80000001, 44)])
        self.assertEqual([f["result"] for f in run.log.named("send")], ["0"] * 5)
        self.assertEqual(self.window_info(run).is_window, 1)
        self.assertEqual(run.log.named("quit"), [])

    def own_messages(self, run):
        return [(int(f["msg"]), int(f["wparam"]), int(f["lparam"])) for f in run.log.named("ownmsg")]

    def test_close_request_closes_the_named_window(self):
        run = self.run_script([
            "ownwindow",
            "closerequest send own 524",
            "closerequest send own 526",
            "pump 100",
            "closerequest send own",
            "pump 200",
            "windowinfo",
            "return 0",
        ])
        self.assertEqual(run.status, 0, run.result.output)
        self.assertEqual([f["result"] for f in run.log.named("closerequest")], ["0"] * 3)
        self.assertEqual(self.own_messages(run), [(WM_CLOSE, 0, 0)])
        self.assertEqual(self.window_info(run).is_window, 1)

    def test_close_request_notifies_instead_with_display_flag_2(self):
        run = self.run_script([
            f"poke {OFFSET_DISPLAY_FLAGS} {DISPLAY_CLOSE_NOTIFY}",
            "ownwindow",
            "closerequest send own",
            "pump 200",
            "closerequest post main",  # the backdrop notifies itself: it stays
            "pump 200",
            "windowinfo",
            "return 0",
        ])
        self.assertEqual(run.status, 0, run.result.output)
        self.assertEqual(self.own_messages(run), [(MSG_CLOSE_NOTIFY, 0, 0)])
        self.assertEqual(self.window_info(run).is_window, 1)
        self.assertEqual(run.log.named("quit"), [])

    def test_close_request_for_the_backdrop_itself_ends_the_message_loop(self):
        run = self.run_script([f"closerequest post main {CLOSE_REQUEST_KEY}", "pump 5000", "windowinfo", "return 3"])
        self.assertEqual(run.status, 3, run.result.output)
        self.assertEqual([f["code"] for f in run.log.named("quit")], ["0"])
        self.assertEqual(run.log.named("pumped"), [])
        self.assertEqual(self.window_info(run).is_window, 0)


if __name__ == "__main__":
    unittest.main()
