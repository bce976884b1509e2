#!/bin/bash
# One case of the layer check: CASE_allowed must build, CASE_forbidden must
# fail because HEADER is not found (or, given MESSAGE, with that message).
#   check_layer.sh CMAKE BUILD_DIR CASE HEADER [MESSAGE]
set -u
cmake=$1 build=$2 case=$3 header=$4 message=${5:-}

if ! out=$("$cmake" --build "$build" --target "${case}_allowed" 2>&1); then
  echo "$out"
  echo "FAIL: ${case}_allowed does not build: the case is broken, not the layers" >&2
  exit 1
fi
if out=$("$cmake" --build "$build" --target "${case}_forbidden" 2>&1); then
  echo "FAIL: ${case}_forbidden includes $header and builds: a layer sees past its arrows" >&2
  exit 1
fi
# g++ says "HEADER: No such file or directory", clang "'HEADER' file not found".
failed_on_the_include() {
  if [ -n "$message" ]; then
    grep -qF -e "$message" <<<"$out"
  else
    grep -qF -e "$header: No such file" -e "'$header' file not found" <<<"$out"
  fi
}
if ! failed_on_the_include; then
  echo "$out"
  echo "FAIL: ${case}_forbidden failed, but not on the include of $header" >&2
  exit 1
fi
echo "ok: $header is out of reach of ${case}_forbidden"
