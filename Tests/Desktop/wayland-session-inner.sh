# Runs inside the headless Wayland compositor (see wayland-session.sh); writes "passed" to the artifacts at the end.
set -euo pipefail
exec >"$ARTIFACTS/inner.log" 2>&1
source "$(dirname "$0")/lib.sh"

[ -n "${WAYLAND_DISPLAY:-}" ] || fail "the compositor gave no WAYLAND_DISPLAY"
[ -n "${DISPLAY:-}" ] || fail "the compositor started no Xwayland"
echo "session: WAYLAND_DISPLAY=$WAYLAND_DISPLAY DISPLAY=$DISPLAY"

window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
tower_shown() { [ -n "$(window_of '^Ziruru Vira companion$')" ]; }
panel_shown() { [ -n "$(window_of '^Ziruru Vira · World clocks$')" ]; }

start_app
trap 'kill $APP_PID 2>/dev/null || true' EXIT
wait_for 60 grep -q "shown through Xwayland" "$ARTIFACTS/app.log" ||
  fail "the program did not say it runs through Xwayland: $(tail -n 20 "$ARTIFACTS/app.log")"
wait_for 60 tower_shown || fail "the clock tower did not come out: $(tail -n 20 "$ARTIFACTS/app.log")"
tower=$(window_of '^Ziruru Vira companion$')
read -r x y w h <<<"$(geometry "$tower")"
echo "tower window $tower at $x,$y size ${w}x$h"
xprop -id "$tower" _NET_WM_STATE _NET_WM_DESKTOP _NET_WM_WINDOW_TYPE | tee -a "$ARTIFACTS/tower-properties.txt"
grep -q "_NET_WM_STATE_ABOVE" "$ARTIFACTS/tower-properties.txt" || fail "the tower does not ask to stay above other windows"
# The whole tower is on the 1440x900 screen, near its stored anchor (x 500, 120 above the bottom).
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1440 ] && [ $((y + h)) -le 900 ] ||
  fail "the tower is not on the screen: $x,$y ${w}x$h"
[ "$x" -lt 480 ] && [ $((x + w)) -gt 520 ] && [ $((y + h)) -gt 700 ] || fail "the tower is not on its anchor: $x,$y ${w}x$h"
window_shot "$tower" "$ARTIFACTS/tower.png"

# A press on the tower's middle face (above the anchor, three fifths down the window) opens its panel.
xdotool mousemove 500 $((y + h * 3 / 5))
sleep 0.4 # the pointer check runs every 0.15 s
xdotool click 1
wait_for 30 panel_shown || fail "a click on the tower's art opened no panel: $(tail -n 20 "$ARTIFACTS/app.log")"
panel=$(window_of '^Ziruru Vira · World clocks$')
echo "panel window $panel at $(geometry "$panel")"
window_shot "$panel" "$ARTIFACTS/panel.png"

stop_app TERM
trap - EXIT
[ "$APP_STATUS" = 0 ] || fail "the program did not quit cleanly: $APP_STATUS"
touch "$ARTIFACTS/passed"
