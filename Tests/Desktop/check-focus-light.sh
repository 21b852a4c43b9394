# The focus light stands at its default place with "25:00"; its menu starts its timer (the lamp and the
# badge change); a drag moves it and saves its frame; a wheel step makes it larger; after SIGTERM and a new
# start it stands where it was, its timer paused with the time it had left.
source "$(dirname "$0")/lib.sh"

defaults="$XDG_CONFIG_HOME/Quillabode/defaults.json"
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"

light_window() { xdotool search --onlyvisible --name '^Zozed companion$' 2>/dev/null | head -n1; }
light_shown() { [ -n "$(light_window)" ]; }
# Sets X, Y, W and H of the light's panel.
read_light() {
  local id
  id="$(light_window)"
  [ -n "$id" ] || fail "no focus light window"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  X=$X Y=$Y W=$WIDTH H=$HEIGHT
}
crop() { convert "$ARTIFACTS/$1.png" -crop "${W}x${H}+${X}+${Y}" +repage "$ARTIFACTS/$1-light.png"; }
json_number() { python3 -c "import json,sys; print(json.load(open('$1'))$2)"; }

start_app
wait_for 60 light_shown || fail "the focus light did not appear"
sleep 1
read_light
screenshot default
crop default
# Right edge 45 points inside the screen, bottom 32 points above it.
[ $((X + W)) = 1395 ] || fail "right edge at $((X + W)), not 1395"
[ $((Y + H)) = 868 ] || fail "bottom edge at $((Y + H)), not 868"

# A click on the body is its own and leaves the timer alone; the light's menu starts it: "Character
# actions", the last entry before Quit, holds the primary command first.
xdotool mousemove $((X + W / 2)) $((Y + H * 3 / 5)) click 1
sleep 0.3
grep -q '"status" *: *"running"' "$timer" 2>/dev/null && fail "a click on the body ran the timer's command"
# The menu is a window of the application's own; the keys below go to it once it is shown.
app_windows() { xdotool search --onlyvisible --class quillabode 2>/dev/null | wc -l; }
more_app_windows() { [ "$(app_windows)" -gt "$1" ]; }
windows_before=$(app_windows)
xdotool mousemove $((X + W / 2)) $((Y + H * 3 / 5)) click 3
wait_for 15 more_app_windows "$windows_before" || echo "no new window of the application seen after the right click"
sleep 0.6
screenshot menu
xdotool key Up Up Right
sleep 0.3
screenshot actions
xdotool key Return
wait_for 15 grep -q '"status" *: *"running"' "$timer" || fail "the light's menu did not start the timer"
# Asked again until the new look is painted, however slowly the machine draws.
looks_running() {
  screenshot running
  crop running
  changed=$(compare -metric AE "$ARTIFACTS/default-light.png" "$ARTIFACTS/running-light.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 50 ]
}
wait_for 10 looks_running || fail "the light looks the same after starting ($changed pixels changed)"

# A drag moves it and writes its frame.
xdotool mousemove $((X + W / 2)) $((Y + H * 3 / 5)) mousedown 1
for step in 1 2 3 4 5 6; do xdotool mousemove_relative -- -20 -10; sleep 0.05; done
xdotool mouseup 1
oldX=$X oldY=$Y
moved() { read_light && [ "$X" != "$oldX" ] && [ "$Y" != "$oldY" ]; }
wait_for 15 moved || fail "the drag did not move the light ($oldX,$oldY -> $X,$Y)"
wait_for 15 grep -q '"dedazud.zozed.frame"' "$defaults" || fail "the frame was not saved"

# A wheel step asks for 8 points more; the drawn size follows at the next height where art pixels stay crisp.
stored() { python3 -c "import json; print(json.load(open('$defaults')).get('dedazud.zozed.desktopHeight', 0))"; }
first=$(stored)
oldH=$H
xdotool mousemove $((X + W / 2)) $((Y + H * 3 / 5)) click 4
grew_by_8() { python3 -c "import sys; sys.exit(0 if $(stored) == $first + 8 else 1)"; }
wait_for 15 grew_by_8 ||
  fail "a wheel step stored $(stored), not $first + 8"
for notch in $(seq 40); do
  read_light
  [ "$H" -gt "$oldH" ] && break
  xdotool click 4
  sleep 0.1
done
[ "$H" -gt "$oldH" ] || fail "the wheel did not make the light larger ($oldH -> $H)"
wait_for 15 grep -q '"dedazud.zozed.height"' "$defaults" || fail "the height was not saved"
screenshot larger

before="$X $Y $W $H"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS after SIGTERM"
grep -q '"status" *: *"paused"' "$timer" || fail "the timer was not paused at quit"
left=$(json_number "$timer" "['remainingSeconds']")

start_app
wait_for 60 light_shown || fail "the focus light did not come back"
back_in_place() { read_light && [ "$X $Y $W $H" = "$before" ]; }
wait_for 10 back_in_place || fail "the light came back at $X $Y $W $H, not $before"
grep -q '"status" *: *"paused"' "$timer" || fail "the timer is not paused after the restart"
now=$(json_number "$timer" "['remainingSeconds']")
python3 -c "import sys; sys.exit(0 if abs($now - $left) < 0.01 and $now < 1499 else 1)" ||
  fail "the time left went from $left to $now"
screenshot restarted
stop_app TERM
echo "focus light: ok"
