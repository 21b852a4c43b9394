# One running copy: a second launch asks the first to reopen and exits at once; the first opens its
# settings window. A click on the tray icon reopens too.
source "$(dirname "$0")/lib.sh"

settings_shown() { xdotool search --onlyvisible --name '^Quillabode Settings$' >/dev/null 2>&1; }

start_app
wait_for 15 test -S "$XDG_RUNTIME_DIR/Quillabode/instance" || fail "the first copy does not listen"
settings_shown && fail "the settings window is open before any reopen"

started=$(date +%s%N)
status=0
timeout 20 "$QUILLABODE" --mute-interface-for-testing >>"$ARTIFACTS/second.log" 2>&1 || status=$?
elapsed=$((($(date +%s%N) - started) / 1000000))
echo "second launch: status $status after $elapsed ms"
[ "$status" = 0 ] || fail "the second launch ended with status $status"
# Bounded only to catch a second copy that stays: a sanitized start on a loaded machine takes seconds.
[ "$elapsed" -lt 15000 ] || fail "the second launch took $elapsed ms"
kill -0 "$APP_PID" 2>/dev/null || fail "the first copy ended"

wait_for 10 settings_shown || { screenshot failed; fail "the first copy did not open its settings window"; }
sleep 0.3
screenshot reopened

# Escape closes the window; a click on the tray icon opens it again.
xdotool search --onlyvisible --name '^Quillabode Settings$' windowactivate --sync key Escape
wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Quillabode Settings\$" >/dev/null 2>&1' ||
  fail "Escape did not close the settings window"
# The focus light's panel carries the application's class too: it is not the icon.
icon=$(xwininfo -root -tree |
  awk '/trayer/ {inside=1} inside && tolower($0) ~ /quillabode/ && !/Zozed companion/ {print $1; exit}')
[ -n "$icon" ] || fail "no tray icon"
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for 10 settings_shown || { screenshot failed-click; fail "a click on the tray icon did not reopen"; }

stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "reopen: ok"
