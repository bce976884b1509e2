#!/bin/bash
# The names ctest gives the tests stay short and the same in every build: a
# parameterised test names its cases (a name generator) instead of letting
# the test runner print the parameter, whose raw bytes hold pointers.
#   check_test_names.sh CTEST BUILD_DIR
set -u
ctest=$1 build=$2

if ! list=$("$ctest" --test-dir "$build" -N 2>&1); then
  echo "$list"
  echo "FAIL: ctest cannot list the tests" >&2
  exit 1
fi
names=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$list")
if [ -z "$names" ]; then
  echo "FAIL: no test names in the listing" >&2
  exit 1
fi
bad=$(grep -E '.{121,}|GetParam|byte object|[0-9A-Fa-f]{2}-[0-9A-Fa-f]{2} |0x[0-9a-f]{4,}' <<<"$names")
if [ -n "$bad" ]; then
  echo "$bad" | cut -c1-200
  echo "FAIL: test names above are long or carry a printed parameter (bytes, pointers)" >&2
  exit 1
fi
echo "ok: no test name is longer than 120 characters or carries a printed parameter"
