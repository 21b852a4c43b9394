# The first-run tutorial on a fresh home: the card greets the user beside the focus light, moves on to
# the click step by itself, and Escape pressed while another window has the keyboard ends it and records
# it; the next launch shows no tutorial until the settings replay it. With the record gone, the card's
# Skip button ends it too. At the try-focus step the quick actions stand in for the card, stay when another
# program's window takes the keyboard, and their Skip ends the tutorial.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
other_pid=
trap '[ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null' EXIT

stop_driven() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}


at_step() { ask tutorial tutorial && [ "$REPLY" = "tutorial $1" ]; }
card() { xdotool search --onlyvisible --name '^Quillabode Tutorial$' 2>/dev/null | head -n1; }
card_shown() { [ -n "$(card)" ]; }
no_card() { [ -z "$(card)" ]; }
recorded() { grep -q '"collection.tutorialCompleted.v1": *true' "$settings" 2>/dev/null; }

# 1. First launch: the arrival card, then the click step after two seconds.
[ ! -e "$settings" ] || fail "the home is not fresh"
start_driven
wait_for 15 at_step 1 || fail "no tutorial at the first launch"
wait_for 15 card_shown || { screenshot failed-arrival; fail "no card on screen"; }
sleep 0.6
screenshot 1-arrival
wait_for 15 at_step 2 || fail "the arrival step did not move on to the click step"
sleep 0.4
screenshot 2-click

# 2. Escape pressed while another program's window has the keyboard ends it.
xmessage -center "another program" &
other_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^xmessage$' || fail "the other window did not open"
other_window=$(xdotool search --onlyvisible --name '^xmessage$' | head -n1)
xdotool windowactivate --sync "$other_window" 2>/dev/null || true
wait_for 10 window_active "$other_window" || fail "the other window did not get the keyboard"
# A second Escape does no harm once the first ended it.
click_until 10 "at_step none" xdotool key Escape || { screenshot failed-escape; fail "Escape did not end the tutorial"; }
wait_for 10 no_card || fail "the card stayed on screen"
screenshot 3-ended-by-escape
stop_driven
kill "$other_pid" 2>/dev/null || true
other_pid=
recorded || fail "the completed tutorial was not recorded"

# 3. The next launch shows no tutorial; the settings' "replay" runs it again, and the characters of
#    before come back when it ends.
start_driven
wait_for 15 ask tutorial tutorial || fail "no answer"
sleep 1
at_step none || fail "the tutorial came back"
no_card || fail "a card shows at the second launch"
screenshot 4-second-launch
ask onscreen onscreen || fail "no answer"
before="$REPLY"
ask replay replayed || fail "no answer to replay"
wait_for 15 at_step 1 || fail "replay did not start the tutorial"
wait_for 15 card_shown || fail "no card after replay"
sleep 0.6
screenshot 5-replayed
click_until 10 "at_step none" xdotool key Escape || fail "Escape did not end the replayed tutorial"
ask onscreen onscreen || fail "no answer"
[ "$REPLY" = "$before" ] || fail "the characters did not come back: $REPLY, expected $before"
stop_driven

# 4. Without the record the tutorial runs again, and its Skip button ends it.
echo '{}' >"$settings"
start_driven
wait_for 15 at_step 1 || fail "no tutorial without the record"
wait_for 15 card_shown || fail "no card on screen"
sleep 0.6
# Skip sits at the right end of the sentence row, inside the bubble's padding; read where the card is at each try.
click_skip() {
  eval "$(xdotool getwindowgeometry --shell "$(card)")"
  xdotool mousemove $((X + WIDTH - 30 - 12)) $((Y + 16 + 10)) click 1
}
click_until 10 "at_step none" click_skip || { screenshot failed-skip; fail "Skip did not end the tutorial"; }
screenshot 6-skipped
stop_driven
recorded || fail "the skipped tutorial was not recorded"

# 5. The try-focus step: a click on the light at the click step opens its quick actions in the card's place;
#    another program's window taking the keyboard leaves them on screen.
echo '{}' >"$settings"
window_geometry() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
actions_shown() { window_geometry "Character quick actions" >/dev/null; }
click_light() {
  local x y w h
  read -r x y w h < <(window_geometry "Zozed companion") || return 1
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 5))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
start_driven
wait_for 15 at_step 2 || fail "the tutorial did not reach the click step"
click_until 10 "at_step 3" click_light || { screenshot failed-try-focus; fail "a click did not lead to the try-focus step"; }
wait_for 15 actions_shown || { screenshot failed-actions; fail "no quick actions at the try-focus step"; }
xmessage -center "another program" &
other_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^xmessage$' || fail "the other window did not open"
other_window=$(xdotool search --onlyvisible --name '^xmessage$' | head -n1)
xdotool windowactivate --sync "$other_window" 2>/dev/null || true
wait_for 10 window_active "$other_window" || fail "the other window did not get the keyboard"
# Losing the keyboard is heard at once; the quick actions must still be there a while after.
sleep 1
screenshot 7-try-focus-beside-another-program
actions_shown || fail "the quick actions went when another window took the keyboard"
at_step 3 || fail "the tutorial left the try-focus step: $REPLY"
# The card's global Escape rests while the quick actions stand in for it: their "Skip" ends the tutorial.
click_until 10 "at_step none" click_in_window "Character quick actions" 170 121 ||
  { screenshot failed-skip-actions; fail "Skip in the quick actions did not end the tutorial"; }
wait_for 15 eval '! actions_shown' || fail "the quick actions stayed after the tutorial ended"
stop_driven
kill "$other_pid" 2>/dev/null || true
other_pid=
echo "tutorial: ok"
