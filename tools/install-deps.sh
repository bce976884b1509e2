#!/bin/sh
# Installs the Debian packages the build needs when any is missing, so that
# `make demo` and `make test` work on a fresh machine. The one list of
# packages of the project:
#   build:  what building and running the programs and the suite needs
#           (libcurl4-openssl-dev: callbookd-update's downloads;
#           libncurses-dev: libtinfo, which tells the screens what the
#           terminal can do);
#   test:   the end-to-end tests (tmux), the install test (groff, man, and
#           systemd for systemd-analyze verify of the user units; the units'
#           own tests rate them with systemd-analyze security and run them
#           under a systemd --user manager and journald of their own), the
#           callbook's tests and benchmarks (python3's zipfile makes their ZIP
#           archives and its http.server publishes them to callbookd-update;
#           unzip and curl are the benchmarks' references; systemd-analyze
#           checks callbookd-update's units);
#   robust: the sanitizer build and the fuzzers of CI (clang and its runtime);
#   deb:    the Debian package (`make deb`) and its test: dpkg-buildpackage
#           with debhelper, lintian, and git (the tree is copied for the
#           package build as git lists it). The package's Build-Depends
#           (debian/control) are the build packages above, debhelper,
#           build-essential and what the package build's tests need; the
#           package's test (tests/install/deb_test.sh) fails when the lists
#           differ.
#
#   tools/install-deps.sh            build and test packages
#   tools/install-deps.sh --deb      also the deb packages
#   tools/install-deps.sh --ci       also the robust and deb packages
#   tools/install-deps.sh --list [--deb | --ci]
#                                    prints those packages, one a line, and
#                                    installs nothing
#
# When something is missing it runs apt-get update, then apt-get install;
# it needs root (or sudo) only then.
set -eu

build="cmake g++ make libgtest-dev libarchive-dev libsystemd-dev libcurl4-openssl-dev libncurses-dev pkgconf nlohmann-json3-dev"
test="tmux groff-base man-db python3 unzip curl systemd"
robust="clang libclang-rt-14-dev"
deb="build-essential debhelper lintian git"

list=
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
wanted="$build $test"
case "${1:-}" in
  --ci) wanted="$wanted $robust $deb" ;;
  --deb) wanted="$wanted $deb" ;;
esac
if [ -n "$list" ]; then
  # shellcheck disable=SC2086  # the words of the lists
  printf '%s\n' $wanted
  exit 0
fi

missing=
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  echo "install-deps: missing Debian packages:$missing (install them as root: apt-get install$missing)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: apt-get update" >&2
$as_root apt-get update -qq || echo "install-deps: apt-get update failed; trying with the package lists at hand" >&2
echo "install-deps: installing$missing" >&2
# shellcheck disable=SC2086
$as_root apt-get install -y -qq --no-install-recommends $missing
