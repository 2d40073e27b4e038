#!/usr/bin/python3
"""The CI script's stages (.ci/run sourced, its functions only) on stages of
their own: one that hangs past its limit, one that fails beside one that
ignores TERM, and a run ended by a signal while a stage runs alone or
beside another. Each run must end, by its limits, long before its stages
would (they sleep 1,000 s), and leave no process behind."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

CI_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".ci", "run")
# Far more than any case needs on a loaded machine, far less than a stage
# that is never ended would take.
RUN_LIMIT_S = 90


def sleeper(marker, ignore_term=False):
    """A stage that notes its process id in `marker` and sleeps."""
    trap = 'trap "" TERM; ' if ignore_term else ""
    return f"bash -c '{trap}echo $$ > {marker}; sleep 1000'"


def waits_then_fails(marker, status):
    """A stage that fails with `status` once `marker` is written."""
    return f"bash -c 'until [ -s {marker} ]; do sleep 0.05; done; exit {status}'"


def session_members(sid):
    """Process ids of the processes left in session `sid`."""
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # State, parent, group, session.
        if int(fields[3]) == sid and fields[0] != "Z":
            left.append(int(entry))
    return left


class CiStages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def start(self, script):
        """The stages of `script` after .ci/run's functions, with a grace
        of 1 s; the run in a session of its own."""
        run = subprocess.Popen(
            ["bash", "-c", f'source "{CI_RUN}"; ci_grace=1; {script}'],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.addCleanup(self.kill_session, run)
        return run

    @staticmethod
    def kill_session(run):
        """Whatever a failed case left of the run."""
        for pid in session_members(run.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        run.wait()

    def wait_for(self, marker):
        deadline = time.monotonic() + RUN_LIMIT_S
        while not (os.path.exists(marker) and os.path.getsize(marker) > 0):
            self.assertLess(time.monotonic(), deadline, f"{marker} never written")
            time.sleep(0.05)

    def finish(self, run):
        """Its status and output, once nothing of it is left."""
        try:
            output, _ = run.communicate(timeout=RUN_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.fail("the run did not end")
        deadline = time.monotonic() + RUN_LIMIT_S
        while session_members(run.pid):
            self.assertLess(time.monotonic(), deadline, f"left running: {session_members(run.pid)}\n{output}")
            time.sleep(0.05)
        return run.returncode, output

    def test_a_stage_past_its_limit_is_named_and_fails_the_run(self):
        run = self.start(f"beside - hung 1 {sleeper(self.path('hung'))}; together; echo after")
        status, output = self.finish(run)
        self.assertNotEqual(status, 0, output)
        self.assertIn("== ci: hung passed its time limit (1)", output)
        self.assertNotIn("after", output)

    def test_a_failure_ends_the_stages_beside_it_even_one_that_ignores_term(self):
        stubborn = self.path("stubborn")
        run = self.start(f"beside - stubborn 600 {sleeper(stubborn, True)}; "
                         f"beside - failing 600 {waits_then_fails(stubborn, 3)}; together")
        status, output = self.finish(run)
        self.assertEqual(status, 3, output)
        self.assertIn("== ci: stubborn stopped (failing failed)", output)

    def test_a_signal_ends_the_run_at_once_whatever_stage_runs(self):
        cases = [
            ("a stage alone", signal.SIGTERM, 143, "alone slow 600 {stage}"),
            ("a stage beside another", signal.SIGINT, 130, "beside - slow 600 {stage}; beside - other 600 sleep 1000; together"),
            ("a stage that ignores TERM", signal.SIGTERM, 143, "alone slow 600 {stubborn}"),
        ]
        for name, signum, expected, script in cases:
            with self.subTest(name):
                marker = self.path(name.replace(" ", "_"))
                run = self.start(script.format(stage=sleeper(marker), stubborn=sleeper(marker, True)))
                self.wait_for(marker)
                os.kill(run.pid, signum)
                status, output = self.finish(run)
                self.assertEqual(status, expected, output)
                self.assertIn("== ci: slow stopped (", output)

    def test_stages_within_their_limits_pass_and_leave_no_watchdog(self):
        run = self.start("alone first 600 true; beside - second 600 true; beside - third 600 sleep 0.2; together; "
                         "echo all passed")
        status, output = self.finish(run)
        self.assertEqual(status, 0, output)
        self.assertIn("all passed", output)
        self.assertNotIn("time limit", output)


if __name__ == "__main__":
    unittest.main()
