#!/usr/bin/env bash
# Every program answers --help with its usage and --version with the version (status 0, on standard output), and
# an option it does not know with the usage on standard error and status 2. The application answers the first
# two without a display.
# Usage: check.sh VERSION PROGRAM...
set -uo pipefail
version="$1"
shift
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT

for program in "$@"; do
  name="$(basename "$program")"
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >"$out" 2>"$err"
  status=$?
  [ "$status" = 0 ] || fail "$name --help: status $status"
  grep -q "^usage: $name" "$out" || fail "$name --help printed no usage: $(cat "$out" "$err")"
  [ -s "$err" ] && fail "$name --help wrote to standard error: $(cat "$err")"

  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version >"$out" 2>"$err"
  status=$?
  [ "$status" = 0 ] || fail "$name --version: status $status"
  [ "$(cat "$out")" = "$name $version" ] || fail "$name --version printed '$(cat "$out" "$err")'"

  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --no-such-option >"$out" 2>"$err"
  status=$?
  [ "$status" = 2 ] || fail "$name --no-such-option: status $status"
  grep -q "^usage: $name" "$err" || fail "$name --no-such-option printed no usage on standard error"
  [ -s "$out" ] && fail "$name --no-such-option wrote to standard output: $(cat "$out")"
done

# The usage tool takes a home folder first: an option there is still an option, not a folder's name.
usage_tool="$(dirname "$1")/quillabode-usage"
if [ -x "$usage_tool" ]; then
  "$usage_tool" --help /tmp >"$out" 2>"$err" || fail "quillabode-usage --help HOME: status $?"
  "$usage_tool" /tmp --help >"$out" 2>"$err" || fail "quillabode-usage HOME --help: status $?"
  grep -q '^usage: quillabode-usage' "$out" || fail "quillabode-usage HOME --help printed no usage"
fi

[ "$failures" = 0 ] || exit 1
echo "options: ok"
