#!/usr/bin/env python3
"""scripts/check-device: the demo's devices check clean, and each broken copy of the demo's
switcher (one mistake each) gives its finding, with the file and, where there is one, the
line and column.

    check_device_test.py --checker PATH --demo DIR [unittest arguments]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGUMENTS = None
PLATFORM = "Platforms/KYSWITCH_02.00.00"
DEVICE = "Devices/KYSWITCH_84_02.00.00"
VAR = PLATFORM + "/Variables/GENERIC_VAR.json"
ENUM = PLATFORM + "/Variables/GENERIC_ENUM.json"
DIM = PLATFORM + "/Variables/GENERIC_DIM.json"
INDEXES = PLATFORM + "/Variables/GENERIC_INDEXES.json"
TRIGGERS = PLATFORM + "/Triggers/Triggers.json"
CONF = PLATFORM + "/Conf/Conf.json"
DESCRIPTOR = DEVICE + "/DeviceDescriptor.json"
VOLUME_DATA = '"Data": { "Type_Size": "8", "Min": 0, "Max": 100, "DefaultValue": 75 }'
LABEL_DATA = '"VarName": "INPUT_LABEL"'


def run_checker(*folders):
    result = subprocess.run([sys.executable, ARGUMENTS.checker] + list(folders), capture_output=True, text=True,
                            timeout=120)
    return result.returncode, result.stdout.splitlines(), result.stderr


# One mistake each: (name, file, text replaced, its replacement, the finding expected as
# "<file>:<line>:<column>: error: <message pattern>"; line and column may be None).
BROKEN = [
    ("invalid JSON", VAR, '"VarID": 5,', '"VarID": 5', VAR, 20, 22, r'not valid JSON: .*expected'),
    ("a trailing comma", ENUM, '"Values": ["0", "1"] },', '"Values": ["0", "1"], },', ENUM, 3, 104,
     r'not valid JSON: a comma before'),
    ("invalid JSON in the saved values", CONF, '"": [', '"": [,', CONF, 2, 10, r'not valid JSON: a value expected'),
    ("a root member typo", DIM, '"dimensions"', '"dimension"', DIM, 2, 5,
     r'unknown member "dimension".*did you mean "dimensions"'),
    ("a key typo in a record", VAR, '"DefaultValue": 75', '"DefualtValue": 75', VAR, 23, 61,
     r'unknown member "DefualtValue".*did you mean "DefaultValue"'),
    ("a key typo in another case", VAR, '"IndexNameRef": "INPUT_IDX", "ExportCategory": "PC"',
     '"IndexNameref": "INPUT_IDX", "ExportCategory": "PC"', VAR, 9, 30,
     r'unknown member "IndexNameref".*did you mean "IndexNameRef"'),
    ("a keyword member in capitals", VAR, '"VarCmd": "VOLUME"', '"VarCMD": "VOLUME"', VAR, 20, 65,
     r'unknown member "VarCMD".*did you mean "VarCmd"'),
    ("a member typo in a list", TRIGGERS, '"triggers": [ { "name": "ROUTE"', '"trigers": [ { "name": "ROUTE"',
     TRIGGERS, 4, 28,
     r'unknown member "trigers".*did you mean "triggers"'),
    ("a key typo in a device slot", DESCRIPTOR, '"slot_label": "Input card A', '"slotlabel": "Input card A',
     DESCRIPTOR, 12, 13, r'unknown member "slotlabel".*did you mean "slot_label"'),
    ("a boolean for a text", VAR, '"HasCache": "YES", "IndexNameRef": "OUTPUT_IDX", "ExportCategory": "PC",\n'
     '          "Data": { "Type_Size": "8", "Min": 0, "Max": 100',
     '"HasCache": true, "IndexNameRef": "OUTPUT_IDX", "ExportCategory": "PC",\n'
     '          "Data": { "Type_Size": "8", "Min": 0, "Max": 100', VAR, 22, 23,
     r'"HasCache" must be a JSON string, not true'),
    ("a number for a text", DESCRIPTOR, '"device_id": "KS84"', '"device_id": 84', DESCRIPTOR, 2, 18,
     r'"device_id" must be a JSON string, not 84'),
    ("a number on an enumeration", VAR, '"Max": "ON", "DefaultValue": "OFF", "EnumNameRef": "ONOFF" } },\n'
     '        { "VarID": 7', '"Max": 12, "DefaultValue": "OFF", "EnumNameRef": "ONOFF" } },\n        { "VarID": 7',
     VAR, 27, 60, r'"Max" must be one of its keys .*not 12'),
    ("a negative bound", VAR, VOLUME_DATA, VOLUME_DATA.replace('"Min": 0', '"Min": -60'), VAR, 23, 46,
     r'"Min" -60 lies outside 0 to 255 .*\(196\).*no sign'),
    ("a negative bound as a text", VAR, VOLUME_DATA, VOLUME_DATA.replace('"Min": 0', '"Min": "-60"'), VAR, 23, 46,
     r'"Min" the text "-60" is no unsigned decimal number: the program reads 0'),
    ("a bound beyond the kind", VAR, VOLUME_DATA, VOLUME_DATA.replace('"Max": 100', '"Max": 300'), VAR, 23, 56,
     r'"Max" 300 lies outside 0 to 255 .*\(44\)'),
    ("Min above Max", VAR, VOLUME_DATA, VOLUME_DATA.replace('"Min": 0', '"Min": 101'), VAR, 23, 46,
     r'"Min" 101 is above "Max" 100'),
    ("a default outside the bounds", VAR, VOLUME_DATA, VOLUME_DATA.replace('75', '175'), VAR, 23, 77,
     r'the default 175 lies outside "Min" 0 to "Max" 100'),
    ("sixteen characters in S16", VAR, '"Type_Size": "S16", "Min": 32, "Max": 126, "DefaultValue": "" } },\n'
     '        { "VarID": 3', '"Type_Size": "S16", "Min": 32, "Max": 126, "DefaultValue": "Sixteen chars..." } },\n'
     '        { "VarID": 3', VAR, 10, 80, r'has 16 characters; "S16" holds 15'),
    ("a text kind in lower case", VAR, '"Type_Size": "S16", "Min": 32, "Max": 126, "DefaultValue": "" } },\n'
     '        { "VarID": 3', '"Type_Size": "s16", "Min": 32, "Max": 126, "DefaultValue": "" } },\n'
     '        { "VarID": 3', VAR, 10, 34, r'"Type_Size" the text "s16" is no kind'),
    ("an undefined enumeration", VAR, '"EnumNameRef": "OUTPUT_FORMATS"', '"EnumNameRef": "OUTPUT_FORMAT"', VAR, 19,
     36, r'no enumeration "OUTPUT_FORMAT" .*did you mean "OUTPUT_FORMATS"'),
    ("an undefined dimension", INDEXES, '["PRESETS", "OUTPUTS"]', '["PRESETS", "OUTPUT"]', INDEXES, 6, 66,
     r'index "PRESET_OUTPUT_IDX" names the text "OUTPUT", which is no dimension .*did you mean "OUTPUTS"'),
    ("an undefined index", VAR, '"IndexNameRef": "INPUT_IDX", "ExportCategory": "PC",\n'
     '          "Data": { "Type_Size": "S16"', '"IndexNameRef": "INPUTS_IDX", "ExportCategory": "PC",\n'
     '          "Data": { "Type_Size": "S16"', VAR, 9, 46, r'no index "INPUTS_IDX"'),
    ("a dimension whose maximum is below its minimum", DIM, '"Min": "1", "Max": "4"', '"Min": "4", "Max": "1"',
     DIM, 4, 9, r'"Max" 1 is below "Min" 4'),
    ("a script named with the wrong case", TRIGGERS, '"file": "TALLY"', '"file": "Tally"', TRIGGERS, 4, 19,
     r'no script "Tally.lua" in Lua/.*did you mean "TALLY".*Unrecognized lua sequencer name \(Tally\)'),
    ("a trigger type in the wrong case", TRIGGERS, '"TOUR_TICK", "type": "Timer"', '"TOUR_TICK", "type": "timer"',
     TRIGGERS, 5, 119, r'unknown trigger type "timer" \(did you mean "Timer"\?\)'),
    ("a variable trigger naming no variable", TRIGGERS, '"name": "ROUTE"', '"name": "ROUTES"', TRIGGERS, 4, 52,
     r'no variable "ROUTES" .*never fires'),
    ("a keyword with a digit", VAR, '"VarCmd": "OUTFORMAT"', '"VarCmd": "OUT4MAT"', VAR, 15, 82,
     r'the keyword "OUT4MAT" .*E10'),
    ("an access in lower case", VAR, '"IntAcc": "RW", "ExtAcc": "RO",\n          "HasCache": "YES", "IndexNameRef": '
     '"INPUT_IDX"', '"IntAcc": "RW", "ExtAcc": "ro",\n          "HasCache": "YES", "IndexNameRef": "INPUT_IDX"', VAR,
     45, 116, r'"ExtAcc" is "ro", which grants nothing'),
    ("a device naming no platform", DESCRIPTOR, '"version": "02.00.00"', '"version": "2.0"', DESCRIPTOR, 1, 1,
     r'no platform has "platform_id" "KYSWITCH" and "version" "2.0".*The platforms there are: "KYSWITCH" '
     r'"02.00.00" \(KYSWITCH_02.00.00\)'),
    ("a slot without its label", DESCRIPTOR, '"slot_label": "Input card B (inputs 5 to 8)",', '', DESCRIPTOR, 18, 9,
     r'a slot without "slot_label": the program refuses the whole device'),
]


def mutate(root, relative, old, new):
    path = os.path.join(root, relative)
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    if text.count(old) != 1:
        raise AssertionError("%r is not in %s exactly once" % (old, relative))
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text.replace(old, new))


class CheckDevice(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-device-")
        for folder in (PLATFORM, DEVICE):
            shutil.copytree(os.path.join(ARGUMENTS.demo, "kyVARUDUDUDU", folder), os.path.join(self.root, folder))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_the_demo_checks_clean(self):
        code, lines, errors = run_checker(os.path.join(ARGUMENTS.demo, "kyVARUDUDUDU"))
        self.assertEqual((code, lines, errors), (0, [], ""))
        # Each folder kind alone, and the partition.
        for folder in ("kyVARUDUDUDU/" + PLATFORM, "kyVARUDUDUDU/" + DEVICE, ""):
            code, lines, _ = run_checker(os.path.join(ARGUMENTS.demo, folder))
            self.assertEqual((code, lines), (0, []), folder)

    def test_the_copy_checks_clean(self):
        self.assertEqual(run_checker(self.root)[:2], (0, []))

    def test_each_mistake_gives_its_finding(self):
        for name, relative, old, new, where, line, column, pattern in BROKEN:
            with self.subTest(name):
                self.setUp()
                try:
                    mutate(self.root, relative, old, new)
                    code, lines, _ = run_checker(self.root)
                    self.assertEqual(code, 1, "\n".join(lines))
                    prefix = re.escape(os.path.join(self.root, where))
                    if line is not None:
                        prefix += ":%d:%d" % (line, column)
                    expected = re.compile(prefix + ': error: .*' + pattern)
                    self.assertTrue(any(expected.search(found) for found in lines),
                                    "expected %s\nfound:\n%s" % (expected.pattern, "\n".join(lines)))
                finally:
                    self.tearDown()

    def test_a_sequencer_named_like_a_variable(self):
        shutil.copy(os.path.join(self.root, PLATFORM, "Lua", "TALLY.lua"),
                    os.path.join(self.root, PLATFORM, "Lua", "ROUTE.lua"))
        mutate(self.root, TRIGGERS, '"file": "TALLY"', '"file": "ROUTE"')
        code, lines, _ = run_checker(self.root)
        self.assertEqual(code, 1)
        self.assertIn(os.path.join(self.root, TRIGGERS) + ':4:19: error: the sequencer "ROUTE" is named like a '
                      'variable: the script also becomes that variable\'s handler (every write of it calls its '
                      'LuaRequest); rename the script', lines)

    def test_a_script_without_its_entry_points(self):
        script = os.path.join(self.root, PLATFORM, "Lua", "TOUR.lua")
        mutate(self.root, PLATFORM + "/Lua/TOUR.lua", "function LuaClose() end", "")
        mutate(self.root, PLATFORM + "/Lua/TOUR.lua", "function LuaProcess()", "function LuaProcesss()")
        code, lines, _ = run_checker(self.root)
        self.assertEqual(code, 1)
        self.assertEqual(lines, [
            script + ': error: no function LuaClose: every stop writes "Error in destruction of <path> : attempt to '
            'call a nil value" (define it, empty if there is nothing to do)',
            script + ": error: no function LuaProcess: its timers and flags wake nothing, and nothing is logged"])

    @unittest.skipUnless(shutil.which("luac5.3"), "luac5.3 (Debian package lua5.3) is not installed")
    def test_a_lua_syntax_error_names_its_line(self):
        mutate(self.root, PLATFORM + "/Lua/TALLY.lua", "function LuaInit()", "function LuaInit(")
        code, lines, _ = run_checker(self.root)
        self.assertEqual(code, 1)
        script = os.path.join(self.root, PLATFORM, "Lua", "TALLY.lua")
        self.assertTrue(any(line.startswith(script + ":17:1: error: Lua syntax error: ") for line in lines), lines)

    def test_a_folder_of_nothing_known(self):
        code, lines, _ = run_checker(os.path.join(self.root, PLATFORM, "Lua"))
        self.assertEqual(code, 1)
        self.assertIn("not a platform, device or installation folder", lines[0])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--checker", required=True)
    parser.add_argument("--demo", required=True)
    ARGUMENTS, remaining = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + remaining)
