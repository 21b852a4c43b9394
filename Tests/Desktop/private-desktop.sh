# A private desktop for one run, sourced by the desktop checks' runner and the idle-cost benchmark: a work
# folder removed at exit with every process started here, a fresh home, and an Xvfb with a session bus and
# openbox. Processes the caller starts go into `pids` too, so they end with it.

# Makes the work folder (named from PREFIX) and sets `work`, `pids` and the exit cleanup.
private_workspace() {
  work="$(mktemp -d "/tmp/$1-XXXXXX")"
  pids=()
  trap private_cleanup EXIT
}

private_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Exports a fresh HOME and XDG folders under the work folder; the runtime folder is private (0700), as programs
# expect of XDG_RUNTIME_DIR.
private_home() {
  export HOME="$work/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Starts Xvfb (GEOMETRY, with the SHAPE extension), a session bus and openbox, logging into LOGS; exports
# DISPLAY and the bus address, and QT_QPA_PLATFORM=xcb.
private_display() {
  local geometry="$1" logs="$2"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp +extension SHAPE >"$logs/xvfb.log" 2>&1 &
  pids+=($!)
  # Xvfb writes its display number once it takes connections: seconds on a busy machine.
  local deadline=$((SECONDS + 60))
  until [ -s "$work/display" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "Xvfb did not start: $(cat "$logs/xvfb.log")" >&2; return 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$work/display")"
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  pids+=($!)
  export QT_QPA_PLATFORM=xcb
  # A check started from a Wayland session must not tell the program it runs in one.
  unset WAYLAND_DISPLAY
  # Windows mapped before the window manager runs are placed and focused differently: wait for it.
  deadline=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep "window id" >/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "openbox did not start: $(cat "$logs/openbox.log")" >&2; return 1; }
    sleep 0.05
  done
}
