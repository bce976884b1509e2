#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a sysop would, and checks
# what lands there: the three programs start from the prefix, the manual
# pages render without warnings, and the callbook's user unit names the
# installed program and starts and stops it cleanly.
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

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
pass() { echo "ok: $*"; }

tmp=$(mktemp -d)
prefix="$tmp/prefix"
tmux_conf="$tmp/tmux.conf"
tmux_sock="$tmp/tmux.sock"
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  tmux -S "$tmux_sock" kill-server 2>/dev/null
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
for f in bin/varnel bin/morvalin bin/callbookd; do
  if [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ]; then pass "$f installed"; else fail "$f missing or not executable"; fi
done
pages="share/man/man1/varnel.1 share/man/man1/morvalin.1 share/man/man8/callbookd.8"
for f in $pages lib/systemd/user/callbookd.service; do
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
  "usage: callbookd "*) [ "$status" -eq 0 ] && pass "callbookd --help" || fail "callbookd --help gave status $status" ;;
  *) fail "callbookd --help printed no usage: $out" ;;
esac

# --- the manual pages -----------------------------------------------------------
for page in $pages; do
  file="$prefix/$page"
  [ -f "$file" ] || continue
  name=$(basename "$file")
  title=$(echo "${name%.*}" | tr a-z A-Z)"(${name##*.})"
  warnings=$(groff -man -ww -z "$file" 2>&1)
  if [ $? -eq 0 ] && [ -z "$warnings" ]; then
    pass "groff -man -ww -z $name"
  else
    fail "groff -man -ww -z $name: $warnings"
  fi
  rendered=$(MANWIDTH=80 man --warnings -l -P cat "$file" 2>"$tmp/man.err")
  status=$?
  if [ "$status" -eq 0 ] && [ ! -s "$tmp/man.err" ] && [[ "$rendered" == "$title"* ]] &&
     [[ "$rendered" == *$'\nNAME\n'* ]] && [[ "$rendered" == *$'\nEXIT STATUS\n'* ]]; then
    pass "man -l $name"
  else
    fail "man -l $name: status $status, $(cat "$tmp/man.err"), starts \"${rendered:0:40}\""
  fi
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
if [ "$exec_reload" = '/bin/kill -HUP $MAINPID' ]; then
  pass "unit reloads with SIGHUP"
else
  fail "unit's ExecReload is \"$exec_reload\", not \"/bin/kill -HUP \$MAINPID\""
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir -m 700 "$tmp/analyze-run"
  if out=$(MANPATH="$prefix/share/man" XDG_RUNTIME_DIR="$tmp/analyze-run" \
           systemd-analyze --user verify "$unit" 2>&1); then
    pass "systemd-analyze --user verify"
  else
    fail "systemd-analyze --user verify: $out"
  fi
fi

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
  for _ in $(seq 100); do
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
  for _ in $(seq 100); do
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
# Each runs in a tmux pane of 80x25 with arguments, which they must ignore;
# the pane stays after the program ends so its last screen can be read, and
# the program's exit status is written to a file.
printf 'set -g remain-on-exit on\nset -g status off\n' >"$tmux_conf"
session=0
start_program() {  # DIR COMMAND...: starts it in a new pane; sets $pane, $status_file
  local dir=$1
  shift
  session=$((session + 1))
  pane="run$session"
  status_file="$tmp/status.$session"
  local command
  command="$(printf '%q ' "$@" --help --version ignored-argument); echo \$? >$(printf '%q' "$status_file")"
  tmux -S "$tmux_sock" -f "$tmux_conf" new-session -d -s "$pane" -x 80 -y 25 -c "$dir" "$command"
}
# With the history: tmux scrolls a dead pane up one line for its notice.
screen_of() { tmux -S "$tmux_sock" capture-pane -p -S - -t "$pane" 2>/dev/null; }
wait_for_text() {  # TEXT: true once the pane shows it (10 s at most)
  for _ in $(seq 100); do
    screen_of | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
wait_for_status() {  # EXPECTED WHAT
  for _ in $(seq 100); do
    [ -s "$status_file" ] && break
    sleep 0.1
  done
  local got
  got=$(cat "$status_file" 2>/dev/null)
  if [ "$got" = "$1" ]; then pass "$2 (exit status $got)"; else fail "$2: exit status \"$got\", not $1"; fi
}
keys() { tmux -S "$tmux_sock" send-keys -t "$pane" "$@"; }

empty="$tmp/no-board"
mkdir "$empty"
board="$tmp/board"
mkdir "$board"
cp -Rp "$source/demo/." "$board/"

# varnel where there is no PARMS.ZQ: the error report, status 1.
start_program "$empty" "$prefix/bin/varnel"
if wait_for_text "Cant find PARMS.ZQ"; then pass "varnel without PARMS.ZQ reports it"; else fail "varnel without PARMS.ZQ: $(screen_of)"; fi
wait_for_status 1 "varnel ends after the report"

# varnel on a board: the main menu, then Q.
start_program "$board" "$prefix/bin/varnel"
if wait_for_text "Main menu selections"; then
  pass "varnel on the demo board shows the main menu"
  keys q
else
  fail "varnel on the demo board: $(screen_of)"
  keys q
fi
wait_for_status 0 "varnel ends on Q"

# morvalin where there is no PARMS.ZQ: first screen, C, the report, status 0.
start_program "$empty" "$prefix/bin/morvalin"
if wait_for_text "You may interrupt the program at any time <Q>uit now <C>ontinue"; then
  pass "morvalin shows its first screen"
  keys c
  if wait_for_text "Cant find PARMS.ZQ"; then pass "morvalin without PARMS.ZQ reports it"; else fail "morvalin without PARMS.ZQ: $(screen_of)"; fi
else
  fail "morvalin's first screen: $(screen_of)"
fi
wait_for_status 0 "morvalin ends after the report"

# morvalin on the board: a whole run to the summary.
start_program "$board" "$prefix/bin/morvalin"
if wait_for_text "<C>ontinue"; then
  keys c
  if wait_for_text "Checked and sorted"; then pass "morvalin sorts the demo board"; else fail "morvalin on the demo board: $(screen_of)"; fi
else
  fail "morvalin's first screen on the demo board: $(screen_of)"
fi
wait_for_status 0 "morvalin ends after the summary"

if [ "$failed" -ne 0 ]; then
  echo "install_test: some checks failed" >&2
  exit 1
fi
echo "install_test: all checks passed"
exit 0
