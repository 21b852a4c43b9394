# Helpers shared by the desktop checks. Each check runs with DISPLAY, QUILLABODE, ARTIFACTS and HOME set.

fail() {
  echo "FAIL: $*" >&2
  # The application goes before its desktop does, so that its log ends with its own quit and not with a lost X
  # connection (the X server is stopped next, when the desktop is taken down).
  # Only while it is still this shell's own job: a pid that was waited for may belong to another process now.
  if [ -n "${APP_PID:-}" ] && jobs -p | grep -qx "$APP_PID" && kill -TERM "$APP_PID" 2>/dev/null; then
    local tries
    for tries in $(seq 100); do
      kill -0 "$APP_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$APP_PID" 2>/dev/null || true
  fi
  exit 1
}

# Waits until the command succeeds, at most the given seconds times DESKTOP_WAIT_SCALE (default 3). The seconds
# are what an idle machine needs with room to spare; a wait ends as soon as its state is there, so the scale
# costs a passing run nothing and gives a machine busy with other work (or a sanitizer build) the time it needs.
wait_for() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds * ${DESKTOP_WAIT_SCALE:-3}))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# click_until SECONDS CHECK CLICK...: runs the CLICK command and waits SECONDS for CHECK (a command line, run
# with eval); clicks again while CHECK fails, three times at most. On a busy machine a click can be lost:
# a window rebuilt between the press and the release drops it. Only for clicks that one more does no harm
# to once the first was taken; SECONDS long enough that a taken click has shown its effect by then.
click_until() {
  local seconds="$1" check="$2" try
  shift 2
  for try in 1 2 3; do
    "$@" || return 1
    wait_for "$seconds" eval "$check" && return 0
    echo "no effect $seconds s after click $try: $*" >&2
  done
  return 1
}

# more_lines_than FILE PATTERN COUNT: more than COUNT lines of the file match the pattern. For wait_for,
# which runs its command again on every try (a "$(grep -c ...)" argument would be counted only once).
more_lines_than() {
  [ "$(grep -c -- "$2" "$1" || true)" -gt "$3" ]
}

# ask COMMAND PREFIX: sends the command to the driven app (descriptor 4) and sets REPLY to its answer, the
# newest line of "$log" starting with PREFIX; waits ASK_SECONDS (default 5) for a new one.
ask() {
  local before
  before=$(grep -c "^$2" "$log" || true)
  echo "$1" >&4
  wait_for "${ASK_SECONDS:-5}" more_lines_than "$log" "^$2" "$before" || return 1
  REPLY=$(grep "^$2" "$log" | tail -n1)
}

# click_in_window TITLE DX DY: clicks at that offset in the visible window with exactly this title, where it
# stands now (a panel may still be moving into place); does nothing while no such window shows.
click_in_window() {
  local id x y
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 0
  read -r x y < <(xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
  [ -n "$y" ] || return 0
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

# window_active WINDOW: the window manager has made the window (decimal id, as xdotool prints it) the active one.
window_active() {
  [ -n "$1" ] && [ "$(($(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}')))" = "$1" ]
}

screenshot() {
  import -window root "$ARTIFACTS/$1.png"
}

# tray_icon: the application's icon inside trayer's tree: its window in TRAY_ID, its place and size in TRAY_LEFT,
# TRAY_TOP, TRAY_WIDTH and TRAY_HEIGHT, its middle in TRAY_X and TRAY_Y. The characters' windows carry the
# application's class too; they are named "… companion".
tray_icon() {
  TRAY_ID=$(xwininfo -root -tree |
    awk '/trayer/ {inside=1} inside && tolower($0) ~ /quillabode/ && !/companion/ {print $1; exit}')
  [ -n "$TRAY_ID" ] || return 1
  read -r TRAY_LEFT TRAY_TOP TRAY_WIDTH TRAY_HEIGHT < <(xwininfo -id "$TRAY_ID" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
         END {if (h != "") print x, y, w, h}')
  [ -n "$TRAY_HEIGHT" ] || return 1
  TRAY_X=$((TRAY_LEFT + TRAY_WIDTH / 2))
  TRAY_Y=$((TRAY_TOP + TRAY_HEIGHT / 2))
}

# window_shot WINDOW FILE: the window's picture; fails at once without a window id (import would wait for a click).
window_shot() {
  [ -n "$1" ] || return 1
  import -window "$1" "$2"
}

# The running copy listens on its socket in the runtime folder; the socket's name carries the identity of the
# home's lock file.
instance_listens() {
  local socket
  for socket in "$XDG_RUNTIME_DIR"/Quillabode/instance-*; do
    [ -S "$socket" ] && return 0
  done
  return 1
}

# Starts the application in the background; its log goes to the artifacts; sets APP_PID.
start_app() {
  "$QUILLABODE" --mute-interface-for-testing "$@" >>"$ARTIFACTS/app.log" 2>&1 &
  APP_PID=$!
}

# Starts the driven app ("$app") with the arguments, reading commands from a new pipe on descriptor 4 (see
# ask); its log goes to "$log"; sets APP_PID. The check sets app, log and WORK. After become_unprivileged it runs as
# that user.
start_driven() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "${as_user[@]}" "$app" --mute-interface-for-testing "$@" <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  exec 4>"$WORK/commands"
}

# The application holds TERM, INT and HUP for itself (blocked, read in order): until then a quit signal
# would end it the default way, which on a loaded machine can be seconds after it was started.
quit_signals_held() {
  local blocked
  blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' "/proc/$APP_PID/status" 2>/dev/null) || return 1
  [ -n "$blocked" ] && (((0x$blocked & 0x4003) == 0x4003))
}

# Sends a signal and waits for the application to exit; sets APP_STATUS to its exit status.
stop_app() {
  local signal="${1:-TERM}"
  kill "-$signal" "$APP_PID"
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
}

# become_unprivileged [TOOL...]: root reads and writes any file, so a check of what a user may not read runs the
# application as the unprivileged user 65534. Sets as_user (empty when the check runs unprivileged already), gives
# that user the home and the runtime folder, makes the build and the tools named reachable for it
# (reachable_for_user) and starts a session bus of its own, whose pid is USER_BUS_PID for the check to stop.
become_unprivileged() {
  as_user=()
  USER_BUS_PID=
  [ "$(id -u)" = 0 ] || return 0
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 0711 "$WORK"
  chown -R 65534:65534 "$HOME" "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  reachable_for_user "$@"
  eval "$("${as_user[@]}" dbus-launch --sh-syntax)"
  USER_BUS_PID="$DBUS_SESSION_BUS_PID"
}

# Makes sure the unprivileged user of as_user (set by the check) can start the driven app ("$app") and the other
# desktop tools named: a build under a folder that user cannot enter (a clone in a `mktemp -d` folder is 0700) is
# copied into the work folder, the app with the modules and helpers beside it, the tools and the resources, and
# app, QUILLABODE_DESKTOP_TOOLS and QUILLABODE_RESOURCES name the copy.
reachable_for_user() {
  local tool reachable=1
  "${as_user[@]}" test -x "$app" && "${as_user[@]}" test -r "$QUILLABODE_RESOURCES/icon.png" || reachable=0
  for tool in "$@"; do "${as_user[@]}" test -x "$QUILLABODE_DESKTOP_TOOLS/$tool" || reachable=0; done
  [ "$reachable" = 0 ] || return 0
  local copy="$WORK/reachable" beside
  echo "the build is in a folder user $("${as_user[@]}" id -u) cannot enter: running a copy from $copy" >&2
  mkdir -p "$copy"
  cp -L "$app" "$copy/"
  for beside in "$(dirname "$app")"/*; do
    if [ -L "$beside" ]; then cp -L "$beside" "$copy/"; fi
  done
  for tool in "$@"; do cp -L "$QUILLABODE_DESKTOP_TOOLS/$tool" "$copy/"; done
  cp -R "$QUILLABODE_RESOURCES" "$copy/Resources"
  chmod -R a+rX "$copy"
  app="$copy/$(basename "$app")"
  export QUILLABODE_DESKTOP_TOOLS="$copy" QUILLABODE_RESOURCES="$copy/Resources"
}
