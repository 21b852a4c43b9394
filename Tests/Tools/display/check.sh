#!/usr/bin/env bash
# The application asked for a display it cannot have says in one line on standard error what is missing and
# exits with status 1 (Qt would abort): no DISPLAY and no WAYLAND_DISPLAY, Wayland where no compositor listens,
# and X11 without DISPLAY.
# Usage: check.sh QUILLABODE
set -uo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check NAME WORDS [VARIABLE=VALUE]...: the program, in an environment of only these and with the arguments in
# the array `arguments`, says WORDS and exits 1.
arguments=()
check() {
  local name="$1" words="$2"
  shift 2
  env -i HOME="$home" PATH="$PATH" XDG_RUNTIME_DIR="$home" ASAN_OPTIONS=detect_leaks=0 "$@" "$program" \
    "${arguments[@]}" >"$home/out" 2>"$home/err" </dev/null
  local status=$?
  echo "$name: status $status: $(cat "$home/err")"
  [ "$status" = 1 ] || fail "$name: status $status"
  [ "$(wc -l <"$home/err")" = 1 ] || fail "$name: not one line: $(cat "$home/err")"
  grep -qF "$words" "$home/err" || fail "$name: does not say '$words'"
  [ -s "$home/out" ] && fail "$name: wrote to standard output: $(cat "$home/out")"
}

check "no display at all" "neither DISPLAY nor WAYLAND_DISPLAY is set"
check "Wayland without a compositor" "none listens at $home/wayland-0" QT_QPA_PLATFORM=wayland
arguments=(-platform wayland)
check "Wayland asked for on the command line" "none listens at $home/wayland-1" \
  WAYLAND_DISPLAY=wayland-1 DISPLAY=:0 QT_QPA_PLATFORM=xcb
arguments=()
check "X11 without DISPLAY" "needs an X server, and DISPLAY is not set" QT_QPA_PLATFORM=xcb

[ "$failures" = 0 ] || exit 1
echo "display: ok"
