#!/usr/bin/python3
"""The dependency rule's check on a small tree of its own: each case is one
file with one include line, which the rule allows or refuses."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (file, include line, refused)
CASES = [
    ("platform/sys.cpp", '#include "platform/sys.h"', False),
    ("platform/sys.cpp", '#include "platform/ui/ui.h"', True),
    ("platform/sys.cpp", '#include "vexa/textos.h"', True),
    ("platform/sys.cpp", '#include "drivers/modbus.h"', True),
    ("platform/ui/core.cpp", '#include "platform/sys.h"', False),
    ("platform/ui/core.cpp", '#include "internal.h"', False),
    ("platform/ui/core.cpp", '#include "platform/ui/internal.h"', False),
    ("platform/ui/core.cpp", '#include "vexa/textos.h"', True),
    ("vexa/textos.cpp", '#include "platform/ui/ui.h"', False),
    ("vexa/textos.cpp", '#include "platform/ui/internal.h"', True),
    ("vexa/textos.cpp", '#include "drivers/modbus.h"', True),
    ("vexa/textos.cpp", '#include "orb41/thd.h"', True),
    ("vexa/textos.cpp", '#include "../drivers/modbus.h"', True),
    ("vexa/textos.cpp", "#include <drivers/modbus.h>", True),
    ("vexa/textos.cpp", '  #  include "drivers/modbus.h"', True),
    ("vexa/textos.cpp", '// #include "drivers/modbus.h"', False),
    ("vexa/textos.cpp", "#include <QWidget>", False),
    ("vexa/textos.cpp", '#include "vexa/textos_ruso.inc"', False),
    ("drivers/modbus.cpp", '#include "vexa/transmision.h"', False),
    ("drivers/orb41_ajustes.cpp", '#include "platform/ui/ui.h"', False),
    ("drivers/modbus.cpp", '#include "orb41/thd.h"', True),
    ("orb41/thd.cpp", '#include "drivers/modbus.h"', False),
    ("orb41/thd.cpp", '#include "platform/ui/internal.h"', True),
    ("orb41/thd.cpp", '#include "orb41qx/x.h"', True),
    ("orb41qx/main.cpp", '#include "orb41/orb41.h"', True),
    ("dialset/main.cpp", '#include "orb41/orb41.h"', True),
    ("dialset/main.cpp", '#include "vexa/modem.h"', False),
    ("orb41/thd.h", '#include "orb41/pantallas.h"', False),
    ("orb41/thd.cpp", '#include "orb_version.h"', False),
    # Outside the layers nothing is checked.
    ("tools/orb41_screenshots.cpp", '#include "platform/ui/internal.h"', False),
    ("tests/vexa/x_test.cpp", '#include "orb41/thd.h"', False),
]


class DependencyRule(unittest.TestCase):
    def test_cases(self):
        for path, line, refused in CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "platform"))
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write("// a file of the layer\n\n" + line + "\nint x;\n")
                found = check_layers.check(root)
                if refused:
                    self.assertEqual([(p, n) for p, n, _, _ in found], [(path, 3)])
                else:
                    self.assertEqual(found, [])

    def test_reports_each_wrong_line_and_exit_code(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "vexa"))
            os.makedirs(os.path.join(root, "platform"))
            with open(os.path.join(root, "vexa", "a.cpp"), "w", encoding="utf-8") as f:
                f.write('#include "drivers/modbus.h"\n#include "platform/sys.h"\n#include "dialset/x.h"\n')
            found = check_layers.check(root)
            self.assertEqual([(p, n) for p, n, _, _ in found], [("vexa/a.cpp", 1), ("vexa/a.cpp", 3)])
            self.assertIn("drivers/", found[0][3])
            self.assertIn("program", found[1][3])
            self.assertEqual(check_layers.main(["check_layers.py", root]), 1)
            self.assertEqual(check_layers.main(["check_layers.py", os.path.join(root, "vexa")]), 2)


if __name__ == "__main__":
    unittest.main()
