#!/usr/bin/env bash
# The application asked for a display it cannot have says in one line on standard error what is missing and
# exits with status 1 (Qt would abort): no DISPLAY and no WAYLAND_DISPLAY, Wayland where no compositor listens,
# X11 without DISPLAY, a DISPLAY where no X server runs, and one whose server refuses this user; a Wayland session
# without DISPLAY says which display it could not reach, or, where its compositor answers, to install Xwayland.
# Usage: check.sh QUILLABODE
set -uo pipefail
program="$1"
home="$(mktemp -d)"
server=
compositor=
trap '[ -z "$server" ] || kill "$server"; [ -z "$compositor" ] || kill "$compositor"; rm -rf "$home"' EXIT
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

# A display number no X server on this machine has.
unused=90
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done
check "an X display nobody runs" "cannot reach the X display :$unused; no X server answers there" DISPLAY=":$unused"
check "the same display chosen" "cannot reach the X display :$unused;" DISPLAY=":$unused" QT_QPA_PLATFORM=xcb
check "a Wayland session whose Xwayland is gone" "cannot reach the X display :$unused;" \
  WAYLAND_DISPLAY=wayland-0 DISPLAY=":$unused"
arguments=(-display ":$unused")
check "the display named on the command line" "cannot reach the X display :$unused;" DISPLAY=:0
arguments=()
# An X server that takes only clients with its cookie (one entry for any display in the authority file).
printf '\377\377\0\0\0\0\0\022MIT-MAGIC-COOKIE-1\0\020quillabode-test!' >"$home/cookies"
Xvfb -displayfd 3 -auth "$home/cookies" -noreset -nolisten tcp -screen 0 64x64x24 3>"$home/display" 2>/dev/null &
server=$!
for _ in $(seq 300); do
  [ -s "$home/display" ] && break
  sleep 0.1
done
[ -s "$home/display" ] || fail "Xvfb did not start"
refusing=":$(cat "$home/display")"
check "an X server that refuses this user" "cannot reach the X display $refusing; its X server refuses this user (" \
  DISPLAY="$refusing" XAUTHORITY="$home/none"
check "a WAYLAND_DISPLAY no compositor serves" "none listens at $home/wayland-7" \
  WAYLAND_DISPLAY=wayland-7 QT_QPA_PLATFORM=wayland
check "a WAYLAND_DISPLAY path no compositor serves" "none listens at $home/gone" \
  WAYLAND_DISPLAY="$home/gone" QT_QPA_PLATFORM=wayland DISPLAY=":$unused"
check "a WAYLAND_DISPLAY no compositor serves, without DISPLAY" \
  "No display: Quillabode cannot reach the Wayland display wayland-9; no compositor answers there." \
  WAYLAND_DISPLAY=wayland-9

# A compositor that takes connections, with no Xwayland beside it: only a socket that listens, for at most 5 minutes.
python3 -c 'import socket, sys, time
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen(8)
print("listening", flush=True)
time.sleep(300)' "$home/wayland-5" >"$home/compositor" &
compositor=$!
for _ in $(seq 300); do
  [ -s "$home/compositor" ] && break
  sleep 0.1
done
[ -s "$home/compositor" ] || fail "the stand-in compositor did not start"
check "a live compositor without Xwayland" "install Xwayland (Debian's package xwayland)" WAYLAND_DISPLAY=wayland-5

[ "$failures" = 0 ] || exit 1
echo "display: ok"
