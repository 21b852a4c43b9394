# The settings window under openbox, which maximises any window that can change its height: a double click
# on its title bar makes it fill the work area, its page laid out across the width; another one brings it
# back 780 wide where it was. Once without a compositor, once with xcompmgr.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
log="$ARTIFACTS/app.log"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"

settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(settings_window)" ]; }
# X Y WIDTH HEIGHT of the window's content on the screen.
frame() {
  xwininfo -id "$window" | awk -F: '/Absolute upper-left X|Absolute upper-left Y|^ *Width|^ *Height/{gsub(/ /, "", $2); printf "%s ", $2}'
}
frame_is() { [ "$(frame)" = "$1" ]; }
wider_than() { set -- "$1" $(frame); [ "$4" -gt "$1" ]; }
toggle_maximised() {
  local x y top
  read -r x y _ <<<"$(frame)"
  # The title bar is the top of the frame the window manager put around the content.
  top=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//' | cut -d, -f3 | tr -d ' ')
  xdotool mousemove "$((x + 100))" "$((y - ${top:-20} / 2))" click --repeat 2 --delay 120 1
}
screen_width=$(xdotool getdisplaygeometry | cut -d" " -f1)

start_driven --library
wait_for 20 has_window || { screenshot failed-open; fail "--library opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
opened_780() { normal=$(frame) && [ "$(echo "$normal" | cut -d' ' -f3)" = 780 ]; }
wait_for 15 opened_780 || fail "the window opened as $normal, not 780 wide"

for round in plain composited; do
  if [ "$round" = composited ]; then
    command -v xcompmgr >/dev/null || { echo "settings maximise: ok without a compositor (no xcompmgr)"; break; }
    xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
    COMPOSITOR_PID=$!
    trap 'kill "$COMPOSITOR_PID" 2>/dev/null || true' EXIT
    sleep 0.5
  fi
  # Two clicks drawn apart by a busy machine are no double click: the window manager is asked again.
  click_until 10 "wider_than $((screen_width - 20))" toggle_maximised || { screenshot "failed-maximise-$round"; fail "maximised ($round) the window is $(frame)"; }
  sleep 0.5
  screenshot "maximised-$round"
  click_until 10 'frame_is "$normal"' toggle_maximised || { screenshot "failed-restore-$round"; fail "restored ($round) the window is $(frame), not $normal"; }
  sleep 0.3
  screenshot "restored-$round"
done

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "settings maximise: ok"
