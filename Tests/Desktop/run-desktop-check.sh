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

source "$(dirname "$0")/private-desktop.sh"
private_workspace quillabode-desktop

# A fresh home for every check.
private_home
# The first-run tutorial has a check of its own; every other check starts as a returning user.
if [ "$name" != check-tutorial ]; then
  mkdir -p "$XDG_CONFIG_HOME/Quillabode"
  echo '{"collection.tutorialCompleted.v1": true}' >"$XDG_CONFIG_HOME/Quillabode/defaults.json"
fi

private_display "${DESKTOP_GEOMETRY:-1440x900x24}" "$ARTIFACTS"
if [ "${DESKTOP_TRAY:-1}" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 --transparent false \
    --tint 0x333333 >"$ARTIFACTS/trayer.log" 2>&1 &
  pids+=($!)
  # The tray is there once its window is.
  deadline=$((SECONDS + 60))
  until xwininfo -root -tree 2>/dev/null | grep -i trayer >/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "trayer did not start: $(cat "$ARTIFACTS/trayer.log")" >&2; exit 1; }
    sleep 0.05
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export WORK="$work"
bash "$check"
