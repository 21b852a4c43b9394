# The tray menu and the characters' context menus of the running application: the tray menu shows the
# focused character's header, the collection commands and the character's own actions; "Bring another…"
# puts a second character beside the first; "Hide characters" and "Show characters" toggle the
# collection; a right click on a character opens its menu, whose items act on that character; a
# character switched off by the configuration rests in its place and a click on it shows its notice.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"


is_visible() { ask state visible && [ "$REPLY" = "visible $1" ]; }
on_screen() { ask onscreen onscreen && [ "$REPLY" = "onscreen $1" ]; }
# An open menu shows the item (REPLY holds its answer), or none does.
item_shown() { ask "item $1" item && [ "$REPLY" != "item none" ]; }
item_gone() { ask "item $1" item && [ "$REPLY" = "item none" ]; }
bubble_says() { ask bubble bubble && [ "$REPLY" = "bubble $1" ]; }

# click_item TITLE: clicks the item of an open menu.
click_item() {
  local found=
  for _ in $(seq 30); do
    ask "item $1" item || fail "no answer about the item $1"
    [ "$REPLY" != "item none" ] && { found=1; break; }
    sleep 0.1
  done
  [ -n "$found" ] || { screenshot "missing-item"; fail "no open menu shows $1"; }
  read -r _ x y <<<"$REPLY"
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool click 1
}

# The tray icon's middle, found through trayer's window tree.
tray_icon() {
  local id
  # The focus light's panel shares the window class; the icon is the one inside trayer's tree.
  id=$(xwininfo -root -tree |
    awk '/trayer/ {inside=1} inside && tolower($0) ~ /quillabode/ && !/Zozed companion/ {print $1; exit}')
  [ -n "$id" ] || return 1
  local info
  info=$(xwininfo -id "$id")
  local x y w h
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  TRAY_X=$((x + w / 2))
  TRAY_Y=$((y + h / 2))
}

open_tray_menu() {
  xdotool mousemove "$TRAY_X" "$TRAY_Y"
  sleep 0.2
  xdotool click 3
  for _ in $(seq 30); do
    ask "item Swap character" item || fail "no answer about the tray menu"
    [ "$REPLY" != "item none" ] && return 0
    sleep 0.1
  done
  screenshot "no-tray-menu"
  fail "the tray menu did not open"
}

# drawn_point ID: sets ART_X and ART_Y to a drawn pixel on the middle row of the character's art (the
# desktop behind is black), so that a click lands on the picture rather than beside it; fails while nothing
# of it is drawn there.
drawn_point() {
  ask "art $1" "art $1" || fail "no answer about $1's art"
  read -r _ _ x y w h <<<"$REPLY"
  ART_Y=$((y + h / 2))
  import -window root "$WORK/row.png"
  local column
  column=$(convert "$WORK/row.png" -crop "${w}x1+${x}+${ART_Y}" +repage txt:- |
    awk -F'[,:]' 'NR > 1 && $0 !~ /#000000/ {print $1; exit}')
  [ -n "$column" ] || return 1
  # A few pixels into the picture.
  ART_X=$((x + column + 3))
}

rm -f "$WORK/commands"
mkfifo "$WORK/commands"
"$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
APP_PID=$!
exec 4>"$WORK/commands"
wait_for 30 is_visible yes || fail "the characters did not come out"
wait_for 15 tray_icon || { screenshot failed; fail "no icon in the tray"; }
on_screen "zozed focused zozed" || fail "expected Zozed alone at the start: $REPLY"

# 1. The tray menu with its header, the collection commands and the character's own actions.
open_tray_menu
for title in "Zozed · Focus" "Swap character" "Bring another…" "All characters" "Hide characters" \
  "Character actions" "Quit Quillabode"; do
  ask "item $title" item || fail "no answer about $title"
  [ "$REPLY" != "item none" ] || { screenshot "tray-menu-incomplete"; fail "the tray menu lacks $title"; }
done
click_item "Character actions"
wait_for 10 item_shown "Start focus" || { screenshot "no-actions"; fail "the character's actions are missing"; }
screenshot tray-menu
xdotool key Escape Escape
wait_for 10 item_gone "Swap character" || fail "Escape left the tray menu open"

# 2. "Bring another…" puts a second character beside the first.
open_tray_menu
click_item "Bring another…"
sleep 0.3
screenshot bring-another
click_item "Ziruru Vira"
wait_for 15 on_screen "zozed clock focused clock" || fail "bringing the clock out: $REPLY"
ask "art zozed" "art zozed"
read -r _ _ zx zy zw zh <<<"$REPLY"
ask "art clock" "art clock"
read -r _ _ cx cy cw ch <<<"$REPLY"
# Their panels' bottoms line up; each character's feet stand on its own ground point, a few points above the
# panel's empty border.
step=$((zy + zh - cy - ch))
[ "${step#-}" -le 4 ] || fail "the two do not stand on one line: zozed $zy+$zh, clock $cy+$ch"
[ $((cx + cw)) -le "$zx" ] || [ "$cx" -ge $((zx + zw)) ] || fail "the clock covers Zozed: $cx $cw / $zx $zw"
sleep 0.3
screenshot two-characters

# 3. "Hide characters" and "Show characters" toggle the collection.
open_tray_menu
click_item "Hide characters"
wait_for 15 is_visible no || fail "Hide characters left them visible"
sleep 0.3
screenshot hidden
open_tray_menu
click_item "Show characters"
wait_for 15 is_visible yes || fail "Show characters left them hidden"
on_screen "zozed clock focused clock" || fail "showing changed the set: $REPLY"
sleep 0.3

# 4. Switched off, Zozed rests in its place (the characters' own windows are not drawn yet; the
#    placeholder is). A right click on it (not focused) opens its menu, whose items act on Zozed.
ask "switch zozed off Zozed is resting." switched || fail "no answer to the switch"
wait_for 10 drawn_point zozed || { screenshot "nothing-drawn-zozed"; fail "nothing of zozed is drawn on row $ART_Y"; }
screenshot zozed-resting
xdotool mousemove "$ART_X" "$ART_Y"
sleep 0.2
xdotool click 3
wait_for 10 item_shown "Zozed · Focus" || { screenshot no-context-menu; fail "a right click on Zozed opened no menu of his"; }
click_item "Character actions"
wait_for 10 item_shown "Start focus" || fail "the resting Zozed's menu has no actions"
[ "${REPLY##* }" = disabled ] || { screenshot resting-menu; fail "the resting Zozed's actions: $REPLY"; }
ask "item Hide Zozed" item
[ "${REPLY##* }" = enabled ] || fail "the rest of the resting Zozed's menu: $REPLY"
screenshot context-menu
click_item "Hide Zozed"
wait_for 15 on_screen "clock focused clock" || fail "Hide Zozed from its own menu: $REPLY"
sleep 0.3
screenshot zozed-hidden

# 5. The clock switched off while focused shows its notice at once; closed, the notice comes back with a
#    click on the resting clock.
ask "switch clock off The clock tower is resting." switched || fail "no answer to the switch"
wait_for 10 bubble_says "shown The clock tower is resting." || { screenshot no-notice; fail "the switch brought no notice: $REPLY"; }
screenshot clock-resting
ask close-bubble "bubble closed"
wait_for 10 bubble_says hidden || fail "the notice did not close: $REPLY"
wait_for 10 drawn_point clock || { screenshot "nothing-drawn-clock"; fail "nothing of clock is drawn on row $ART_Y"; }
xdotool mousemove "$ART_X" "$ART_Y"
sleep 0.2
xdotool click 1
wait_for 10 bubble_says "shown The clock tower is resting." || { screenshot no-notice-on-click; fail "a click on the resting clock: $REPLY"; }
screenshot notice-on-click

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "menus: ok"
