# The personal intern, chosen from the settings' collection, stands on the desktop in its idle art: the
# desktop shows around it without a compositing manager, a click opens its quick actions, a right click its
# menu, a drag moves it, and a restart brings it back where it was left. With a compositing manager it
# still shows.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"

geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
pixel() { convert "$ARTIFACTS/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
shows_desktop() { [ "$(pixel "$1" "$2" "$3")" = "$(pixel "$1" 5 5)" ]; }
all_shaped() { ask shapes "shapes " && read -r _ s _ n <<<"$REPLY" && [ "$n" -gt 0 ] && [ "$s" = "$n" ]; }
intern_on_screen() { ask onscreen "onscreen " && [[ "$REPLY" == *" intern-orlek "* ]]; }
art_of_intern() { ask "art intern-orlek" "art " && read -r _ _ AX AY AW AH <<<"$REPLY" && [ "$AW" -gt 0 ] && [ "$AH" -gt 0 ]; }
menu_item() { ask "item $1" "item " && [[ "$REPLY" == "item "*" enabled" ]]; }
bubble_shown() { geometry_of "Character quick actions" >/dev/null; }

mkdir -p "$WORK"
start_driven
wait_for 60 geometry_of "Zozed companion" >/dev/null || fail "the focus light did not appear: $(cat "$log")"

# 1. Chosen: it comes on screen.
ask "use intern-orlek" "using " || fail "no answer to use"
wait_for 20 geometry_of "Intern Orlek companion" >/dev/null || fail "the intern did not appear: $(tail -n 20 "$log")"
wait_for 15 intern_on_screen || fail "the intern is not on screen: $REPLY"
read -r IX IY IW IH < <(geometry_of "Intern Orlek companion")
wait_for 15 art_of_intern || fail "no art for the intern: $REPLY"
[ "$AX" -ge "$IX" ] && [ "$AY" -ge "$IY" ] && [ $((AX + AW)) -le $((IX + IW)) ] && [ $((AY + AH)) -le $((IY + IH)) ] ||
  fail "the art ($AX $AY $AW $AH) is not inside the intern's window ($IX $IY $IW $IH)"
wait_for 20 all_shaped || fail "the intern's panel was not cut to its art: $REPLY"
# Pictures taken until the cut panel is drawn, however slowly the machine draws.
drawn_cut() {
  screenshot intern-without-compositor && shows_desktop intern-without-compositor $((IX + 1)) $((IY + 1)) &&
    ! shows_desktop intern-without-compositor $((AX + AW / 2)) $((AY + AH / 2))
}
wait_for 15 drawn_cut || {
  shows_desktop intern-without-compositor $((IX + 1)) $((IY + 1)) || fail "the intern's empty corner is not the desktop"
  fail "the intern's art is not drawn"
}

# 2. A click opens its quick actions; a right click its menu.
xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
sleep 0.4 # the pointer check runs every 0.15 s
xdotool click 1
wait_for 15 bubble_shown || fail "a click on the intern opened no quick actions"
screenshot intern-quick-actions
xdotool key Escape
wait_for 15 eval '! bubble_shown' || fail "Escape did not close the quick actions"
xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
sleep 0.4
xdotool click 3
wait_for 15 menu_item "Hide Intern Orlek" || fail "a right click on the intern opened no menu with its items: $REPLY"
screenshot intern-menu
xdotool key Escape
wait_for 15 eval '! menu_item "Hide Intern Orlek"' || fail "Escape left the menu open"

# 3. A drag moves it; a restart brings it back there.
xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
sleep 0.4
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((AX + AW / 2 - step * 20)) $((AY + AH / 2 - step * 5))
  sleep 0.1
done
xdotool mouseup 1
dragged() { read -r MX MY _ _ < <(geometry_of "Intern Orlek companion") && [ $((IX - MX)) -ge 100 ]; }
wait_for 15 dragged || fail "the drag did not move the intern: $IX $IY -> $MX $MY"
# Read once the last moves of the drag are done: the place holds still for half a second.
holds_still() {
  local before="$MX $MY"
  sleep 0.5
  read -r MX MY _ _ < <(geometry_of "Intern Orlek companion") && [ "$MX $MY" = "$before" ]
}
wait_for 15 holds_still || fail "the intern did not come to rest after the drag: $MX $MY"
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"

start_driven
wait_for 60 geometry_of "Intern Orlek companion" >/dev/null || fail "the intern did not come back after a restart"
back_there() { read -r RX RY _ _ < <(geometry_of "Intern Orlek companion") && [ "$RX" = "$MX" ] && [ "$RY" = "$MY" ]; }
wait_for 15 back_there || fail "the intern came back at $RX $RY, not where it was left ($MX $MY)"
screenshot intern-after-restart

# 4. Under a compositing manager it still shows.
if command -v xcompmgr >/dev/null; then
  xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
  COMPOSITOR_PID=$!
  trap 'kill "$COMPOSITOR_PID" 2>/dev/null || true' EXIT
  wait_for 15 art_of_intern || fail "no art for the intern under a compositor: $REPLY"
  drawn_composited() {
    art_of_intern && screenshot intern-with-compositor &&
      ! shows_desktop intern-with-compositor $((AX + AW / 2)) $((AY + AH / 2))
  }
  wait_for 15 drawn_composited || fail "with a compositor the intern is not drawn"
  kill "$COMPOSITOR_PID"
  wait "$COMPOSITOR_PID" 2>/dev/null || true
fi

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "stand-ins: ok"
