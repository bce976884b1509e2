#!/usr/bin/env python3
"""The shape check (tools/check_shape.py) on small trees of its own:

    check_shape_test.py PATH_OF_check_shape.py

Each case writes one product file and runs the check as the suite does,
with its default limits: a function of 60 lines passes and one of 61 fails
under its name, whatever comments, literals and initialisers around it
hold; a file of 600 lines passes and one of 601 fails; the unit tests are
not looked at."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None


def body(lines):
    """A function body whose closing brace is `lines` lines after its
    opening one."""
    return "{\n" + "  ++n;\n" * (lines - 1) + "}\n"


def run_check(files):
    """Runs the check over a tree holding `files` ({path: text}); returns
    (exit status, what it printed)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class FunctionLength(unittest.TestCase):
    # (case, file, text, name of the function refused or None)
    CASES = [
        ("60 lines pass", "common/a.cpp", "int f() " + body(60), None),
        ("61 lines fail", "common/a.cpp", "int f() " + body(61), "f"),
        ("a qualified member", "editor/a.cpp", "void A::b(int x) const " + body(61), "A::b"),
        ("a constructor with its initialisers", "sorter/a.cpp",
         "A::A(int x)\n    : x_{x}, y_(x) " + body(61), "A::A"),
        ("an operator", "platform/a.cpp", "bool operator==(A a, A b) " + body(61), "operator=="),
        ("a template", "platform/a.h", "template <class T>\nvoid g(T t) " + body(61), "g"),
        ("a member written in its class", "callbook/a.h",
         "namespace wp {\nclass A : public B {\n public:\n  void m() " + body(61) + "};\n}\n", "m"),
        ("a function returning a struct", "platform/a.cpp",
         "struct stat statOf(int fd) " + body(61), "statOf"),
        ("an extern \"C\" function", "platform/a.cpp",
         'extern "C" void onSignal(int) ' + body(61), "onSignal"),
        ("a lambda at namespace scope", "common/a.cpp",
         "const auto f = [](int x) " + body(61) + ";\n", "lambda"),
        ("a lambda counts towards its function", "common/a.cpp",
         "void f() {\n  auto g = []() " + body(59) + "}\n", "f"),
        ("braces in comments and literals", "common/a.cpp",
         'void f() {\n  // }\n  /* } */\n  const char* s = "}";\n  char c = \'}\';\n'
         '  auto r = R"x(})x";\n' + "  ++n;\n" * 55 + "}\n", "f"),
        ("a preprocessor line", "common/a.cpp", "#define OPEN {\nint f() " + body(61), "f"),
        ("a table is no function", "common/a.cpp",
         "const int kTable[] = {\n" + "  f(1),\n" * 80 + "};\nint g() " + body(3), None),
        ("an enumeration is no function", "common/a.h",
         "enum class E : int {\n" + "  kA,\n" * 80 + "};\n", None),
        ("a unit test is not looked at", "common/a_test.cpp", "void t() " + body(200), None),
        ("a folder outside the programs", "testing/a.cpp", "void t() " + body(200), None),
    ]

    def test_cases(self):
        for case, path, text, refused in self.CASES:
            with self.subTest(case):
                files = {path: text, "common/keep.h": "int k();\n"}
                status, out = run_check(files)
                if refused is None:
                    self.assertEqual(status, 0, out)
                else:
                    self.assertEqual(status, 1, out)
                    self.assertIn(f"function '{refused}' is 61 lines", out)


class FileLength(unittest.TestCase):
    def test_600_lines_pass_and_601_fail(self):
        for lines, status in ((600, 0), (601, 1)):
            with self.subTest(lines=lines):
                got, out = run_check({"editor/long.cpp": "// a line\n" * lines})
                self.assertEqual(got, status, out)
                if status:
                    self.assertIn("editor/long.cpp: 601 lines", out)

    def test_no_product_files_is_a_failure(self):
        status, out = run_check({"tests/a.cpp": "int x;\n"})
        self.assertEqual(status, 1, out)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
