# The tray menu and the characters' context menus of the running application: the tray menu shows the focused
# character's header, the collection commands and the character's own actions, with Ctrl+J, Ctrl+, and Ctrl+Q
# beside their items, and those keys work while it is open; "Bring another…" puts a second character beside the
# first, its window level with the first one's; "Hide characters" and "Show characters" toggle the collection; in
# "Swap character" the active character's item shows a check mark beside its thumbnail; a right click on a
# character opens its menu, whose items and keys act on that character; a character switched off by the
# configuration rests in its place and a click on it shows its notice. Ctrl+Q with the tray menu open quits.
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
settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_pane_is() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.settingsPane.v2"))' \
    "$XDG_CONFIG_HOME/Quillabode/defaults.json" 2>/dev/null | grep -qx "$1"
}
# window_bottom TITLE: the bottom edge of the shown window with that title, in X11 pixels.
window_bottom() {
  ask "window $1" window && [ "$REPLY" != "window none" ] || return 1
  read -r _ _ y _ h <<<"$REPLY"
  echo $((y + h))
}

# key_ink SHOT TITLE: how many colours the right quarter of the open menu's item row holds in the screenshot,
# where a menu draws an item's key; one for a row with nothing there.
key_ink() {
  ask "item-box $2" item-box && [ "$REPLY" != "item-box none" ] || fail "no open menu shows $2"
  read -r _ x y w h <<<"$REPLY"
  convert "$ARTIFACTS/$1.png" -crop "$((w / 4))x$((h - 2))+$((x + w - w / 4 - 2))+$((y + 1))" +repage -format %k info:
}
# keys_shown SHOT TITLE...: each item shows its key, where "Smaller" (no key) shows nothing.
keys_shown() {
  local shot="$1" blank ink title
  shift
  blank=$(key_ink "$shot" Smaller)
  for title in "$@"; do
    ink=$(key_ink "$shot" "$title")
    [ "$ink" -gt $((blank + 2)) ] || fail "$shot: no key beside $title ($ink colours there, $blank beside Smaller)"
  done
}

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
sleep 0.3
screenshot tray-menu-keys
keys_shown tray-menu-keys "Quick actions" "Settings…" "Quit Quillabode"
click_item "Character actions"
wait_for 10 item_shown "Start focus" || { screenshot "no-actions"; fail "the character's actions are missing"; }
screenshot tray-menu
xdotool key Escape Escape
wait_for 10 item_gone "Swap character" || fail "Escape left the tray menu open"

# In "Swap character" the active character's item carries a check mark before its thumbnail: the thumbnails
# stand in one column after the check marks' own, so another character's row is blank there and the active one's
# holds its check mark.
open_tray_menu
click_item "Swap character"
wait_for 10 item_shown "Vida" || { screenshot "no-swap-menu"; fail "the Swap character menu did not open"; }
sleep 0.3
screenshot swap-menu
# check_ink SHOT TITLE: how many colours the row's first 20 pixels hold, where the check marks stand.
check_ink() {
  ask "item-box $2" item-box && [ "$REPLY" != "item-box none" ] || fail "no open menu shows $2"
  read -r _ x y w h <<<"$REPLY"
  convert "$ARTIFACTS/$1.png" -crop "20x$((h - 2))+$((x + 2))+$((y + 1))" +repage -format %k info:
}
blank=$(check_ink swap-menu Vida)
checked=$(check_ink swap-menu Zozed)
echo "check column: $checked colours beside Zozed, $blank beside Vida"
[ "$blank" -le 2 ] || fail "Vida's row is not blank before its thumbnail ($blank colours): the thumbnails stand in the check column"
[ "$checked" -gt $((blank + 2)) ] || fail "the active character's row shows no check mark ($checked colours, $blank beside Vida)"
ask "item-box Zozed" item-box
read -r _ x y w h <<<"$REPLY"
convert "$ARTIFACTS/swap-menu.png" -crop "${w}x${h}+${x}+${y}" +repage -scale 400% "$ARTIFACTS/swap-menu-active.png"
xdotool key Escape Escape Escape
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
# Their windows' bottoms are level; each character's feet stand on its own ground point above that bottom
# (the light's higher above it than the tower's).
zbottom=$(window_bottom "Zozed companion") && cbottom=$(window_bottom "Ziruru Vira companion") ||
  fail "no windows of the two: $REPLY"
step=$((zbottom - cbottom))
[ "${step#-}" -le 1 ] || { screenshot not-level; fail "the two windows are not level: zozed $zbottom, clock $cbottom"; }
[ $((cx + cw)) -le "$zx" ] || [ "$cx" -ge $((zx + zw)) ] || fail "the clock covers Zozed: $cx $cw / $zx $zw"
sleep 0.3
screenshot two-characters

# Ctrl+, pressed while the tray menu is open opens the settings on the focused clock's page, and the menu closes.
open_tray_menu
xdotool key ctrl+comma
wait_for 15 settings_shown || { screenshot no-settings-from-tray; fail "Ctrl+, in the open tray menu opened no settings"; }
wait_for 10 settings_pane_is clock || fail "Ctrl+, in the tray menu opened another page than the clock's"
wait_for 10 item_gone "Swap character" || fail "Ctrl+, left the tray menu open"
screenshot settings-from-tray-key
xdotool windowactivate --sync "$(settings_window)" 2>/dev/null || true
xdotool key Escape
wait_for 10 eval '! settings_shown' || fail "Escape did not close the settings window"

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
sleep 0.3
screenshot context-menu-keys
keys_shown context-menu-keys "Quick actions" "Settings…" "Quit Quillabode"
# Its Ctrl+, acts on Zozed, not on the focused clock.
xdotool key ctrl+comma
wait_for 15 settings_shown || { screenshot no-settings-from-context; fail "Ctrl+, in Zozed's menu opened no settings"; }
wait_for 10 settings_pane_is zozed || fail "Ctrl+, in Zozed's menu opened another page than his"
wait_for 10 item_gone "Zozed · Focus" || fail "Ctrl+, left Zozed's menu open"
xdotool windowactivate --sync "$(settings_window)" 2>/dev/null || true
xdotool key Escape
wait_for 10 eval '! settings_shown' || fail "Escape did not close the settings window"
xdotool mousemove "$ART_X" "$ART_Y"
sleep 0.2
xdotool click 3
wait_for 10 item_shown "Zozed · Focus" || { screenshot no-context-menu-again; fail "a second right click on Zozed opened no menu"; }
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

# Ctrl+Q with the tray menu open quits.
open_tray_menu
xdotool key ctrl+q
wait_for 20 eval '! kill -0 "$APP_PID" 2>/dev/null' || { screenshot still-running; fail "Ctrl+Q in the open tray menu did not quit"; }
APP_STATUS=0
wait "$APP_PID" || APP_STATUS=$?
exec 4>&-
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "menus: ok"
