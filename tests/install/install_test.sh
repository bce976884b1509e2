#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a sysop would, and checks
# what lands there: the three programs start from the prefix (and leave the
# terminal's settings as they found them), the manual pages render without
# warnings, and the callbook's user unit names the installed program and
# starts and stops it cleanly. The checks of the programs and pages are
# shared with the Debian package's test (installed_checks.sh).
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
#
# Exits 77 (skipped) when a tool it needs is missing: tmux (the programs need
# a terminal), groff and man (the pages). Every check that fails is named;
# the exit status is 1 when any did.
set -u

cmake=$1
build=$2
source=$3
version=$4

for tool in tmux groff man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "install_test: $tool is not installed; skipped" >&2
    exit 77
  fi
done

tmp=$(mktemp -d)
prefix="$tmp/prefix"
# pass, fail, check_page, check_programs and the tmux panes they run in.
. "$(dirname "$0")/installed_checks.sh"
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  stop_panes
  rm -rf "$tmp"
}
trap cleanup EXIT
unset SAMAPI

# --- the install ------------------------------------------------------------
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install into $prefix"
  exit 1
fi
for f in bin/varnel bin/morvalin bin/callbookd bin/callbookd-update; do
  if [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ]; then pass "$f installed"; else fail "$f missing or not executable"; fi
done
pages="share/man/man1/varnel.1 share/man/man1/morvalin.1 share/man/man8/callbookd.8 share/man/man8/callbookd-update.8"
for f in $pages lib/systemd/user/callbookd.service lib/systemd/user/callbookd-update.service \
         lib/systemd/user/callbookd-update.timer; do
  if [ -f "$prefix/$f" ]; then pass "$f installed"; else fail "$f missing"; fi
done

# --- callbookd --version and --help from the prefix ---------------------------
out=$("$prefix/bin/callbookd" --version 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ "$out" = "callbookd $version" ]; then
  pass "callbookd --version: $out"
else
  fail "callbookd --version gave status $status and \"$out\", not \"callbookd $version\""
fi
out=$("$prefix/bin/callbookd" --help 2>&1)
status=$?
case "$out" in
  "Usage: callbookd "*) [ "$status" -eq 0 ] && pass "callbookd --help" || fail "callbookd --help gave status $status" ;;
  *) fail "callbookd --help printed no usage: $out" ;;
esac

# --- the manual pages -----------------------------------------------------------
for page in $pages; do
  [ -f "$prefix/$page" ] && check_page "$prefix/$page"
done

# --- the user unit ----------------------------------------------------------------
unit="$prefix/lib/systemd/user/callbookd.service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit" 2>/dev/null)
expected="$prefix/bin/callbookd %h/.local/share/callbookd"
if [ "$exec_start" = "$expected" ]; then
  pass "unit starts $expected"
else
  fail "unit's ExecStart is \"$exec_start\", not \"$expected\""
fi
exec_reload=$(sed -n 's/^ExecReload=//p' "$unit" 2>/dev/null)
if [ "$exec_reload" = '+/bin/kill -HUP $MAINPID' ]; then
  pass "unit reloads with SIGHUP"
else
  fail "unit's ExecReload is \"$exec_reload\", not \"+/bin/kill -HUP \$MAINPID\""
fi
exec_reload=${exec_reload#+}  # "+": run outside the sandbox, as here
if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir -m 700 "$tmp/analyze-run"
  if out=$(MANPATH="$prefix/share/man" XDG_RUNTIME_DIR="$tmp/analyze-run" \
           systemd-analyze --user verify "$unit" 2>&1); then
    pass "systemd-analyze --user verify"
  else
    fail "systemd-analyze --user verify: $out"
  fi
fi

# The update units: the service names the installed program, both verify.
update_unit="$prefix/lib/systemd/user/callbookd-update.service"
exec_start_update=$(sed -n 's/^ExecStart=//p' "$update_unit" 2>/dev/null)
if [ "$exec_start_update" = "$prefix/bin/callbookd-update --reload %h/.local/share/callbookd" ]; then
  pass "callbookd-update.service starts $prefix/bin/callbookd-update"
else
  fail "callbookd-update.service's ExecStart is \"$exec_start_update\""
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  if out=$(cd "$prefix/lib/systemd/user" && MANPATH="$prefix/share/man" XDG_RUNTIME_DIR="$tmp/analyze-run" \
           systemd-analyze --user verify callbookd-update.service callbookd-update.timer 2>&1); then
    pass "systemd-analyze --user verify callbookd-update.service callbookd-update.timer"
  else
    fail "systemd-analyze --user verify of the update units: $out"
  fi
fi
out=$("$prefix/bin/callbookd-update" --version 2>&1)
if [ "$out" = "callbookd-update $version" ]; then pass "callbookd-update --version: $out"; else fail "callbookd-update --version: $out"; fi

# The unit's command line as the user's manager runs it: %h is the home
# directory, XDG_RUNTIME_DIR the user's runtime directory. Reloading runs
# ExecReload= with $MAINPID; stopping sends SIGTERM, and the service must
# remove its socket and exit with status 0.
home="$tmp/home"
run="$tmp/run"
mkdir -p "$home/.local/share/callbookd"
mkdir -m 700 "$run"
{
  printf 'EN|1000001|||N0CALL|L|L00000001|DOE, JOHN Q|JOHN|Q|DOE|||||1 MAIN ST|SPRINGFIELD|IL|627011234||||0000000001|I||||||\r\n'
  printf 'EN|1000002|||W1AW|L|L00000002|EXAMPLE CLUB||||||||2 MAIN ST|NEWINGTON|CT|06111||||0000000002|B||||||\r\n'
} >"$home/.local/share/callbookd/EN.dat"
if [ -n "$exec_start" ]; then
  command_line=${exec_start//%h/$home}
  # shellcheck disable=SC2086  # the unit's command line, split on blanks as systemd does
  HOME="$home" XDG_RUNTIME_DIR="$run" $command_line 2>"$tmp/service.err" &
  service_pid=$!
  socket="$run/int2f/99.sock"
  for _ in $(seq 300); do
    [ -S "$socket" ] && grep -q "loaded" "$tmp/service.err" && break
    sleep 0.1
  done
  if [ -S "$socket" ] && grep -q "callbookd: 2 call signs answered from $home/.local/share/callbookd/EN.dat" "$tmp/service.err"; then
    pass "service started from the unit's command line: $(head -1 "$tmp/service.err")"
  else
    fail "service from the unit's command line did not come up: $(cat "$tmp/service.err")"
  fi
  printf 'EN|1000003|||K1NEW|L|L00000003|NEW, ANN|ANN||NEW|||||3 MAIN ST|DOVER|DE|19901||||0000000003|I||||||\r\n' \
    >>"$home/.local/share/callbookd/EN.dat"
  reload_line=${exec_reload//\$MAINPID/$service_pid}
  # shellcheck disable=SC2086  # the unit's command line, split on blanks as systemd does
  $reload_line
  for _ in $(seq 300); do
    grep -q "reloaded" "$tmp/service.err" && break
    sleep 0.1
  done
  if grep -q "callbookd: reloaded: 3 call signs answered from $home/.local/share/callbookd/EN.dat" "$tmp/service.err"; then
    pass "the unit's reload reads the files again: $(grep reloaded "$tmp/service.err")"
  else
    fail "the unit's reload: $(cat "$tmp/service.err")"
  fi
  kill -TERM "$service_pid"
  wait "$service_pid"
  status=$?
  service_pid=
  if [ "$status" -eq 0 ] && [ ! -e "$socket" ]; then
    pass "SIGTERM stops the service with status 0 and removes its socket"
  else
    fail "after SIGTERM: status $status, socket $( [ -e "$socket" ] && echo left behind || echo removed)"
  fi
fi

# --- the programs on a terminal ------------------------------------------------------
check_programs "$prefix/bin" "$source/demo"
man_dir="$prefix/share/man" check_upkeep "$prefix/lib/systemd/user" "$prefix/bin" "$source/demo"

if [ "$failed" -ne 0 ]; then
  echo "install_test: some checks failed" >&2
  exit 1
fi
echo "install_test: all checks passed"
exit 0
