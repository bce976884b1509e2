#!/usr/bin/env bash
# The systemd user units as installed, the way a sysop meets them.
#
#   units_test.sh exposure CMAKE BUILD_DIR
#       each unit's sandbox as `systemd-analyze --user security` rates it:
#       callbookd.service at most 1.0, callbookd-update.service and
#       varnel-upkeep@.service at most 2.0.
#   units_test.sh manager CMAKE BUILD_DIR SOURCE_DIR USER
#       under a real systemd user manager of USER's (a manager of the test's
#       own: testing/systemd_user_manager.sh), through systemctl --user:
#        - callbookd.service is active once its table is loaded, answers a
#          lookup (varnel --fill), reloads and stops (STOPPING=1, status 0);
#        - varnel-upkeep@ for a board whose path holds a "-" and a blank,
#          with an age limit in its settings file, runs its timer's service
#          once, which sorts the board and purges it by that limit;
#        - callbookd-update.service fetches a new archive from a local
#          server (testing/archive_server.py) and reloads callbookd.service.
#       What each did is read back from the journal.
#
# Exits 77 (skipped, with the reason) when systemd-analyze is missing, or
# where no systemd manager can start at all; 1 when a check fails.
set -u

mode=$1
cmake=$2
build=$3

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
pass() { echo "ok: $*"; }

tmp=$(mktemp -d)
chmod 755 "$tmp"
cleanup_steps=()
cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step"; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# The build installed as for /usr/local, into a scratch tree.
install_units() {
  if ! DESTDIR="$tmp/dest" "$cmake" --install "$build" --prefix /usr/local >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
  fi
  units="$tmp/dest/usr/local/lib/systemd/user"
}

# --- the sandboxes' ratings ----------------------------------------------------------
# exposure UNIT LIMIT: the unit's rating, at most LIMIT.
exposure() {
  local unit=$1 limit=$2 rating
  rating=$(cd "$units" && XDG_RUNTIME_DIR="$tmp/analyze-run" systemd-analyze --user security --offline=true \
           "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [ -n "$rating" ] && awk -v r="$rating" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
    pass "$unit: exposure $rating (at most $limit)"
  else
    fail "$unit: exposure \"$rating\", above $limit"
  fi
}

if [ "$mode" = exposure ]; then
  command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed; skipped"; exit 77; }
  install_units
  mkdir -m 700 "$tmp/analyze-run"
  # The upkeep's instance is a board whose path holds a "-".
  cp "$units/varnel-upkeep@.service" "$units/varnel-upkeep@srv-bbs-my\\x2dboard.service"
  exposure callbookd.service 1.0
  exposure callbookd-update.service 2.0
  exposure 'varnel-upkeep@srv-bbs-my\x2dboard.service' 2.0
  exit $failed
fi

# --- under a manager -----------------------------------------------------------------
source=$4
um_user=$5
um_dir="$tmp/manager"
um_tree="$tmp/dest/usr/local"
# shellcheck source=../../testing/systemd_user_manager.sh
. "$source/testing/systemd_user_manager.sh"
if reason=$(um_cannot_start); then
  echo "no systemd user manager can start here: $reason; skipped"
  exit 77
fi
install_units
mkdir -p "$um_dir"
cleanup_steps+=(um_stop)
um_start || exit 1
pass "a systemd user manager of $um_user's runs"
home=$um_home          # the home, from here
inside=$um_home_inside # the same, as the units see it
owner="$um_uid:$um_gid"

# Waits (generously) until `systemctl --user show -p PROPERTY --value UNIT`
# is VALUE.
wait_property() {
  local unit=$1 property=$2 value=$3 _
  for _ in $(seq 1200); do
    [ "$(um_systemctl show -p "$property" --value "$unit")" = "$value" ] && return 0
    sleep 0.1
  done
  return 1
}

# --- callbookd.service -----------------------------------------------------------------
data="$home/.local/share/callbookd"
mkdir -p "$data"
cp -p "$source/demo/callbook/l_amat.zip" "$data/"
chown -R "$owner" "$home/.local"
# Type=notify: `start` returns once the service has said READY=1, its
# table loaded.
if um_systemctl start callbookd.service && [ "$(um_systemctl is-active callbookd.service)" = active ] &&
   um_wait_journal callbookd.service "call signs answered from $inside/.local/share/callbookd/l_amat.zip.*; identifier 99h on "; then
  pass "callbookd.service is active after loading: $(um_journal callbookd.service | grep -m1 'call signs answered')"
else
  fail "callbookd.service did not become active: $(um_systemctl status callbookd.service; um_journal callbookd.service)"
fi

# A lookup: the check pass fills blank fields of the demo board from it.
lookup_board="$tmp/lookup-board"
mkdir -p "$lookup_board"
cp -Rp "$source/demo/PARMS.ZQ" "$source/demo/Wp" "$lookup_board/"
chown -R "$owner" "$lookup_board"
if out=$(um_as_user env -u SAMAPI "$um_tree/bin/varnel" -C "$lookup_board" --check --fill 2>&1) &&
   grep -q "^filled .* from the callbook" <<<"$out"; then
  pass "varnel --fill looks records up in callbookd.service: $(grep -m1 '^filled .* from the callbook' <<<"$out")"
else
  fail "no lookup answered by callbookd.service: $out"
fi

if um_systemctl reload callbookd.service && um_wait_journal callbookd.service "callbookd: reloaded: "; then
  pass "systemctl --user reload callbookd: $(um_journal callbookd.service | grep -m1 'reloaded: ')"
else
  fail "the reload: $(um_journal callbookd.service)"
fi

# --- callbookd-update.service ------------------------------------------------------------
# The licence database's site, publishing the complete archive the service
# has and a daily one after it; the unit is pointed at it by a drop-in, as
# `systemctl --user edit` makes one.
site="$tmp/site"
mkdir -p "$site/complete" "$site/daily"
cp -p "$source/demo/callbook/l_amat.zip" "$site/complete/"
published=$(date -u -r "$site/complete/l_amat.zip" '+%Y-%m-%d %H:%M:%S UTC')
for day in sun mon tue wed thu fri sat; do
  cp "$source/demo/callbook/l_am_mon.zip" "$site/daily/l_am_$day.zip"
  touch -d "$published - 2 days" "$site/daily/l_am_$day.zip"
done
touch -d "$published + 1 day" "$site/daily/l_am_mon.zip"
python3 "$source/testing/archive_server.py" "$site" "$tmp/port" "$tmp/site.log" "$tmp/faults" 2>"$tmp/site.err" &
server_pid=$!
cleanup_steps+=('kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null')
for _ in $(seq 600); do [ -s "$tmp/port" ] && break; sleep 0.1; done
dropin="$home/.config/systemd/user/callbookd-update.service.d"
mkdir -p "$dropin"
printf '[Service]\nExecStart=\nExecStart=%s --base http://127.0.0.1:%s --reload %%h/.local/share/callbookd\n' \
  "/usr/local/bin/callbookd-update" "$(cat "$tmp/port")" >"$dropin/site.conf"
chown -R "$owner" "$home/.config"
um_systemctl daemon-reload
if um_systemctl start callbookd-update.service &&
   [ "$(um_systemctl show -p Result --value callbookd-update.service)" = success ] && [ -f "$data/l_am_mon.zip" ] &&
   um_wait_journal callbookd.service "reloaded: .*l_am_mon.zip"; then
  pass "callbookd-update.service fetched l_am_mon.zip and reloaded callbookd.service: $(um_journal callbookd-update.service | grep -m1 'reload')"
else
  fail "callbookd-update.service: $(um_journal callbookd-update.service; um_journal callbookd.service; cat "$tmp/site.log")"
fi

# STOPPING=1, then status 0: a clean stop.
if um_systemctl stop callbookd.service && um_wait_journal callbookd.service "callbookd: stopped as asked" &&
   [ "$(um_systemctl show -p Result --value callbookd.service)" = success ] &&
   [ "$(um_systemctl show -p ExecMainStatus --value callbookd.service)" = 0 ] &&
   [ ! -e "$um_runtime/int2f/99.sock" ]; then
  pass "systemctl --user stop callbookd: stopped as asked, status 0, socket removed"
else
  fail "the stop: $(um_systemctl status callbookd.service; um_journal callbookd.service)"
fi

# --- varnel-upkeep@ ------------------------------------------------------------------------
# The demo board at a path with a "-" and a blank, its settings file named
# by the escaped path (which holds "\x2d" and "\x20"), an age limit that
# takes the records last on before 1 January 1992.
board="$home/my board-1"
mkdir -p "$board"
cp -Rp "$source/demo/PARMS.ZQ" "$source/demo/Wp" "$board/"
chown -R "$owner" "$board"
instance=$(systemd-escape --path "$inside/my board-1")
days=$(( ($(date -u +%s) - $(date -u -d 1992-01-01 +%s)) / 86400 ))
mkdir -p "$home/.config/varnel-upkeep"
printf '# %s\nPURGE_OLDER_THAN_DAYS=%s\n' "$board" "$days" >"$home/.config/varnel-upkeep/$instance.conf"
chown -R "$owner" "$home/.config"
before=$(cat "$board"/Wp/*.WP | grep -c '^C~')
timer="varnel-upkeep@$instance.timer"
service="varnel-upkeep@$instance.service"
triggers=
# (A name holding a "\" is shown quoted, the "\" doubled.)
um_systemctl start "$timer" && triggers=$(um_systemctl show -p Triggers --value "$timer" | sed 's/^"//; s/"$//; s/\\\\/\\/g')
if [ "$triggers" = "$service" ] && [ "$(um_systemctl is-active "$timer")" = active ]; then
  pass "$timer is active and starts $service"
else
  fail "$timer starts \"$triggers\": $(um_systemctl status "$timer")"
fi
# The timer's service, once (its time is 03:00); its summary is its last
# line.
um_systemctl start "$service"
um_wait_journal "$service" '^summary: '
log=$(um_journal "$service")
old=$(grep -c '^purged ' <<<"$log")
young=$(grep '^purged ' <<<"$log" | grep -c ': last on 9[2-9]')
if [ "$(um_systemctl show -p Result --value "$service")" = success ] && grep -q '^Checked and sorted' <<<"$log" &&
   [ "$old" -gt 0 ] && [ "$young" -eq 0 ] && grep -q '^summary: ' <<<"$log" && [ -s "$board/VARNEL.REJ" ]; then
  pass "$service sorted the board and purged $old of its $before records by PURGE_OLDER_THAN_DAYS=$days"
else
  fail "$service: result $(um_systemctl show -p Result --value "$service"), $old purged ($young of 1992): $log"
fi
if [ "$(stat -c %u "$board/VARNEL.REJ" 2>/dev/null)" = "$um_uid" ]; then
  pass "the upkeep's files belong to $um_user"
else
  fail "VARNEL.REJ: $(ls -l "$board/VARNEL.REJ" 2>&1)"
fi

# The upkeep writes the board's directory alone: a board whose PARMS.ZQ
# names White Pages files outside it fails its run (no override binds them
# in), and those files stay as they were.
other="$home/other-board"
mkdir -p "$other"
cp -Rp "$source/demo/Wp" "$home/outside-wp"
sed "s|^;ZQWPAG_DIR=.*|;ZQWPAG_DIR=$inside/outside-wp/|" "$source/demo/PARMS.ZQ" >"$other/PARMS.ZQ"
chown -R "$owner" "$other" "$home/outside-wp"
outside_before=$(cd "$home/outside-wp" && cat ./*)
other_service="varnel-upkeep@$(systemd-escape --path "$inside/other-board").service"
um_systemctl start "$other_service" 2>/dev/null
if [ "$(um_systemctl show -p Result --value "$other_service")" = exit-code ] &&
   [ "$(cd "$home/outside-wp" && cat ./*)" = "$outside_before" ]; then
  pass "$other_service may not write White Pages files outside its board: it failed, they are as they were"
else
  fail "$other_service: result $(um_systemctl show -p Result --value "$other_service"): $(um_journal "$other_service")"
fi

if [ "$failed" -ne 0 ]; then
  echo "units_test: some checks failed" >&2
  exit 1
fi
echo "units_test: all checks passed"
exit 0
