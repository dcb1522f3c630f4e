#!/usr/bin/env python3
"""Runs tools/check-layers over small trees, each a clean tree with one change, and checks its verdict.

  check_layers_test.py <path of tools/check-layers>
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

TABLE = """\
order foundation < engine shell < installer
root src
scan src modules
src/foundation      platform-free
src/foundation/win  windows       src/foundation
src/engine          platform-free src/foundation
src/engine/win      windows       src/engine src/foundation src/foundation/win
src/shell           platform-free src/foundation
src/installer       windows       src/foundation src/foundation/win src/engine src/engine/win src/shell
modules/m           windows       src/foundation src/foundation/win/Handle.h
"""

CLEAN = {
    'src/LAYERS': TABLE,
    'src/foundation/Text.h': '#pragma once\n#include <string>\n#include <cstdint>\n',
    'src/foundation/Text.cpp': '#include "foundation/Text.h"\n',
    'src/foundation/win/Handle.h': '#pragma once\n#include <windows.h>\n#include "foundation/Text.h"\n',
    'src/foundation/win/Registry.h': '#pragma once\n#include "Handle.h"\n',
    'src/engine/Rules.h': '#pragma once\n#include "foundation/Text.h"\n',
    'src/engine/win/Copy.cpp': '#include "engine/Rules.h"\n#include "foundation/win/Registry.h"\n',
    'src/shell/Names.h': '#pragma once\n#include "foundation/Text.h"\n',
    'src/installer/Main.cpp': '#include "engine/Rules.h"\n#include "shell/Names.h"\n#include <windows.h>\n',
    'modules/m/Module.cpp': '#include <windows.h>\n#include "foundation/win/Handle.h"\n#include "foundation/Text.h"\n',
}

# (name, files to add or replace (None removes), expected exit code, text expected in the output)
CASES = [
    ('clean tree', {}, 0, ''),
    ('upward include',
     {'src/foundation/Text.cpp': '#include "foundation/Text.h"\n#include "engine/Rules.h"\n'},
     1, 'src/foundation/Text.cpp:2: src/foundation may not include src/engine/Rules.h'),
    ('upward include written relative to the file',
     {'src/foundation/Text.h': '#pragma once\n#include "../engine/Rules.h"\n'},
     1, 'src/foundation/Text.h:2: src/foundation may not include src/engine/Rules.h'),
    ('include from a sibling layer',
     {'src/shell/Names.h': '#pragma once\n#include "engine/Rules.h"\n'},
     1, 'src/shell may not include src/engine/Rules.h'),
    ('windows.h in platform-free code',
     {'src/engine/Rules.h': '#pragma once\n#include <Windows.h>\n'},
     1, 'src/engine/Rules.h:2: platform-free code includes the Windows header <Windows.h>'),
    ('another Windows header in platform-free code',
     {'src/shell/Names.h': '#include <shlobj.h>\n'},
     1, 'platform-free code includes the Windows header <shlobj.h>'),
    ('a win folder included from platform-free code',
     {'src/engine/Rules.h': '#pragma once\n  #  include "foundation/win/Handle.h"\n'},
     1, 'src/engine/Rules.h:2: platform-free code includes Windows code (src/foundation/win/Handle.h)'),
    ('a folder missing from the table',
     {'src/engine/plugins/Plugin.cpp': '#include "engine/Rules.h"\n'},
     1, 'src/engine/plugins: holds source files but has no row in src/LAYERS'),
    ('a header a module may not use',
     {'modules/m/Module.cpp': '#include "foundation/win/Registry.h"\n'},
     1, 'modules/m may not include src/foundation/win/Registry.h'),
    ('an exception lets a named include pass',
     {'src/engine/win/Copy.cpp': '#include "installer/Main.h"\n', 'src/installer/Main.h': '',
      'src/LAYERS': TABLE + 'allow src/engine/win/Copy.cpp installer/Main.h\n'},
     0, ''),
    ('an exception names one file only',
     {'src/engine/win/Copy.cpp': '#include "installer/Main.h"\n', 'src/engine/win/Paste.cpp': '#include "installer/Main.h"\n',
      'src/installer/Main.h': '', 'src/LAYERS': TABLE + 'allow src/engine/win/Copy.cpp installer/Main.h\n'},
     1, 'src/engine/win/Paste.cpp:1: src/engine/win may not include src/installer/Main.h'),
    ('a stale exception',
     {'src/LAYERS': TABLE + 'allow src/engine/win/Copy.cpp installer/Main.h\n'},
     1, 'src/LAYERS:11: the exception "allow src/engine/win/Copy.cpp installer/Main.h" matches no include'),
    ('a table that allows an upward include',
     {'src/LAYERS': TABLE.replace('src/engine          platform-free src/foundation',
                                  'src/engine          platform-free src/foundation src/installer')},
     1, 'src/LAYERS:6: src/engine may not include from a layer above (src/installer)'),
    ('a table that lets platform-free code use a win folder',
     {'src/LAYERS': TABLE.replace('src/shell           platform-free src/foundation',
                                  'src/shell           platform-free src/foundation src/foundation/win')},
     1, 'platform-free src/shell may not include from Windows code in src/foundation/win'),
    ('a row for a folder that does not exist',
     {'src/LAYERS': TABLE + 'src/wizard windows src/foundation\n'},
     1, 'src/LAYERS:11: row for src/wizard, which does not exist'),
    ('a table that cannot be read',
     {'src/LAYERS': TABLE + 'src/toolkit sometimes\n'},
     2, 'src/LAYERS:11: a row is'),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        if text is None:
            os.remove(full)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, change, code, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN, **change})
                run = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True,
                                     timeout=60)
                output = run.stdout + run.stderr
                self.assertEqual(run.returncode, code, output)
                self.assertIn(text, output)
                if code == 0:
                    self.assertEqual(run.stdout, '', output)


if __name__ == '__main__':
    CHECK = sys.argv.pop(1)
    unittest.main()
