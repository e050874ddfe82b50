#!/usr/bin/env python3
"""The bundled demo as a device writer runs it without building: scripts/lay-out-demo lays the
installation out, the program starts with kyVARUDUDUDU naming it, scripts/simu starts and
stops each demo device's session. The error log then holds nothing but the expected "No
Plumox found for this platform". A device whose "version" names no platform cannot start,
and the log says so with the empty platform folder's "/Triggers/Triggers.json".

    demo_error_log_test.py --program PATH --source DIR [unittest arguments]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

from waits import ports_free, wait_until

ARGUMENTS = None
FIXED_PORTS = (10500, 10600, 4521, 843, 11000)
EXPECTED = "No Plumox found for this platform"
# The line every log file opens with.
HEADER = "PROGRAM START"
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


class DemoRun(unittest.TestCase):
    def setUp(self):
        self.partition = tempfile.mkdtemp(prefix="demo-error-log-")
        self.install = os.path.join(self.partition, "kyVARUDUDUDU")
        self.environment = dict(os.environ, VARUDUDUDU_WEB_ROOT=os.path.join(self.partition, "html"))
        subprocess.run([os.path.join(ARGUMENTS.source, "scripts", "lay-out-demo"), self.partition, ARGUMENTS.program],
                       check=True, env=self.environment, timeout=120)
        self.output = []
        self.process = None

    def tearDown(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
        shutil.rmtree(self.partition, ignore_errors=True)

    def start(self):
        self.assertTrue(wait_until(lambda: ports_free(FIXED_PORTS), 20), "a fixed port stays taken")
        temporary = os.path.join(self.partition, "tmp")
        os.makedirs(temporary, exist_ok=True)
        environment = dict(self.environment, kyVARUDUDUDU=self.install, TMPDIR=temporary)
        self.process = subprocess.Popen([os.path.join(self.install, "Varudududu")], cwd=self.partition,
                                        env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=lambda: self.output.extend(self.process.stdout), daemon=True).start()
        self.assertTrue(wait_until(lambda: "KY Simulator is launched" in "".join(self.output)
                                   or self.process.poll() is not None, 30), "".join(self.output))
        self.assertIn("KY Simulator is launched", "".join(self.output))

    def simu(self, *arguments):
        run = subprocess.run([PYTHON, os.path.join(ARGUMENTS.source, "scripts", "simu"), "--timeout", "30",
                              "--program-pid", str(self.process.pid)] + list(arguments),
                             capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout + run.stderr

    def ok(self, *arguments):
        code, text = self.simu(*arguments)
        self.assertEqual(code, 0, "simu %s\n%s" % (" ".join(arguments), text))

    def error_lines(self):
        log = os.path.join(self.install, "Logs", "Varudududu", "CURRENT_ERROR.log")
        with open(log, encoding="utf-8", errors="replace") as handle:
            return [line for line in handle.read().splitlines() if line.strip()]

    def stop_program(self):
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.process.wait(60), 0, "".join(self.output))

    def test_each_demo_device_starts_and_stops_without_an_error(self):
        self.start()
        self.ok("start", "--create", "Demo")
        self.ok("stop")
        self.ok("create", "Mini", "--device", "TVXMINI")
        self.ok("start", "Mini")
        self.ok("stop")
        self.ok("create", "DaxDemo", "--device", "DAX4K")
        self.ok("start", "DaxDemo")
        self.ok("stop")
        # The saved demo session starts again from its saved values.
        self.ok("start", "Demo")
        self.ok("stop")
        self.stop_program()
        lines = self.error_lines()
        self.assertEqual([line for line in lines if EXPECTED not in line and not line.endswith(HEADER)], [])
        self.assertTrue(lines, "the program wrote no error log")

    def test_a_device_naming_no_platform_cannot_start(self):
        device = os.path.join(self.install, "Devices", "KYSWITCH_84_2.0")
        shutil.copytree(os.path.join(self.install, "Devices", "KYSWITCH_84_02.00.00"), device)
        descriptor = os.path.join(device, "DeviceDescriptor.json")
        with open(descriptor, encoding="utf-8") as handle:
            content = json.load(handle)
        content.update(device_id="KS84B", version="2.0")
        with open(descriptor, "w", encoding="utf-8") as handle:
            json.dump(content, handle)
        self.start()
        self.ok("create", "Broken", "--device", "KS84B")
        code, text = self.simu("start", "Broken")
        self.assertEqual(code, 1, text)
        self.stop_program()
        self.assertTrue(any(line.endswith("The file /Triggers/Triggers.json doesn't exists!")
                            for line in self.error_lines()), "\n".join(self.error_lines()))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    ARGUMENTS, remaining = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + remaining)
