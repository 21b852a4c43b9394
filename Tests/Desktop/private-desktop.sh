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
  local pid deadline=$((SECONDS + 5))
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A program that does not end on SIGTERM (oneko can deadlock in its own handler) would hold the wait forever.
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  wait 2>/dev/null || true
  # A service the session bus started (the document portal) may still have its file system mounted in the
  # runtime folder: let go of it first. What cannot be removed is said, not counted against the check.
  local mount
  while read -r _ mount _; do
    case "$mount" in "$work"/*) fusermount -u -z "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true ;; esac
  done </proc/mounts
  rm -rf "$work" 2>/dev/null || rm -rf "$work" || echo "left behind: $work" >&2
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

# Why a display did not come up, for the log of the check that needed it.
private_display_report() {
  local logs="$1"
  echo "--- xvfb.log:" >&2
  cat "$logs/xvfb.log" >&2 2>/dev/null || true
  echo "--- openbox.log:" >&2
  cat "$logs/openbox.log" >&2 2>/dev/null || true
  echo "--- DISPLAY=${DISPLAY:-unset}; X servers and sockets:" >&2
  ps -eo pid,etimes,args | grep -E '[X]vfb|[X]wayland' >&2 || true
  ls -la /tmp/.X11-unix >&2 2>/dev/null || true
}

# Starts Xvfb (GEOMETRY) and waits until it answers: DISPLAY is set on success. Returns 1 if it dies or stays
# silent, leaving it stopped.
private_xvfb() {
  local geometry="$1" logs="$2" pid deadline
  rm -f "$work/display"
  exec 3>"$work/display"
  # -noreset: by default the server resets when its last client leaves (the probe below, or dbus-launch), and
  # a client connecting during that reset is turned away.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset +extension SHAPE >"$logs/xvfb.log" 2>&1 &
  pid=$!
  exec 3>&-
  pids+=("$pid")
  # Xvfb writes its display number once it takes connections: seconds on a busy machine.
  deadline=$((SECONDS + 60))
  until [ -s "$work/display" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "Xvfb did not start" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$work/display")"
  # Taking connections is not yet answering them: a client must get through before anything else starts.
  deadline=$((SECONDS + 30))
  until xprop -root -len 0 _XROOTPMAP_ID >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "Xvfb on $DISPLAY does not answer" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
}

# Starts Xvfb (GEOMETRY, with the SHAPE extension), a session bus and openbox, logging into LOGS; exports
# DISPLAY and the bus address, and QT_QPA_PLATFORM=xcb. A server or window manager that fails to come up is
# reported and started once more on a new display: what is checked is the program, not the test desktop.
private_display() {
  local geometry="$1" logs="$2" attempt openbox deadline
  for attempt in 1 2 3; do
    if private_xvfb "$geometry" "$logs"; then break; fi
    private_display_report "$logs"
    [ "$attempt" -lt 3 ] || return 1
  done
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  export QT_QPA_PLATFORM=xcb
  # A check started from a Wayland session must not tell the program it runs in one.
  unset WAYLAND_DISPLAY
  # Windows mapped before the window manager runs are placed and focused differently: wait for it.
  for attempt in 1 2 3; do
    # QUILLABODE_OPENBOX_DEBUG=1 logs the window manager's focus decisions (why a window got the keyboard or not).
    openbox --sm-disable ${QUILLABODE_OPENBOX_DEBUG:+--debug-focus} >"$logs/openbox.log" 2>&1 &
    openbox=$!
    pids+=("$openbox")
    deadline=$((SECONDS + 60))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep "window id" >/dev/null; do
      if ! kill -0 "$openbox" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "openbox did not start (attempt $attempt)" >&2
        private_display_report "$logs"
        kill "$openbox" 2>/dev/null || true
        [ "$attempt" -lt 3 ] || return 1
        continue 2
      fi
      sleep 0.05
    done
    return 0
  done
}
