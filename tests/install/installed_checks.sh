# Checks of installed programs, shared by the install tests: install_test.sh
# (the build installed into a prefix) and deb_test.sh (the Debian package
# unpacked into a scratch root). Sourced by bash; the caller sets
#
#   tmp     a scratch directory of its own, which it removes at the end
#
# and calls stop_panes when it ends. Every check reports through pass or
# fail; fail sets failed=1, which the caller turns into its exit status.

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
pass() { echo "ok: $*"; }

# --- manual pages ---------------------------------------------------------------
# check_page FILE: the page (as written, or compressed as Debian ships it)
# renders without a warning from groff or man, under its title (VARNEL(1))
# and with the sections every page has.
check_page() {
  local file=$1 name title warnings rendered status
  name=$(basename "$file" .gz)
  title=$(echo "${name%.*}" | tr a-z A-Z)"(${name##*.})"
  warnings=$(zcat -f "$file" | groff -man -ww -z 2>&1)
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
}

# --- the programs on a terminal ---------------------------------------------------
# Each runs in a tmux pane of 80x25 without arguments (the screens); the pane stays after the program ends so its last screen can be read. The
# program's exit status is written to a file, and the terminal's settings
# (stty -g) before and after it, so that a test sees them restored.
tmux_conf="$tmp/tmux.conf"
tmux_sock="$tmp/tmux.sock"
printf 'set -g remain-on-exit on\nset -g status off\n' >"$tmux_conf"
session=0
stop_panes() { tmux -S "$tmux_sock" kill-server 2>/dev/null; }
start_program() {  # DIR COMMAND...: starts it in a new pane; sets $pane, $status_file
  local dir=$1 command
  shift
  session=$((session + 1))
  pane="run$session"
  status_file="$tmp/status.$session"
  stty_before="$tmp/stty-before.$session"
  stty_after="$tmp/stty-after.$session"
  command="stty -g >$(printf '%q' "$stty_before"); $(printf '%q ' "$@")"
  command="$command; echo \$? >$(printf '%q' "$status_file"); stty -g >$(printf '%q' "$stty_after")"
  tmux -S "$tmux_sock" -f "$tmux_conf" new-session -d -s "$pane" -x 80 -y 25 -c "$dir" "$command"
}
# With the history: tmux scrolls a dead pane up one line for its notice.
screen_of() { tmux -S "$tmux_sock" capture-pane -p -S - -t "$pane" 2>/dev/null; }
wait_for_text() {  # TEXT: true once the pane shows it (30 s at most)
  for _ in $(seq 300); do
    screen_of | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
wait_for_status() {  # EXPECTED WHAT: the exit status, and the terminal as it was
  for _ in $(seq 300); do
    [ -s "$status_file" ] && [ -s "$stty_after" ] && break
    sleep 0.1
  done
  local got
  got=$(cat "$status_file" 2>/dev/null)
  if [ "$got" = "$1" ]; then pass "$2 (exit status $got)"; else fail "$2: exit status \"$got\", not $1"; fi
  if [ -s "$stty_after" ] && cmp -s "$stty_before" "$stty_after"; then
    pass "$2: terminal settings restored"
  else
    fail "$2: terminal settings not restored (before: $(cat "$stty_before" 2>/dev/null), after: $(cat "$stty_after" 2>/dev/null))"
  fi
}
keys() { tmux -S "$tmux_sock" send-keys -t "$pane" "$@"; }

# check_programs BIN_DIR DEMO_DIR: varnel and morvalin from BIN_DIR, each
# once where there is no PARMS.ZQ and once on a copy of the demo board
# DEMO_DIR: the editor's main menu and Q, a whole sort to its summary.
check_programs() {
  local bin=$1 demo=$2
  local empty="$tmp/no-board" board="$tmp/board"
  mkdir -p "$empty"
  rm -rf "$board"
  mkdir "$board"
  cp -Rp "$demo/." "$board/"

  # varnel where there is no PARMS.ZQ: the error report, status 1.
  start_program "$empty" "$bin/varnel"
  if wait_for_text "Cant find PARMS.ZQ"; then pass "varnel without PARMS.ZQ reports it"; else fail "varnel without PARMS.ZQ: $(screen_of)"; fi
  wait_for_status 1 "varnel ends after the report"

  # varnel on a board: the main menu, then Q.
  start_program "$board" "$bin/varnel"
  if wait_for_text "Main menu selections"; then
    pass "varnel on the demo board shows the main menu"
  else
    fail "varnel on the demo board: $(screen_of)"
  fi
  keys q
  wait_for_status 0 "varnel ends on Q"

  # morvalin where there is no PARMS.ZQ: first screen, C, the report, status 1.
  start_program "$empty" "$bin/morvalin"
  if wait_for_text "You may interrupt the program at any time <Q>uit now <C>ontinue"; then
    pass "morvalin shows its first screen"
    keys c
    if wait_for_text "Cant find PARMS.ZQ"; then pass "morvalin without PARMS.ZQ reports it"; else fail "morvalin without PARMS.ZQ: $(screen_of)"; fi
  else
    fail "morvalin's first screen: $(screen_of)"
  fi
  wait_for_status 1 "morvalin ends after the report"

  # morvalin on the board: a whole run to the summary.
  start_program "$board" "$bin/morvalin"
  if wait_for_text "<C>ontinue"; then
    keys c
    if wait_for_text "Checked and sorted"; then pass "morvalin sorts the demo board"; else fail "morvalin on the demo board: $(screen_of)"; fi
  else
    fail "morvalin's first screen on the demo board: $(screen_of)"
  fi
  wait_for_status 0 "morvalin ends after the summary"
}

# --- the nightly upkeep's units ---------------------------------------------------
# check_upkeep UNIT_DIR BIN_DIR DEMO_DIR: the service and timer in UNIT_DIR
# (naming the programs in BIN_DIR) pass systemd-analyze --user verify for a
# board's instance, and the service's command lines, run as the user's
# manager runs them (%f the board's directory, %E/varnel-upkeep/%i.conf its
# settings file, holding PURGE_OLDER_THAN_DAYS or not there), sort and check a
# copy of the demo board DEMO_DIR; with an age limit set they purge it; with
# an inbox and an outbox set they merge the inbox's messages (moved aside
# after) and write the day's updates to the outbox; on a board without
# PARMS.ZQ the first program fails, which fails the unit.
check_upkeep() {
  local units=$1 bin=$2 demo=$3
  local service="$units/varnel-upkeep@.service" timer="$units/varnel-upkeep@.timer"
  local board="$tmp/upkeep board" instance out status line
  for f in "$service" "$timer"; do
    if [ -f "$f" ]; then pass "$(basename "$f") installed"; else fail "$(basename "$f") missing"; fi
  done
  if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "check_upkeep: systemd-analyze is not installed (tools/install-deps.sh installs it); units not verified" >&2
    return
  fi
  rm -rf "$board" "$tmp/upkeep-units" "$tmp/upkeep-config"
  mkdir -p "$board" "$tmp/upkeep-units" "$tmp/upkeep-config/varnel-upkeep"
  mkdir -p -m 700 "$tmp/upkeep-run"
  cp -Rp "$demo/." "$board/"
  instance=$(systemd-escape --path "$board")
  cp "$service" "$tmp/upkeep-units/varnel-upkeep@$instance.service"
  cp "$timer" "$tmp/upkeep-units/varnel-upkeep@$instance.timer"
  if out=$(MANPATH="$man_dir" XDG_RUNTIME_DIR="$tmp/upkeep-run" systemd-analyze --user verify \
           "$tmp/upkeep-units/varnel-upkeep@$instance.service" "$tmp/upkeep-units/varnel-upkeep@$instance.timer" 2>&1); then
    pass "systemd-analyze --user verify varnel-upkeep@$instance.service and .timer"
  else
    fail "systemd-analyze --user verify of the upkeep units: $out"
  fi
  if grep -q '^Persistent=true' "$timer" && grep -q '^RandomizedDelaySec=' "$timer" && grep -q '^OnCalendar=' "$timer"; then
    pass "the timer runs nightly, persistent, with a randomised delay"
  else
    fail "the timer's schedule: $(grep -E '^(OnCalendar|Persistent|RandomizedDelaySec)=' "$timer")"
  fi
  # upkeep_run DAYS LOG [MORE]: every ExecStart= line in order, as a oneshot
  # service runs them (the first to fail ends the run), with the settings
  # file holding the age limit and the lines MORE; the status of the last run.
  upkeep_run() {
    local days=$1 log=$2 more=${3:-} word status=0 settings="$tmp/upkeep-config/varnel-upkeep/$instance.conf"
    local -a args
    : >"$log"
    rm -f "$settings"
    [ -z "$days" ] || printf 'PURGE_OLDER_THAN_DAYS=%s\n' "$days" >"$settings"
    [ -z "$more" ] || printf '%s\n' "$more" >>"$settings"
    while IFS= read -r line; do
      args=()
      for word in $line; do
        case "$word" in
          %f) args+=("$board") ;;
          '%E/varnel-upkeep/%i.conf') args+=("$settings") ;;
          *) args+=("$word") ;;
        esac
      done
      "${args[@]}" </dev/null >>"$log" 2>&1
      status=$?
      [ "$status" -eq 0 ] || break
    done < <(sed -n 's/^ExecStart=//p' "$service")
    return "$status"
  }
  if upkeep_run "" "$tmp/upkeep.log" && grep -q "^Checked and sorted" "$tmp/upkeep.log" &&
     grep -q "^summary: records: " "$tmp/upkeep.log" && [ -s "$board/VARNEL.REJ" ] && ! grep -q "^purged " "$tmp/upkeep.log"; then
    pass "the service's command lines sort and check the demo board: $(tr '\n' '|' <"$tmp/upkeep.log" | cut -c1-160)"
  else
    fail "the service's command lines on the demo board: $(cat "$tmp/upkeep.log")"
  fi
  # An age limit of one day: every record of the demo (seen in 1991 and 1992) goes.
  if upkeep_run 1 "$tmp/upkeep.log" && grep -q "^purged " "$tmp/upkeep.log" &&
     grep -q "^summary: records: .* 0 passed;" "$tmp/upkeep.log"; then
    pass "with PURGE_OLDER_THAN_DAYS=1 the service purges the old records"
  else
    fail "the service with an age limit: $(cat "$tmp/upkeep.log")"
  fi
  # The exchange: a partner's message in the inbox is merged before the
  # sort and moved aside; the first announcement takes the snapshot, the
  # next one writes what changed since into a new file of the outbox.
  mkdir -p "$board/inbox" "$board/outbox"
  printf 'From: K9BBS\rOn 261230 K9XYZ/U @ K9BBS.#WI.USA.NA zip 53703 Ann Madison, WI\r' >"$board/inbox/msg1"
  local exchange="WP_INBOX=inbox
WP_OUTBOX=outbox"
  if upkeep_run "" "$tmp/upkeep.log" "$exchange" && grep -q "^C~K9XYZ Q~K9BBS.#WI.USA.NA O~261230 N~Ann Z~53703 L~Madison, WI" "$board/Wp/9Z.WP" &&
     [ -f "$board/inbox/merged/msg1" ] && [ ! -e "$board/inbox/msg1" ] && [ -z "$(ls "$board/outbox")" ]; then
    pass "the service merges the inbox's message and moves it aside; the first announcement takes the snapshot"
  else
    fail "the service's merge of the inbox: $(cat "$tmp/upkeep.log"; ls -R "$board/inbox" "$board/outbox")"
  fi
  printf 'C~K9ABZ Q~N0HUB.#NOCAL.CA.USA.NA O~261231 N~BEN \r\n' >>"$board/Wp/9Z.WP"
  if upkeep_run "" "$tmp/upkeep.log" "$exchange" && [ "$(cat "$board"/outbox/WP*.TXT)" = "On 261231 K9ABZ/U @ N0HUB.#NOCAL.CA.USA.NA zip ? BEN ?" ]; then
    pass "the next run announces what changed since into a new file of the outbox"
  else
    fail "the service's announcement: $(cat "$tmp/upkeep.log"; ls "$board/outbox"; cat "$board"/outbox/* 2>/dev/null)"
  fi
  rm -f "$board/PARMS.ZQ"
  upkeep_run "" "$tmp/upkeep.log"
  status=$?
  if [ "$status" -eq 1 ] && grep -q "Cant find PARMS.ZQ" "$tmp/upkeep.log"; then
    pass "a board without PARMS.ZQ fails the service (status 1)"
  else
    fail "the service on a board without PARMS.ZQ: status $status, $(cat "$tmp/upkeep.log")"
  fi
}
