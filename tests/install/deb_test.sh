#!/usr/bin/env bash
# The Debian package as a sysop gets it: built by `dpkg-buildpackage -us -uc
# -b` in a clean clone of this repository's HEAD (committed work only), looked
# over by lintian, its file list checked against where Debian puts each file,
# then unpacked into a scratch root and run from there: the programs in tmux
# on a copy of the demo board, callbookd --version, the manual pages, the user
# unit.
#
#   tests/install/deb_test.sh [JOBS]      (`make deb-test`; run by .ci/run)
#
# It takes a full build of the package (about a minute), so it is not part of
# `make test`. It needs what `tools/install-deps.sh --deb` installs and fails
# when any of it is missing. Every check that fails is named; the exit status
# is 1 when any did.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-$(nproc)}

for tool in git dpkg-buildpackage dh lintian tmux groff man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "deb_test: $tool is not installed (tools/install-deps.sh --deb installs it)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
# pass, fail, check_page, check_programs and the tmux panes they run in.
. "$root/tests/install/installed_checks.sh"
cleanup() {
  stop_panes
  rm -rf "$tmp"
}
trap cleanup EXIT
unset SAMAPI

# --- a clean clone of HEAD -----------------------------------------------------
clone="$tmp/src/varnel"
if ! git clone -q --no-local "$root" "$clone" 2>"$tmp/clone.log"; then
  cat "$tmp/clone.log" >&2
  fail "git clone of $root"
  exit 1
fi

# --- Build-Depends against the one list of packages ---------------------------
# tools/install-deps.sh is the list a machine is set up from; debian/control
# names the same packages for Debian's builders. Every package of its build
# group is a Build-Depends (g++ and make come with build-essential), and every
# Build-Depends is in one of its groups (build, test for what the package
# build's tests need, deb for debhelper), so the package build can never
# need a package the one list lacks, nor miss one the build needs.
group() { sed -n "s/^$1=\"\(.*\)\"\$/\1/p" "$clone/tools/install-deps.sh"; }
build_group=$(group build)
other_groups="$(group test) $(group deb)"
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
                     on && /^[ \t]/ { print; next } { on = 0 }' "$clone/debian/control" |
                tr ',|' '\n\n' | sed 's/[(\[<].*//; s/^[[:space:]]*//; s/[[:space:]]*$//' | grep .)
if [ -z "$build_group" ] || [ -z "$(group deb)" ] || [ -z "$build_depends" ]; then
  fail "could not read the build and deb groups of tools/install-deps.sh or the Build-Depends of debian/control"
else
  missing=
  for p in $build_group; do
    case "$p" in g++|make) continue ;; esac
    echo "$build_depends" | grep -qxF "$p" || missing="$missing $p"
  done
  for p in $build_depends; do
    [ "$p" = debhelper-compat ] && p=debhelper
    echo " $build_group $other_groups " | grep -qF " $p " || missing="$missing $p"
  done
  if [ -z "$missing" ]; then
    pass "Build-Depends ($(echo $build_depends)) and tools/install-deps.sh name the same packages"
  else
    fail "in only one of Build-Depends and tools/install-deps.sh:$missing"
  fi
fi

# --- the build, in the clone ----------------------------------------------------
version=$(cd "$clone" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb="$tmp/src/varnel_${version}_${arch}.deb"
started=$SECONDS
if (cd "$clone" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$tmp/build.log" 2>&1 && [ -f "$deb" ]; then
  pass "dpkg-buildpackage -us -uc -b in a clean clone: $(basename "$deb") in $((SECONDS - started)) s"
else
  tail -n 60 "$tmp/build.log" >&2
  fail "dpkg-buildpackage -us -uc -b in a clean clone (no $(basename "$deb"))"
  exit 1
fi
# The package's own test run (dh_auto_test) is part of the build: say so.
summary=$(grep -E '^[0-9]+% tests passed' "$tmp/build.log" | tail -n 1)
if [ -n "$summary" ]; then pass "dh_auto_test: $summary"; else fail "dh_auto_test ran no tests"; fi

# What the build leaves in the tree is what .gitignore covers.
left=$(git -C "$clone" status --porcelain)
if [ -z "$left" ]; then
  pass "the build leaves nothing in the tree that git would pick up"
else
  fail "the build leaves files .gitignore does not cover: $left"
fi

# --- lintian ---------------------------------------------------------------------
# On the .changes: the package, its debug symbols and the .buildinfo. No error
# and no warning (an override whose context no longer matches is a warning,
# mismatched-override). The tags the overrides of debian/ answer are shown as
# O:, informational ones as I:; an override that no tag needs any more is
# reported (unused-override, informational) without failing the test: which
# pieces of the programs' texts lintian's spelling check sees follows the
# compiler's code generation.
lintian_out=$(lintian --display-info --pedantic --show-overrides "$tmp/src/varnel_${version}_${arch}.changes" 2>&1)
echo "$lintian_out" | sed 's/^/  lintian: /'
problems=$(echo "$lintian_out" | grep -E '^[EW]: ')
if [ -z "$problems" ]; then
  pass "lintian: no error, no warning"
else
  fail "lintian: $problems"
fi

# --- what the package holds ---------------------------------------------------------
# Every file, with its mode and owner, exactly: nothing missing, nothing else.
expected="-rwxr-xr-x root/root ./usr/bin/callbookd
-rwxr-xr-x root/root ./usr/bin/callbookd-update
-rwxr-xr-x root/root ./usr/bin/morvalin
-rwxr-xr-x root/root ./usr/bin/varnel
-rw-r--r-- root/root ./usr/lib/systemd/user/callbookd-update.service
-rw-r--r-- root/root ./usr/lib/systemd/user/callbookd-update.timer
-rw-r--r-- root/root ./usr/lib/systemd/user/callbookd.service
-rw-r--r-- root/root ./usr/lib/systemd/user/varnel-upkeep@.service
-rw-r--r-- root/root ./usr/lib/systemd/user/varnel-upkeep@.timer
-rw-r--r-- root/root ./usr/share/doc/varnel/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/varnel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/varnel/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/varnel
-rw-r--r-- root/root ./usr/share/man/man1/morvalin.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/varnel.1.gz
-rw-r--r-- root/root ./usr/share/man/man8/callbookd-update.8.gz
-rw-r--r-- root/root ./usr/share/man/man8/callbookd.8.gz"
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort)
expected=$(echo "$expected" | LC_ALL=C sort)
if [ "$listed" = "$expected" ]; then
  pass "dpkg-deb -c: every file where Debian puts it"
else
  fail "dpkg-deb -c: the files differ from what is expected:
$(diff <(echo "$expected") <(echo "$listed"))"
fi

# The control fields: the version of debian/changelog, and run-time
# dependencies computed from the programs (shared libraries: libcurl for
# callbookd-update among them) and by debhelper (the user unit's helper).
field() { dpkg-deb -f "$deb" "$1"; }
if [ "$(field Package)" = varnel ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ]; then
  pass "control: varnel $version $arch"
else
  fail "control: $(field Package) $(field Version) $(field Architecture), not varnel $version $arch"
fi
depends=$(field Depends)
if [[ "$depends" == *"libc6 (>= "* && "$depends" == *"libstdc++6 (>= "* && "$depends" != *'${'* &&
      "$depends" == *"libcurl4 (>= "* ]]; then
  pass "Depends computed: $depends"
else
  fail "Depends: \"$depends\""
fi

# --- unpacked into a scratch root, run from there -------------------------------------
unpacked="$tmp/root"
if dpkg-deb -x "$deb" "$unpacked"; then pass "dpkg-deb -x into a scratch root"; else fail "dpkg-deb -x"; fi

out=$("$unpacked/usr/bin/callbookd" --version 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ "$out" = "callbookd $version" ]; then
  pass "callbookd --version from the package: $out (debian/changelog says $version)"
else
  fail "callbookd --version gave status $status and \"$out\", not \"callbookd $version\""
fi

for page in man1/varnel.1.gz man1/morvalin.1.gz man8/callbookd.8.gz man8/callbookd-update.8.gz; do
  [ -f "$unpacked/usr/share/man/$page" ] && check_page "$unpacked/usr/share/man/$page"
done
if zcat "$unpacked/usr/share/man/man1/varnel.1.gz" | head -n 1 | grep -qF "\"varnel $version\""; then
  pass "varnel(1) names version $version"
else
  fail "varnel(1)'s title line does not name version $version: $(zcat "$unpacked/usr/share/man/man1/varnel.1.gz" | head -n 1)"
fi

# The unit names the program where the package puts it; its command line is
# the install test's business (tests/install/install_test.sh runs it).
unit="$unpacked/usr/lib/systemd/user/callbookd.service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit" 2>/dev/null)
if [[ "$exec_start" == "/usr/bin/callbookd "* ]]; then
  pass "unit starts /usr/bin/callbookd"
else
  fail "unit's ExecStart is \"$exec_start\", not /usr/bin/callbookd ..."
fi
# systemd-analyze checks the unit as the user's manager would load it; it
# looks for the program and the page named there, so the copy it checks names
# them where they were unpacked.
if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir -m 700 "$tmp/analyze-run" "$tmp/analyze-unit"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$unpacked/usr/bin/|" "$unit" >"$tmp/analyze-unit/callbookd.service"
  if out=$(MANPATH="$unpacked/usr/share/man" XDG_RUNTIME_DIR="$tmp/analyze-run" \
           systemd-analyze --user verify "$tmp/analyze-unit/callbookd.service" 2>&1); then
    pass "systemd-analyze --user verify"
  else
    fail "systemd-analyze --user verify: $out"
  fi
fi

# callbookd-update and its units, as the package puts them.
out=$("$unpacked/usr/bin/callbookd-update" --version 2>&1)
if [ "$out" = "callbookd-update $version" ]; then
  pass "callbookd-update --version from the package: $out"
else
  fail "callbookd-update --version gave \"$out\", not \"callbookd-update $version\""
fi
update_unit="$unpacked/usr/lib/systemd/user/callbookd-update.service"
if [ "$(sed -n 's/^ExecStart=//p' "$update_unit" 2>/dev/null)" = "/usr/bin/callbookd-update --reload %h/.local/share/callbookd" ]; then
  pass "callbookd-update.service starts /usr/bin/callbookd-update"
else
  fail "callbookd-update.service's ExecStart: $(sed -n 's/^ExecStart=//p' "$update_unit" 2>/dev/null)"
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  sed "s|^ExecStart=/usr/bin/|ExecStart=$unpacked/usr/bin/|" "$update_unit" >"$tmp/analyze-unit/callbookd-update.service"
  cp "$unpacked/usr/lib/systemd/user/callbookd-update.timer" "$tmp/analyze-unit/"
  if out=$(cd "$tmp/analyze-unit" && MANPATH="$unpacked/usr/share/man" XDG_RUNTIME_DIR="$tmp/analyze-run" \
           systemd-analyze --user verify callbookd-update.service callbookd-update.timer 2>&1); then
    pass "systemd-analyze --user verify callbookd-update.service callbookd-update.timer"
  else
    fail "systemd-analyze --user verify of the update units: $out"
  fi
fi

check_programs "$unpacked/usr/bin" "$clone/demo"

# The upkeep's service names the programs where the package puts them; the
# copy whose command lines are run names them where they were unpacked.
upkeep_unit="$unpacked/usr/lib/systemd/user/varnel-upkeep@.service"
if [ "$(sed -n 's/^ExecStart=//p' "$upkeep_unit" | cut -d' ' -f1 | tr '\n' ' ')" = "/usr/bin/varnel /usr/bin/morvalin /usr/bin/varnel /usr/bin/varnel " ]; then
  pass "the upkeep unit starts /usr/bin/varnel (merge), /usr/bin/morvalin, then /usr/bin/varnel (check, announce)"
else
  fail "the upkeep unit's ExecStart lines: $(sed -n 's/^ExecStart=//p' "$upkeep_unit")"
fi
mkdir -p "$tmp/upkeep-unpacked"
for f in varnel-upkeep@.service varnel-upkeep@.timer; do
  sed "s|^ExecStart=/usr/bin/|ExecStart=$unpacked/usr/bin/|" "$unpacked/usr/lib/systemd/user/$f" >"$tmp/upkeep-unpacked/$f"
done
man_dir="$unpacked/usr/share/man" check_upkeep "$tmp/upkeep-unpacked" "$unpacked/usr/bin" "$clone/demo"

if [ "$failed" -ne 0 ]; then
  echo "deb_test: some checks failed" >&2
  exit 1
fi
echo "deb_test: all checks passed"
exit 0
