#!/bin/sh
# Starts the editor on a fresh copy of the demo board:
#   sh demo/run-demo.sh BUILD_DIR      (what `make demo` runs)
# The copy is made anew under BUILD_DIR/demo-board each time, so trying the
# editor never changes the shipped sample.
set -eu

build=${1:-build}
demo=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
varnel="$build/bin/varnel"
board="$build/demo-board"

if [ ! -x "$varnel" ]; then
  echo "run-demo.sh: $varnel is not built yet (make demo builds it)" >&2
  exit 1
fi

rm -rf "$board"
mkdir -p "$board"
cp -p "$demo/PARMS.ZQ" "$board/"
cp -Rp "$demo/Wp" "$board/"

# Services the demo board uses are started here, before the editor, and
# stopped after it (none yet).

cd "$board"
status=0
"$varnel" || status=$?

exit "$status"
