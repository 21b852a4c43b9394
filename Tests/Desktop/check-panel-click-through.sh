# A panel takes clicks only on its opaque art: a press on a transparent pixel inside the panel reaches the
# window below, a press on the art reaches the panel; ignoring the mouse passes every press through; the
# region follows a resize and survives hiding and showing. Showing the panel leaves the active window active.
source "$(dirname "$0")/lib.sh"

tool="$QUILLABODE_DESKTOP_TOOLS/panel-click-through"
[ -x "$tool" ] || fail "missing $tool"
log="$ARTIFACTS/tool.log"
mkfifo "$WORK/commands"
"$tool" <"$WORK/commands" >"$log" 2>&1 &
TOOL_PID=$!
exec 4>"$WORK/commands"

wait_for 15 grep -q '^ready' "$log" || fail "the tool did not start: $(cat "$log")"
grep -q '^shape yes' "$log" || fail "no X11 input shape on this display"

# Sets X, Y and W from the latest "panel X Y W H" line; C is one cell of the 12 × 12 art.
read_panel() {
  read -r _ X Y W _ < <(grep '^panel [0-9]' "$log" | tail -n1)
  C=$((W / 12))
}

# Clicks at a point and checks which window reports the press.
click_reaches() {
  local x="$1" y="$2" expected="$3" before
  before=$(grep -c ' press ' "$log")
  xdotool mousemove "$x" "$y" click 1
  wait_for 15 more_lines_than "$log" ' press ' "$before" || fail "no window saw the press at $x,$y"
  local got
  got=$(grep ' press ' "$log" | tail -n1 | cut -d' ' -f1)
  [ "$got" = "$expected" ] || fail "the press at $x,$y reached the $got window, not the $expected one"
}

command() {
  echo "$1" >&4
  wait_for 15 grep -q "^done $1\$" "$log" || fail "the tool did not do '$1'"
}

below=$(grep '^below ' "$log" | cut -d' ' -f2)
[ "$(xdotool getactivewindow)" = "$below" ] || fail "showing the panel took the active window"

read_panel
screenshot panel-over-window
click_reaches $((X + W / 2)) $((Y + W / 2)) below         # the hole in the ring
click_reaches $((X + C * 3 / 2)) $((Y + C * 11 / 2)) panel # the ring's left side
click_reaches $((X + C / 2)) $((Y + C / 2)) below          # the panel's empty corner

command "ignore on"
click_reaches $((X + C * 3 / 2)) $((Y + C * 11 / 2)) below
command "ignore off"
click_reaches $((X + C * 3 / 2)) $((Y + C * 11 / 2)) panel

command "grow"
read_panel
[ "$W" = 360 ] || fail "the panel did not grow"
screenshot grown
click_reaches $((X + W - C * 3 / 2)) $((Y + C * 11 / 2)) panel # the ring's right side, outside the old size
click_reaches $((X + W / 2)) $((Y + W / 2)) below

# Shown again, the window manager takes the panel on anew and learns its input shape a moment later;
# until then its frame swallows the press, so this one press may be repeated.
command "hide"
command "show"
seen=0
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
  before=$(grep -c ' press ' "$log")
  xdotool mousemove $((X + W / 2)) $((Y + W / 2)) click 1
  wait_for 1 more_lines_than "$log" ' press ' "$before" && seen=1 && break
done
[ "$seen" = 1 ] && [ "$(grep ' press ' "$log" | tail -n1 | cut -d' ' -f1)" = below ] ||
  fail "after showing again, the hole did not pass the press through"
click_reaches $((X + C * 3 / 2)) $((Y + C * 11 / 2)) panel

exec 4>&-
status=0
wait "$TOOL_PID" || status=$?
[ "$status" = 0 ] || fail "the tool exited with $status"
echo "panel click-through: ok"
