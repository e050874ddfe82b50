#!/usr/bin/env python3
"""The gateway client scripts/simu against the real program in a temporary installation
(a copy of the gateway fixture): every action, its replies, and its exit code when the
request did not take effect.

    simu_client_test.py --program PATH --fixture DIR --upgrade-fixture DIR --simu PATH [unittest arguments]
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from waits import ports_free, wait_until

ARGUMENTS = None
SIMULATION_PORTS = (10500, 10600, 4521, 843)
FRONT_END_PORT = 11000


class Program:
    """The program in a throw-away copy of the fixture installation."""

    def __init__(self, with_upgrade=False):
        self.root = tempfile.mkdtemp(prefix="simu-client-")
        shutil.copytree(ARGUMENTS.fixture, self.root, dirs_exist_ok=True)
        self.install = os.path.join(self.root, "kyVARUDUDUDU")
        if with_upgrade:
            # Version 2.1 of the device and of its platform, with the platform's files of 2.0.
            shutil.copytree(ARGUMENTS.upgrade_fixture, self.root, dirs_exist_ok=True)
            platforms = os.path.join(self.install, "Platforms")
            for folder in ("Lua", "Triggers", "Variables"):
                shutil.copytree(
                    os.path.join(platforms, "Switcher_2", folder), os.path.join(platforms, "Switcher_2_1", folder)
                )
        # The uploads folder is watched only when it exists at the program's start.
        self.downloads = os.path.join(self.root, "html", "downloads")
        self.uploads = os.path.join(self.root, "html", "uploads")
        os.makedirs(self.downloads)
        os.makedirs(self.uploads)
        shutil.copy2(ARGUMENTS.program, os.path.join(self.install, "Varudududu"))
        self.output = []
        self.process = None

    def start(self):
        if not wait_until(lambda: ports_free(SIMULATION_PORTS + (FRONT_END_PORT,)), 20):
            raise RuntimeError("a fixed port stays taken")
        # A working folder of its own: the program empties its private folders there at
        # start, which must not touch the folders of tests running beside it.
        temporary = os.path.join(self.root, "tmp")
        os.makedirs(temporary, exist_ok=True)
        environment = dict(os.environ, kyVARUDUDUDU=self.install, TMPDIR=temporary)
        self.process = subprocess.Popen(
            [os.path.join(self.install, "Varudududu")],
            cwd=self.root,
            env=environment,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        threading.Thread(target=self._read, daemon=True).start()
        if not wait_until(lambda: "KY Simulator is launched" in self.text() or self.process.poll() is not None, 30):
            raise RuntimeError("the program did not start:\n" + self.text())
        if "KY Simulator is launched" not in self.text():
            raise RuntimeError("the program did not start:\n" + self.text())

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line)

    def text(self):
        return "".join(self.output)

    def end(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


# Debian's interpreter carries the websockets module that scripts/setup installs; the
# client would otherwise start again under it, which doubles the cost of every call.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def simu(*arguments, timeout=15):
    """Runs the client; returns (exit code, standard output, standard error)."""
    run = subprocess.run(
        [PYTHON, ARGUMENTS.simu, "--timeout", str(timeout)] + [str(argument) for argument in arguments],
        capture_output=True,
        text=True,
        timeout=120,
    )
    return run.returncode, run.stdout, run.stderr


class ClientAgainstProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program()
        try:
            cls.program.start()
        except Exception:
            cls.program.end()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.end()

    def tearDown(self):
        # Every test starts with nothing running.
        simu("stop")

    def ok(self, *arguments, **options):
        code, out, err = simu(*arguments, **options)
        self.assertEqual(code, 0, f"simu {' '.join(map(str, arguments))}\n{out}{err}")
        return out

    def refused(self, *arguments, **options):
        code, out, err = simu(*arguments, **options)
        self.assertEqual(code, 1, f"simu {' '.join(map(str, arguments))}\n{out}{err}")
        return err

    def session_names(self):
        return [line.split(":", 1)[0] for line in self.ok("sessions").splitlines()]

    def test_lists_the_installation_and_the_state(self):
        self.assertIn("Simulation stopped", self.ok("state"))
        self.assertIn("Switcher 2.0: Switcher series", self.ok("platforms"))
        devices = self.ok("devices")
        self.assertIn("SW_MINI 2.0: Mini switcher (platform Switcher: Switcher series)", devices)
        self.assertIn("slot SLOT_IN (Input card): OPT_SDI (SDI card), OPT_HDMI (HDMI card)", devices)
        sessions = self.ok("sessions")
        self.assertIn("Stored: SW_MINI 2.0 (Mini switcher), saved 2024-02-01T00:00:00Z; cards SLOT_IN=OPT_HDMI", sessions)
        self.assertIn("Orphan: SW_MINI 9.9 (device not installed)", sessions)
        # --json shows the gateway's own messages.
        self.assertIn('"id": "simu_state"', self.ok("--json", "state"))

    def test_manages_sessions_and_fails_when_the_list_lacks_the_change(self):
        out = self.ok("create", "Fresh", "--option", "SLOT_IN=OPT_HDMI")
        self.assertIn("Session Fresh created on Mini switcher.", out)
        self.assertIn("Fresh: SW_MINI 2.0 (Mini switcher)", self.ok("sessions"))
        self.assertIn("cards SLOT_IN=OPT_HDMI, SLOT_OUT=OPT_SDI", self.ok("sessions"))
        self.assertTrue(
            os.path.isfile(os.path.join(self.program.root, "resources/Sessions/Fresh/SessionInformationsFile.json"))
        )
        self.assertIn("exists already", self.refused("create", "Fresh"))
        self.assertIn("Session Fresh exists already.", self.ok("create", "Fresh", "--if-missing"))
        self.assertIn("offers OPT_SDI, OPT_HDMI, not OPT_X", self.refused("create", "Other", "--option", "SLOT_IN=OPT_X"))
        self.assertIn("no such device", self.refused("create", "Other", "--device", "NOPE"))

        self.assertIn("Session Fresh copied to Copy.", self.ok("duplicate", "Fresh", "Copy"))
        self.assertIn("exists already", self.refused("duplicate", "Fresh", "Copy"))
        self.assertIn("Session Copy renamed Renamed.", self.ok("rename", "Copy", "Renamed"))
        names = self.session_names()
        self.assertIn("Renamed", names)
        self.assertNotIn("Copy", names)
        self.assertIn("no session Copy", self.refused("rename", "Copy", "Again"))

        # Names the gateway refuses: nothing is stored, and the list tells the client so.
        self.assertIn("not created", self.refused("create", "../Escape"))
        self.assertIn("not copied", self.refused("duplicate", "--", "Fresh", "-dash"))
        self.assertIn("not renamed", self.refused("rename", "--", "Fresh", "a/b"))

        self.assertIn("Session Renamed deleted.", self.ok("delete", "Renamed"))
        self.assertIn("no session Renamed", self.refused("delete", "Renamed"))
        self.ok("delete", "Fresh")
        self.assertEqual(sorted(self.session_names()), ["Broken", "Orphan", "Stored"])

    def test_starts_and_stops_a_session(self):
        self.assertIn("Session Stored is running.", self.ok("start", "Stored"))
        self.assertIn("Simulation running; session Stored (SW_MINI of Switcher 2.0).", self.ok("state"))
        self.assertIn("Session Stored was already running.", self.ok("start", "Stored"))
        self.assertIn("session Stored is running; stop it first", self.refused("start", "Orphan"))
        # The gateway keeps a running session in place.
        self.assertIn("not renamed", self.refused("rename", "Stored", "Moved"))
        self.assertIn("not deleted", self.refused("delete", "Stored"))
        self.assertIn("Simulation stopped.", self.ok("stop"))
        self.assertIn("Simulation stopped", self.ok("state"))

    def test_a_start_that_fails_exits_non_zero(self):
        for session, message in [
            ("Broken", "All servers will be closed for security (code 2)"),
            ("Orphan", "All servers will be closed for security (code 2)"),
            ("Missing", "the start failed"),
        ]:
            with self.subTest(session=session):
                self.assertIn(message, self.refused("start", session))
                self.assertIn("Simulation stopped", self.ok("state"))

    def test_start_create_makes_the_missing_session_once(self):
        self.assertIn("Session New created on Mini switcher.\nSession New is running.", self.ok("start", "New", "--create"))
        self.ok("stop")
        out = self.ok("start", "New", "--create")
        self.assertNotIn("created", out)
        self.ok("stop")
        self.ok("delete", "New")

    def test_talks_only_to_the_program_it_was_started_for(self):
        pid = self.program.process.pid
        self.assertIn("Simulation stopped", self.ok("--program-pid", pid, "state"))
        # Another process's gateway on the port is never taken for the program's.
        stand_in = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
        try:
            err = self.refused("--wait", "1", "--program-pid", stand_in.pid, "state")
            self.assertIn(f"port 11000 is held by another process, not by the program (process {stand_in.pid})", err)
        finally:
            stand_in.kill()
            stand_in.wait()
        self.assertIn("has ended", self.refused("--wait", "5", "--program-pid", stand_in.pid, "state"))

    def test_no_reply_in_time_exits_non_zero(self):
        self.program.process.send_signal(signal.SIGSTOP)
        try:
            started = time.monotonic()
            code, out, err = simu("state", timeout=1)
            self.assertEqual(code, 1, out + err)
            self.assertLess(time.monotonic() - started, 10)
        finally:
            self.program.process.send_signal(signal.SIGCONT)
        self.ok("state")

    def test_ports_names_the_busy_port_and_its_process(self):
        err = self.refused("ports")
        self.assertIn(f"Port 11000 is already in use by process {self.program.process.pid} (Varudududu).", err)
        self.ok("start", "Stored")
        err = self.refused("ports")
        for port in (10500, 10600, 4521, 843):
            self.assertIn(f"Port {port} is already in use by process {self.program.process.pid}", err)


IMPORTED = "The import of sessions has been successfully completed."


class ArchivesAndUpgrades(unittest.TestCase):
    """download, upload and upgrade, on an installation that also holds version 2.1 of the device."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(with_upgrade=True)
        try:
            cls.program.start()
        except Exception:
            cls.program.end()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.end()

    ok = ClientAgainstProgram.ok
    refused = ClientAgainstProgram.refused

    def sessions(self):
        return dict(line.split(": ", 1) for line in self.ok("sessions").splitlines())

    def stored(self):
        """The session folders, without asking the program."""
        return sorted(os.listdir(os.path.join(self.program.root, "resources", "Sessions")))

    def test_a_downloaded_archive_brings_deleted_sessions_back(self):
        before = self.sessions()
        # The partition comes from the environment of the program that holds the port.
        path = self.ok("download").strip()
        self.assertEqual(os.path.dirname(path), self.program.downloads)
        self.assertRegex(os.path.basename(path), r"^vadadedozir_sessions_[0-9_]+\.kys$")
        self.assertTrue(os.path.isfile(path))
        err = self.refused("--partition", tempfile.gettempdir(), "download")
        self.assertIn("partition folder is another one", err)
        # The program keeps only the latest archive.
        again = self.ok("--partition", self.program.root, "download").strip()
        self.assertEqual(os.listdir(self.program.downloads), [os.path.basename(again)])

        self.ok("delete", "Stored")
        self.assertEqual(self.ok("upload", again), IMPORTED + "\n")
        self.assertEqual(self.sessions(), before)
        self.assertEqual(os.listdir(self.program.uploads), [])

    def test_a_failed_download_exits_non_zero(self):
        os.rename(self.program.downloads, self.program.downloads + ".away")
        try:
            self.assertIn("no archive was made", self.refused("download"))
        finally:
            os.rename(self.program.downloads + ".away", self.program.downloads)

    def test_an_upload_that_is_not_imported_exits_non_zero(self):
        before = self.stored()
        work = tempfile.mkdtemp(prefix="simu-upload-")
        try:
            garbage = os.path.join(work, "garbage.kys")
            with open(garbage, "wb") as file:
                file.write(os.urandom(1000))
            code, out, err = simu("upload", garbage)
            self.assertEqual(code, 1, out + err)
            self.assertEqual(out, "This archive does not contain a session description file. Import stopped.\n")
            self.assertIn("not imported", err)

            # Files the program would pass by are not copied at all.
            text = os.path.join(work, "notes.txt")
            shutil.copy(garbage, text)
            for path in (text, os.path.join(work, ".hidden.kys")):
                with self.subTest(path=path):
                    self.refused("upload", path)

            # No report in time: the archive does not stay behind to be imported later. The
            # program's watch follows the folder it watches, so a folder put in its place is
            # not imported from.
            watched = self.program.uploads + ".watched"
            os.rename(self.program.uploads, watched)
            os.mkdir(self.program.uploads)
            try:
                err = self.refused("upload", garbage, timeout=1)
                self.assertEqual(os.listdir(self.program.uploads), [])
            finally:
                os.rmdir(self.program.uploads)
                os.rename(watched, self.program.uploads)
            self.assertIn("no reply", err)
            self.assertIn("was removed", err)
        finally:
            shutil.rmtree(work)
        self.assertEqual(self.stored(), before)

    def test_upgrades_a_copy_of_a_session(self):
        copy = self.ok("upgrade", "Stored", "2.1").strip()
        self.assertRegex(copy, r"^Stored_[0-9]+$")
        sessions = self.sessions()
        self.assertTrue(sessions[copy].startswith("SW_MINI 2.1 (Mini switcher"), sessions[copy])
        self.assertTrue(sessions["Stored"].startswith("SW_MINI 2.0"))

        # A failed upgrade leaves no copy behind.
        before = self.stored()
        self.assertIn("was not upgraded to 9.9", self.refused("upgrade", "Stored", "9.9"))
        self.assertIn("no session Missing", self.refused("upgrade", "Missing", "2.1"))
        self.assertEqual(self.stored(), before)


class PortsWithoutTheProgram(unittest.TestCase):
    def test_a_port_held_by_another_program(self):
        if not wait_until(lambda: ports_free(SIMULATION_PORTS + (FRONT_END_PORT,)), 20):
            self.skipTest("a fixed port stays taken")
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", 10600))
        holder.listen()
        try:
            code, out, err = simu("ports")
        finally:
            holder.close()
        self.assertEqual(code, 1, out + err)
        with open(f"/proc/{os.getpid()}/comm") as comm:
            name = comm.read().strip()
        self.assertIn(f"Port 10600 is already in use by process {os.getpid()} ({name}).", err)
        self.assertNotIn("10500", err)
        code, out, err = simu("ports")
        self.assertEqual(code, 0, out + err)
        self.assertIn("are free", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--upgrade-fixture", required=True)
    parser.add_argument("--simu", required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
