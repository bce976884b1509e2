#!/bin/sh
# morvalin in a real terminal (tmux, 80x25) on a generated full-size
# MASTER/LARGE set: the White Pages files and WPDUPE.DAT it leaves must be
# those of a pipeline of standard tools doing the same job file by file
# (LC_ALL=C sort, then a duplicate filter on the key up to "Q~").
#   morvalin_e2e.sh MORVALIN GEN_WP_SET
set -eu
MORVALIN=$1
GEN=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvalin-e2e-XXXXXX")
SOCK="morvalin-e2e-$$"
cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
fail() {
  echo "FAIL: $*" >&2
  tmux -L "$SOCK" capture-pane -p -t e2e 2>/dev/null >&2 || true
  exit 1
}

mkdir -p "$WORK/board/WP" "$WORK/ref"
"$GEN" "$WORK/board/WP"
printf ';ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\n' > "$WORK/board/PARMS.ZQ"
cp -r "$WORK/board/WP" "$WORK/ref/WP"

# Waits up to $2 tenths of a second for the screen to show the text $1.
wait_for() {
  i=0
  while [ "$i" -lt "$2" ]; do
    if tmux -L "$SOCK" capture-pane -p -t e2e | grep -q -- "$1"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  fail "the screen never showed: $1"
}

tmux -L "$SOCK" -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$WORK/board" \
  "'$MORVALIN'; echo \$? > '$WORK/status'; sleep 60"
wait_for "<Q>uit now <C>ontinue" 100
tmux -L "$SOCK" send-keys -t e2e C
i=0
while [ ! -s "$WORK/status" ]; do
  [ "$i" -lt 600 ] || fail "morvalin did not end"
  sleep 0.1
  i=$((i + 1))
done
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
SCREEN=$(tmux -L "$SOCK" capture-pane -p -t e2e)
echo "$SCREEN" | grep -q "^                   Checked and sorted  [0-9]*  files" || fail "no summary"
echo "$SCREEN" | grep -q "Found and deleted  [0-9]* duplicates" || fail "no duplicate count"
echo "$SCREEN" | grep -q "Which will be found in the default directory as WPDUPE.DAT" || fail "no WPDUPE line"
[ ! -e "$WORK/board/ERROR.LOG" ] || fail "ERROR.LOG written"

# The reference, in visiting order: letters A..Z, groups 0..9.
for L in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
  for G in 0 1 2 3 4 5 6 7 8 9; do
    F="$WORK/ref/WP/$G$L.WP"
    [ -f "$F" ] || continue
    LC_ALL=C sort "$F" | LC_ALL=C awk -v out="$F.new" -v dupe="$WORK/ref/WPDUPE.DAT" '
      BEGIN { printf "" > out }
      { sub(/\r$/, "") }
      {
        i = index($0, "Q~")
        if (i == 0) next
        k = substr($0, 1, i)
        if (k == prev) printf "%s\r\n", $0 >> dupe
        else printf "%s\r\n", $0 > out
        prev = k
      }'
    mv "$F.new" "$F"
  done
done

diff -r "$WORK/board/WP" "$WORK/ref/WP" >/dev/null || fail "White Pages files differ from the reference"
cmp -s "$WORK/board/WPDUPE.DAT" "$WORK/ref/WPDUPE.DAT" || fail "WPDUPE.DAT differs from the reference"
KEPT=$(echo "$SCREEN" | sed -n 's/^ *Checked and sorted  \([0-9]*\)  files.*/\1/p')
LINES=$(cat "$WORK/ref/WP"/*.WP | wc -l)
[ "$KEPT" = "$LINES" ] || fail "summary says $KEPT kept, the files hold $LINES lines"
echo "ok: $KEPT records kept, $(wc -l < "$WORK/ref/WPDUPE.DAT") duplicates, same as the reference"
