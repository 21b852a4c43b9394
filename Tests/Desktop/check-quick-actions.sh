# Quick actions on the desktop: a click on the focus light opens its bubble beside the art, pointing at it, on
# whichever side has room; "Start focus" starts the timer and the state line counts; Escape closes the bubble;
# bringing another character out puts it where the light stood and saves the collection.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"
mkdir -p "$(dirname "$settings")"

# Prints "X Y W H" of the visible window with the name (Qt's top-left pixels).
geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
bubble_shown() { geometry_of "Character quick actions" >/dev/null; }
bubble_gone() { ! bubble_shown; }
read_light() { read -r LX LY LW LH < <(geometry_of "Zozed companion") || fail "no focus light"; }
read_bubble() { read -r BX BY BW BH < <(geometry_of "Character quick actions") || fail "no bubble"; }
click_light() {
  xdotool mousemove $((LX + LW / 2)) $((LY + LH * 3 / 5))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
  wait_for 15 bubble_shown || fail "a click on the light opened no bubble ($1)"
  sleep 0.3
  read_bubble
}
crop_state() { convert "$ARTIFACTS/$1.png" -crop "180x18+$((BX + 18))+$((BY + 43))" +repage "$ARTIFACTS/$1-state.png"; }

# The driven app, once the focus light is on screen and read.
start_light() {
  start_driven
  wait_for 60 geometry_of "Zozed companion" >/dev/null || fail "the focus light did not appear: $(cat "$log")"
  sleep 1
  read_light
}

stop_driven() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}

# 1. The light at its default place near the right edge: the bubble opens on its left, pointing right.
echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
start_light
click_light "right of the screen"
screenshot bubble-left-of-light
[ $((BX + BW)) -le $((LX + LW / 2)) ] || fail "the bubble ($BX $BY $BW $BH) is not left of the light ($LX $LY $LW $LH)"
[ "$BW $BH" = "246 160" ] || fail "the bubble is $BW x $BH"

# Escape closes it.
xdotool key Escape
wait_for 15 bubble_gone || fail "Escape did not close the bubble"

# "Start focus" (the large button) starts the timer: the state line turns from ready to focusing, and the
# light's badge counts down beside the open bubble.
click_light "again"
screenshot ready
crop_state ready
click_until 10 "grep -q '\"status\" *: *\"running\"' '$timer'" click_in_window "Character quick actions" 116 88 ||
  fail "Start focus did not start the timer"
bubble_shown || fail "the bubble closed when the timer started"
# Pictures taken until the change shows, however slowly the machine draws.
state_changed() {
  screenshot counting-1 && crop_state counting-1 || return 1
  changed=$(compare -metric AE "$ARTIFACTS/ready-state.png" "$ARTIFACTS/counting-1-state.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 0 ]
}
wait_for 15 state_changed || fail "the state line did not change when the timer started"
crop_light() { convert "$ARTIFACTS/$1.png" -crop "${LW}x${LH}+${LX}+${LY}" +repage "$ARTIFACTS/$1-light.png"; }
crop_light counting-1
light_counted() {
  screenshot counting-2 && crop_light counting-2 || return 1
  changed=$(compare -metric AE "$ARTIFACTS/counting-1-light.png" "$ARTIFACTS/counting-2-light.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 0 ]
}
wait_for 15 light_counted || fail "the light did not count down ($changed pixels changed)"

# Another character brought out stands where the light stood, and the collection is saved. The light's ground
# point is the foot of his opaque art, 12 pixels above the bottom of his window; the tower's art fills its
# window down to the bottom edge.
anchor_x=$((LX + LW / 2)) anchor_y=$((LY + LH - 12))
echo "use clock" >&4
wait_for 10 geometry_of "Ziruru Vira companion" >/dev/null || fail "the clock tower did not come out"
# Read again until the tower stands on the light's ground point (checked one by one below).
on_anchor() {
  read -r CX CY CW CH < <(geometry_of "Ziruru Vira companion") &&
    [ "$anchor_x" -ge "$CX" ] && [ "$anchor_x" -le $((CX + CW)) ] && [ $((CY + CH - anchor_y)) -ge -4 ] &&
    [ $((CY + CH - anchor_y)) -le 4 ]
}
wait_for 15 on_anchor || true
screenshot swapped
# The anchor is a character's ground point, not its panel's middle: the tower's art sits off its panel's
# centre, so the light's anchor must fall inside the tower's panel and the bottoms must meet.
[ "$anchor_x" -ge "$CX" ] && [ "$anchor_x" -le $((CX + CW)) ] ||
  fail "the tower's panel spans x $CX-$((CX + CW)), away from the light's $anchor_x"
[ $((CY + CH - anchor_y)) -ge -4 ] && [ $((CY + CH - anchor_y)) -le 4 ] ||
  fail "the tower's panel ends at y $((CY + CH)), not at the light's $anchor_y"
bubble_gone || fail "the bubble stayed open after the swap"
saved() { python3 -c "import json,sys; d=json.load(open('$settings')); sys.exit(0 if $1 else 1)" 2>/dev/null; }
wait_for 15 saved "d.get('collection.onScreen') == ['clock'] and d.get('collection.activeCharacter') == 'clock'" ||
  fail "the collection was not saved: $(cat "$settings")"
saved "d.get('dedazud.clock.previousCharacter') == 'zozed'" || fail "the tower does not remember the light"
stop_driven

# 2. The light near the left edge: the bubble opens on its right, pointing left.
cat >"$settings" <<'JSON'
{
  "collection.tutorialCompleted.v1": true,
  "collection.onScreen": ["zozed"],
  "collection.activeCharacter": "zozed",
  "dedazud.zozed.frame": "{{30, 60}, {152, 225}}"
}
JSON
start_light
click_light "left of the screen"
screenshot bubble-right-of-light
[ "$BX" -ge $((LX + LW / 2)) ] || fail "the bubble ($BX $BY $BW $BH) is not right of the light ($LX $LY $LW $LH)"
stop_driven
echo "quick actions: ok"
