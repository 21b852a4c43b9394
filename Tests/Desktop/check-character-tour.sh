# Every character in turn, picked from the tray menu's "Swap character" the way a user does, comes out in the
# focused character's place, and a click on its art brings out its main panel: a window of the expected size,
# drawn. One start for them all; a screenshot of each. TOUR_COMPOSITOR=1 runs it under xcompmgr (by hand).
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"

# The driven app reads commands from descriptor 4 and answers on descriptor 5 (its standard output; its log
# goes to "$log"): reading answers off a pipe costs no polling, which keeps the tour quick on a loaded machine.
start_tour_app() {
  mkfifo "$WORK/commands" "$WORK/answers"
  "$app" --mute-interface-for-testing <"$WORK/commands" >"$WORK/answers" 2>>"$log" &
  APP_PID=$!
  exec 4>"$WORK/commands" 5<"$WORK/answers"
}

# tell COMMAND PREFIX: sends the command and sets REPLY to the next answer starting with PREFIX.
tell() {
  local line
  echo "$1" >&4
  while IFS= read -r -t 15 line <&5; do
    echo "$line" >>"$log"
    [[ "$line" == "$2"* ]] && { REPLY=$line; return 0; }
  done
  return 1
}

# window TITLE: the shown window's "X Y W H" in WINDOW; fails while none shows.
window() { tell "window $1" window && [ "$REPLY" != "window none" ] && WINDOW=${REPLY#window }; }
no_window() { tell "window $1" window && [ "$REPLY" = "window none" ]; }
on_screen() { tell onscreen onscreen && [ "$REPLY" = "onscreen $1" ]; }

# shows_item TITLE: an open menu shows the item; REPLY is "item X Y enabled|disabled".
shows_item() { tell "item $1" item && [ "$REPLY" != "item none" ]; }

# click_item TITLE: clicks the item of an open menu.
click_item() {
  wait_for 15 shows_item "$1" || { screenshot "missing-item"; fail "no open menu shows $1"; }
  read -r _ x y _ <<<"$REPLY"
  xdotool mousemove "$x" "$y" click 1
}

# A press that comes while the tray is still busy with the last menu can be lost: a few tries.
open_tray_menu() {
  for _ in 1 2 3; do
    xdotool mousemove "$TRAY_X" "$TRAY_Y" sleep 0.15 click 3
    wait_for 5 shows_item "Swap character" && return 0
  done
  screenshot "no-tray-menu"
  fail "the tray menu did not open"
}

# Menu title, id, the window a click brings out, its size ("-" where its content decides).
tour=(
  "Zozed|zozed|Character quick actions|246 160"
  "Vida|vida|Character quick actions|246 160"
  "Ziruru Vira|clock|Ziruru Vira · World clocks|300 262"
  "Verivu|verivu|Verivu, today|340 154"
  "Zeredo|zeredo|Zeredo · Music|322 238"
  "Dodi|dodi|Character quick actions|272 228"
  "Intern|intern|Intern|420 180"
  "Intern Orlek|intern-orlek|Character quick actions|246 160"
  "Zozuz|devwatch|Zozuz, Dev watch|-"
  "Sisu|snake|Character quick actions|246 160"
)

if [ "${TOUR_COMPOSITOR:-0}" = 1 ]; then
  xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
  pids+=($!)
fi
start_tour_app
wait_for 60 window "Zozed companion" || fail "the focus light did not appear: $(cat "$log")"
wait_for 15 tray_icon || { screenshot failed; fail "no icon in the tray"; }

# The swap menu lists exactly the characters of the tour.
open_tray_menu
click_item "Swap character"
wait_for 15 shows_item "Sisu" || fail "the swap menu did not open"
tell items items
expected="items"
separator=" "
for row in "${tour[@]}"; do
  expected+="$separator${row%%|*}"
  separator="|"
done
[ "$REPLY" = "$expected" ] || { screenshot swap-menu; fail "the swap menu lists: $REPLY"; }
xdotool key Escape Escape
no_menu() { tell items items && [ "$REPLY" = items ]; }
wait_for 15 no_menu || fail "Escape left a menu open: $REPLY"

n=0
for row in "${tour[@]}"; do
  IFS='|' read -r title id window size <<<"$row"
  n=$((n + 1))
  started=$SECONDS
  open_tray_menu
  click_item "Swap character"
  click_item "$title"
  wait_for 10 on_screen "$id focused $id" || { screenshot "$n-$id-not-out"; fail "$title did not come out: $REPLY"; }
  # The art's middle, a little low: every character's body is drawn there.
  tell "art $id" "art $id" && read -r _ _ x y w h <<<"$REPLY" && [ "$w" -gt 0 ] || fail "no art for $title: $REPLY"
  # The pointer check that lets clicks through to the art runs every 0.15 s.
  click_art() { xdotool mousemove $((x + w / 2)) $((y + h * 3 / 5)) sleep 0.3 click 1; }
  click_until 10 'window "$window"' click_art || { screenshot "$n-$id-nothing"; fail "a click on $title brought out no $window"; }
  # Looked at until it has its size and its middle is drawn over the black desktop.
  shown_and_drawn() {
    window "$window" && read -r wx wy ww wh <<<"$WINDOW" && { [ "$size" = - ] || [ "$ww $wh" = "$size" ]; } &&
      screenshot "$n-$id" &&
      middle=$(convert "$ARTIFACTS/$n-$id.png" -format "%[hex:p{$((wx + ww / 2)),$((wy + wh / 2))}]" info:) &&
      [ "$middle" != 000000 ]
  }
  wait_for 15 shown_and_drawn || {
    [ "$size" = - ] || [ "$ww $wh" = "$size" ] || fail "$title's $window is $ww x $wh, not $size"
    fail "$title's $window is not drawn"
  }
  echo "$title: $window $ww x $wh at $wx $wy ($((SECONDS - started)) s)"
  xdotool key Escape
  wait_for 15 no_window "$window" || { screenshot "$n-$id-stays"; fail "Escape left $title's $window"; }
done

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "character tour: ok"
