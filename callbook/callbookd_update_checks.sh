#!/bin/bash
# Static checks of callbookd-update's units, run by ctest:
#
#   callbookd_update_checks.sh units SOURCE_DIR BUILD_DIR
#       callbookd-update.service and .timer, configured for this build, pass
#       `systemd-analyze --user verify` (with the manual pages they name),
#       and the service's sandbox is rated by `systemd-analyze --user
#       security` at no more than 2.0 (OK).
#
# Exits 77 (skipped) when systemd-analyze is missing.
set -u

case $1 in
  units)
    command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed; skipped"; exit 77; }
    source=$2 build=$3
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir -m 700 "$tmp/run"
    mkdir -p "$tmp/man/man8" "$tmp/units"
    cp "$build/man/callbookd.8" "$build/man/callbookd-update.8" "$tmp/man/man8/"
    sed "s|@CMAKE_INSTALL_FULL_BINDIR@|$build/bin|g" "$source/callbook/callbookd-update.service.in" \
      >"$tmp/units/callbookd-update.service"
    cp "$source/callbook/callbookd-update.timer" "$tmp/units/"
    cd "$tmp/units" || exit 1
    if ! out=$(MANPATH="$tmp/man" XDG_RUNTIME_DIR="$tmp/run" \
               systemd-analyze --user verify callbookd-update.service callbookd-update.timer 2>&1); then
      echo "$out"
      echo "FAIL: systemd-analyze --user verify" >&2
      exit 1
    fi
    echo "ok: systemd-analyze --user verify callbookd-update.service callbookd-update.timer"
    rating=$(XDG_RUNTIME_DIR="$tmp/run" systemd-analyze --user security --offline=true \
             callbookd-update.service 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    if [ -z "$rating" ]; then
      echo "FAIL: systemd-analyze --user security gave no rating" >&2
      exit 1
    fi
    echo "systemd-analyze --user security callbookd-update.service: $rating"
    awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || { echo "FAIL: exposure $rating is above 2.0" >&2; exit 1; }
    ;;
  *) echo "usage: callbookd_update_checks.sh units SOURCE_DIR BUILD_DIR" >&2; exit 2 ;;
esac
