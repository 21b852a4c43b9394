#!/usr/bin/env bash
# The program in a Wayland session: GNOME's compositor (mutter) runs headless with Xwayland, and the program
# is started as a session's program would be, with WAYLAND_DISPLAY set and no platform chosen for it. It must
# say that it runs through Xwayland, show the clock tower as an X11 window above the others, and open the
# tower's panel when its art is clicked.
# Usage: wayland-session.sh QUILLABODE_BINARY ARTIFACT_FOLDER
set -euo pipefail
export QUILLABODE="$1"
export ARTIFACTS="$2/wayland-session"
rm -rf "$ARTIFACTS"
mkdir -p "$ARTIFACTS"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/private-desktop.sh"
private_workspace quillabode-wayland
private_home
mkdir -p "$XDG_CONFIG_HOME/Quillabode"
cat >"$XDG_CONFIG_HOME/Quillabode/defaults.json" <<'JSON'
{
  "collection.onScreen": ["clock"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{500, 120}",
  "dedazud.clock.desktopHeight": 320
}
JSON

# Xwayland puts its socket in the shared X11 socket folder, which must be writable by everyone, as X servers
# make it; a folder made by hand with other modes makes mutter refuse to start Xwayland.
if [ -d /tmp/.X11-unix ] && [ -O /tmp/.X11-unix ]; then chmod 1777 /tmp/.X11-unix; fi

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY
export XDG_SESSION_TYPE=wayland
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export WORK="$work"

# mutter starts the check once Xwayland is up, with DISPLAY, XAUTHORITY and WAYLAND_DISPLAY set, and ends with it.
status=0
mutter --headless --wayland --virtual-monitor 1440x900 --wayland-display="quillabode-wayland-$$" \
  -- bash "$here/wayland-session-inner.sh" >"$ARTIFACTS/mutter.log" 2>&1 || status=$?
if [ ! -f "$ARTIFACTS/passed" ]; then
  cat "$ARTIFACTS/inner.log" 2>/dev/null || true
  echo "--- mutter" >&2
  tail -n 30 "$ARTIFACTS/mutter.log" >&2
  echo "FAIL: the check under the Wayland compositor did not pass (mutter exited with $status)" >&2
  exit 1
fi
cat "$ARTIFACTS/inner.log"
