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
# stopped after it.
#
# The callbook: callbookd on the demo callbook directory demo/callbook, which
# holds invented licence data as the US licence database publishes it: a
# weekly l_amat.zip and Monday's l_am_mon.zip, each with EN.dat and HD.dat
# (their texts are in demo/callbook/src/, the archives made from them with
# `zip -X ../../l_amat.zip EN.dat HD.dat` in each folder). It runs under an
# identifier of its own (CBh, so a callbook service the user may run on the
# default 99h is left alone) and a runtime directory of its own under the
# build directory, closed to others. The editor finds it through SAMAPI and
# XDG_RUNTIME_DIR.
callbookd="$build/bin/callbookd"
runtime="$build/demo-run"
callbook_id=203  # CBh
callbook_pid=
stop_callbook() {
  if [ -n "$callbook_pid" ]; then
    kill -TERM "$callbook_pid" 2>/dev/null || :
    wait "$callbook_pid" 2>/dev/null || :
    callbook_pid=
  fi
}
trap stop_callbook EXIT
trap 'stop_callbook; exit 130' INT
trap 'stop_callbook; exit 143' TERM

if [ -x "$callbookd" ]; then
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  XDG_RUNTIME_DIR="$runtime" "$callbookd" --id "$callbook_id" "$demo/callbook" \
    2>"$build/demo-callbookd.log" &
  callbook_pid=$!
  # Its socket is there once it listens; calls made while it still loads
  # wait for the answer.
  tries=0
  while [ ! -S "$runtime/int2f/CB.sock" ] && [ "$tries" -lt 50 ]; do
    if ! kill -0 "$callbook_pid" 2>/dev/null; then
      echo "run-demo.sh: callbookd did not start:" >&2
      cat "$build/demo-callbookd.log" >&2
      callbook_pid=
      break
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  export XDG_RUNTIME_DIR="$runtime"
  export SAMAPI="$callbook_id"
else
  echo "run-demo.sh: $callbookd is not built; the editor runs without a callbook" >&2
fi

cd "$board"
status=0
"$varnel" || status=$?

stop_callbook
exit "$status"
