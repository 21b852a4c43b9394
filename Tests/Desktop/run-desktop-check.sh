#!/usr/bin/env bash
# Runs one desktop check on a private X server with a window manager, a tray host and a session bus.
# Usage: run-desktop-check.sh CHECK QUILLABODE_BINARY ARTIFACT_FOLDER
set -euo pipefail
check="$1"
export QUILLABODE="$2"
name="$(basename "$check" .sh)"
export ARTIFACTS="$3/$name"
rm -rf "$ARTIFACTS"
mkdir -p "$ARTIFACTS"

work="$(mktemp -d /tmp/quillabode-desktop-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home for every check.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
# The first-run tutorial has a check of its own; every other check starts as a returning user.
if [ "$name" != check-tutorial ]; then
  mkdir -p "$XDG_CONFIG_HOME/Quillabode"
  echo '{"collection.tutorialCompleted.v1": true}' >"$XDG_CONFIG_HOME/Quillabode/defaults.json"
fi
chmod 700 "$XDG_RUNTIME_DIR"

geometry="${DESKTOP_GEOMETRY:-1440x900x24}"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp +extension SHAPE >"$ARTIFACTS/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

openbox --sm-disable >"$ARTIFACTS/openbox.log" 2>&1 &
pids+=($!)
if [ "${DESKTOP_TRAY:-1}" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 --transparent false \
    --tint 0x333333 >"$ARTIFACTS/trayer.log" 2>&1 &
  pids+=($!)
fi
sleep 0.5

export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export WORK="$work"
bash "$check"
