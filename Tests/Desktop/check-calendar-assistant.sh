# The calendar assistant on the desktop: the first time it comes out its bubble opens beside it on the welcome
# step; "Later" turns the bubble into the action buttons; Escape closes it; a click on the character opens the
# actions again. The bubble stands on the character's left while there is room there, and on its right against
# the screen's left edge (checked under a compositing manager).
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")" "$WORK"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"

# Global points, y up from the bottom of the 900-pixel screen.
place_intern() {
  cat >"$settings" <<JSON
{
  "collection.onScreen": ["intern"],
  "collection.activeCharacter": "intern",
  "collection.tutorialCompleted.v1": true,
  "dedazud.intern.desktopAnchor": "{$1, 120}",
  "dedazud.intern.desktopHeight": 200
}
JSON
}

bubble() { ask assistant "assistant " && read -r _ SHOWN BX BY BW BH SIDE <<<"$REPLY"; }
bubble_is() { bubble && [ "$SHOWN" = shown ] && [ "$BW" = "$1" ] && [ "$BH" = "$2" ]; }
bubble_hidden() { bubble && [ "$SHOWN" = hidden ]; }
art() { ask "art intern" "art " && read -r _ _ AX AY AW AH <<<"$REPLY" && [ "$AW" -gt 0 ]; }
click_button() {
  ask "assistant button $1" "assistant button " && [ "$REPLY" != "assistant button none" ] ||
    fail "no $1 in the bubble: $REPLY"
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
}
click_art() {
  xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
stop_driven() {
  exec 4>&-
  stop_app TERM
}

# 1. First time out, near the right edge: the welcome opens on the character's left, pointing right.
place_intern 1240
start_driven
wait_for 30 art || fail "the calendar assistant did not come out: $(tail -n 20 "$log")"
wait_for 10 bubble_is 420 180 || fail "no welcome bubble of 420 x 180: $REPLY"
[ "$SIDE" = right ] && [ $((BX + BW)) -le "$AX" ] || fail "the welcome is not left of the art ($AX): $REPLY"
sleep 0.5
screenshot welcome

# 2. Later: the action buttons, 246 x 160, still beside the character.
click_button Later
wait_for 5 bubble_is 246 160 || fail "Later did not turn the bubble into the actions: $REPLY"
[ $((BX + BW)) -le "$AX" ] || fail "the actions are not left of the art: $REPLY"
sleep 0.3
screenshot actions

# 3. Escape closes it; a click on the character opens the actions again.
xdotool key Escape
wait_for 5 bubble_hidden || fail "Escape left the bubble open: $REPLY"
click_art
wait_for 5 bubble_is 246 160 || fail "a click on the character opened no actions: $REPLY"
xdotool key Escape
wait_for 5 bubble_hidden || fail "the second Escape left the bubble open: $REPLY"
stop_driven

# 4. Under a compositor, against the left edge, from a fresh start: the welcome flips to the character's right.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
COMPOSITOR=$!
trap 'kill $COMPOSITOR 2>/dev/null || true' EXIT
place_intern 90
start_driven
wait_for 30 art || fail "the calendar assistant did not come back: $(tail -n 20 "$log")"
wait_for 10 bubble_is 420 180 || fail "no welcome against the left edge: $REPLY"
[ "$SIDE" = left ] && [ "$BX" -ge $((AX + AW)) ] || fail "the welcome did not flip to the right: $REPLY (art $AX $AW)"
sleep 0.5
screenshot welcome-right-composited
xdotool key Escape
wait_for 5 bubble_hidden || fail "Escape left the composited bubble open: $REPLY"
stop_driven
echo "calendar assistant: ok"
