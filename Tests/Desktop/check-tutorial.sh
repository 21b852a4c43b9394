# The first-run tutorial on a fresh home: the card greets the user beside the focus light, moves on to
# the click step by itself, and Escape pressed while another window has the keyboard ends it and records
# it; the next launch shows no tutorial until the settings replay it. With the record gone, the card's
# Skip button ends it too. At the try-focus step the quick actions stand in for the card, stay when another
# program's window takes the keyboard, and their Skip ends the tutorial.
# A returning user's three characters step aside for the tutorial: the breathing guide chosen from the swap
# menu at the swap step takes the card, in her colours, and the three come back when the tutorial ends.
# Escape ends a replayed tutorial at the try-focus step, and while the characters are hidden, with a terminal
# holding the keyboard each time; the terminal has its Escape back afterwards.
# Last, as a user who may not read the focus timer's file: the tutorial's Start focus starts the demonstration
# at once, which counts its own 25 minutes, not the user's 50; the file keeps its bytes through the tutorial,
# also once it reads again, and afterwards the light holds the user's own timer. With the file unreadable at
# the next launch the light's quick actions say why in full and take no Start focus; readable, Start focus
# counts the user's 50 minutes.
# TUTORIAL_COMPOSITOR=1 runs it all under xcompmgr (by hand).
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
other_pid=
term_pid=
compositor_pid=
bus_pid=
trap '[ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null; [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null;
  [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null' EXIT
if [ "${TUTORIAL_COMPOSITOR:-0}" = 1 ]; then
  xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
  compositor_pid=$!
fi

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
# Their "Skip" ends the tutorial.
click_until 10 "at_step none" click_in_window "Character quick actions" 170 121 ||
  { screenshot failed-skip-actions; fail "Skip in the quick actions did not end the tutorial"; }
wait_for 15 eval '! actions_shown' || fail "the quick actions stayed after the tutorial ended"
stop_driven
kill "$other_pid" 2>/dev/null || true
other_pid=

# 6. A returning user with three characters out and the clock focused, who never finished the tutorial.
cat >"$settings" <<'JSON'
{"collection.onScreen": ["zozed", "clock", "verivu"], "collection.activeCharacter": "clock",
 "collection.tutorialCompleted.v1": false, "dedazud.clock.desktopAnchor": "{900, 120}",
 "dedazud.verivu.desktopAnchor": "{560, 120}"}
JSON
on_screen() { ask onscreen onscreen && [ "$REPLY" = "onscreen $1" ]; }
# The card's palette, pointer side and frame: REPLY is "card PALETTE SIDE X Y W H".
card_is() { ask card card && [ "${REPLY#card }" != none ] && read -r _ CARD_PALETTE _ CX CY CW CH <<<"$REPLY" &&
  [ "$CARD_PALETTE" = "$1" ]; }
# An open menu shows the item; REPLY is "item X Y enabled|disabled".
item_shown() { ask "item $1" item && [ "$REPLY" != "item none" ]; }
click_item() {
  wait_for 15 item_shown "$1" || { screenshot "missing-item"; fail "no open menu shows $1"; }
  read -r _ x y _ <<<"$REPLY"
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool click 1
}
start_driven
wait_for 15 at_step 2 || fail "the returning user's tutorial did not reach the click step"
on_screen "zozed focused zozed" || fail "the tutorial's desktop holds more than the focus light: $REPLY"
click_until 10 "at_step 3" click_light || { screenshot failed-returning-try-focus; fail "no try-focus step"; }
wait_for 15 actions_shown || fail "no quick actions at the try-focus step"
# "Start focus" moves on to the swap step, where the card comes back.
click_until 10 "at_step 4" click_in_window "Character quick actions" 116 88 ||
  { screenshot failed-start-focus; fail "Start focus did not lead to the swap step"; }
wait_for 15 card_shown || fail "no card at the swap step"
sleep 0.4
screenshot 8-swap-step
# The light's own menu: opening it moves the tutorial on, and the breathing guide comes out in the light's place.
right_click_light() {
  local x y w h
  read -r x y w h < <(window_geometry "Zozed companion") || return 1
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 5))
  sleep 0.4
  xdotool click 3
}
click_until 10 'item_shown "Swap character"' right_click_light || { screenshot failed-menu; fail "no menu on the light"; }
at_step 6 || fail "opening the swap menu did not move the tutorial on: $REPLY"
click_item "Swap character"
sleep 0.3
screenshot 9-swap-menu
click_item "Vida"
wait_for 15 on_screen "vida focused vida" || { screenshot failed-swap; fail "the breathing guide did not come out: $REPLY"; }
# Once the menu has closed, the card stands beside her, in her colours.
wait_for 15 card_shown || { screenshot failed-card-after-swap; fail "no card after the swap"; }
wait_for 10 card_is vida || { screenshot failed-card-palette; fail "the card is not in the breathing guide's colours: $REPLY"; }
ask "art vida" "art vida" || fail "no answer about the breathing guide's art"
read -r _ _ vx vy vw vh <<<"$REPLY"
[ "$vw" -gt 0 ] || fail "no art for the breathing guide: $REPLY"
beside() { [ $((CX + CW)) -le $((vx + vw / 2)) ] || [ "$CX" -ge $((vx + vw / 2)) ]; }
beside && [ "$CY" -lt $((vy + vh)) ] && [ $((CY + CH)) -gt "$vy" ] ||
  fail "the card ($CX $CY $CW $CH) does not stand beside the breathing guide ($vx $vy $vw $vh)"
# As drawn: her white paper, none of the light's teal ring.
drawn_in_her_colours() {
  screenshot 10-login-beside-vida
  convert "$ARTIFACTS/10-login-beside-vida.png" -crop "${CW}x${CH}+${CX}+${CY}" +repage -format %c \
    histogram:info:- >"$WORK/card-colours"
  [ "$(sort -rn "$WORK/card-colours" | grep -v -i '#000000' | head -n1 | grep -o '#[0-9A-F]*')" = '#FEFDFC' ] &&
    ! grep -q -i '#7AA6A1' "$WORK/card-colours"
}
wait_for 10 drawn_in_her_colours || fail "the card is not drawn in the breathing guide's colours: $(sort -rn "$WORK/card-colours" | head -n3)"
# "Not now" on the card, then the closing step ends the tutorial by itself.
where() { ask "where $1" where && [ "$REPLY" != "where none" ]; }
click_button() {
  where "$1" || return 1
  read -r _ x y <<<"$REPLY"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
}
click_until 10 "at_step 7" click_button "Not now" || { screenshot failed-not-now; fail "Not now did not move on"; }
wait_for 15 at_step none || fail "the tutorial did not end after its last step"
wait_for 15 on_screen "zozed clock verivu focused clock" ||
  { screenshot failed-collection-back; fail "the characters of before did not come back: $REPLY"; }
[ "$(jq -c '.["collection.onScreen"]' "$settings")" = '["zozed","clock","verivu"]' ] ||
  fail "the saved characters changed: $(jq -c '.["collection.onScreen"]' "$settings")"
sleep 0.6
screenshot 11-collection-back

# 7. Escape ends the tutorial at the try-focus step while a terminal has the keyboard. The terminal writes the
#    code of every key it reads.
keys="$WORK/terminal-keys"
: >"$keys"
xterm -T tutorial-terminal -geometry 60x8+80+120 -e bash -c \
  'while IFS= read -rsn1 key; do printf "%d\n" "'"'"'$key" >>"$0"; done' "$keys" &
term_pid=$!
wait_for 20 xdotool search --onlyvisible --name '^tutorial-terminal$' || fail "the terminal did not open"
terminal=$(xdotool search --onlyvisible --name '^tutorial-terminal$' | head -n1)
focus_terminal() {
  xdotool windowactivate --sync "$terminal" 2>/dev/null || true
  wait_for 10 window_active "$terminal" || fail "the terminal did not get the keyboard"
}
escapes_read() { grep -c '^27$' "$keys" || true; }
# The terminal reads keys.
focus_terminal
xdotool type --delay 50 ab
wait_for 10 grep -q '^98$' "$keys" || fail "the terminal does not read keys: $(cat "$keys")"
ask replay replayed || fail "no answer to replay"
wait_for 15 at_step 2 || fail "the replayed tutorial did not reach the click step"
click_until 10 "at_step 3" click_light || fail "no try-focus step in the replayed tutorial"
wait_for 15 actions_shown || fail "no quick actions at the replayed try-focus step"
focus_terminal
sleep 0.5
screenshot 12-try-focus-beside-terminal
xdotool key Escape
wait_for 10 at_step none || { screenshot failed-escape-try-focus; fail "Escape at the try-focus step did not end the tutorial"; }
[ "$(escapes_read)" = 0 ] || fail "the terminal read the Escape that ended the tutorial"
wait_for 15 eval '! actions_shown' || fail "the quick actions stayed after the tutorial ended"
xdotool key Escape
wait_for 10 eval '[ "$(escapes_read)" = 1 ]' || fail "the terminal did not get Escape back: $(escapes_read)"

# 8. Escape ends the tutorial while the characters are hidden and the terminal has the keyboard.
ask replay replayed || fail "no answer to replay"
wait_for 15 at_step 2 || fail "the second replay did not reach the click step"
focus_terminal
xdotool key ctrl+alt+s
wait_for 10 eval 'ask state visible && [ "$REPLY" = "visible no" ]' || fail "the shortcut did not hide the characters"
wait_for 10 no_card || fail "the card stayed while the characters are hidden"
sleep 0.3
screenshot 13-hidden-terminal-has-keyboard
at_step 2 || fail "hiding the characters moved the tutorial: $REPLY"
xdotool key Escape
wait_for 10 at_step none || { screenshot failed-escape-hidden; fail "Escape while hidden did not end the tutorial"; }
[ "$(escapes_read)" = 1 ] || fail "the terminal read the Escape that ended the tutorial"
xdotool key Escape
wait_for 10 eval '[ "$(escapes_read)" = 2 ]' || fail "the terminal did not get Escape back: $(escapes_read)"
sleep 0.3
screenshot 14-ended-while-hidden
stop_driven
kill "$term_pid" 2>/dev/null || true
term_pid=

# 9. A focus timer file the user may not read. First the user's own timer, as the application writes it: 50, 10
#    and 30 minutes, three sessions done, rests started by hand.
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"
echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
mkdir -p "$(dirname "$timer")"
cat >"$timer" <<'JSON'
{"completedFocusSessions": 3, "phase": "focus", "phaseDuration": 3000, "remainingSeconds": 3000,
 "settings": {"focusMinutes": 50, "longBreakEvery": 4, "longBreakMinutes": 30, "shortBreakMinutes": 10,
              "startRestsAutomatically": false},
 "status": "idle"}
JSON
light_is() { ask light "light " && [[ "$REPLY" =~ ^light\ $1$ ]]; }
start_driven
wait_for 15 light_is "50:00 focus idle" || fail "the user's timer was not read: $REPLY"
stop_driven
jq -e '.settings.focusMinutes == 50 and .completedFocusSessions == 3 and .settings.startRestsAutomatically == false' \
  "$timer" >/dev/null || fail "the user's timer was not kept: $(cat "$timer")"
cp "$timer" "$WORK/timer-before"
unchanged() { cmp -s "$timer" "$WORK/timer-before"; }

# Root reads any file, so from here the application runs as an unprivileged user, with a fresh tutorial.
echo '{}' >"$settings"
chmod 000 "$timer"
become_unprivileged
bus_pid="$USER_BUS_PID"
"${as_user[@]}" test -r "$timer" && fail "user $("${as_user[@]}" id -u) can still read the timer file"
said_once() {
  local line
  line=$(grep -F "$1" "$log") || return 1
  [ "$(wc -l <<<"$line")" = 1 ] && [ "$(grep -o -i "could not read" <<<"$line" | wc -l)" = 1 ]
}
start_driven
wait_for 15 at_step 2 || fail "no tutorial for the unprivileged user: $(tail -n 20 "$log")"
wait_for 10 said_once "Zozed could not read its timer “$timer”: Permission denied" ||
  fail "the timer's line does not say once and plainly that it could not read: $(grep -i "could not read" "$log")"
click_until 10 "at_step 3" click_light || { screenshot failed-unreadable-try-focus; fail "no try-focus step"; }
wait_for 15 actions_shown || fail "no quick actions at the try-focus step"
sleep 0.4
screenshot 15-unreadable-try-focus
# Start focus starts the demonstration whatever the file: the tutorial moves on, and the light counts the
# demonstration's own 25 minutes.
click_until 10 "at_step 4" click_in_window "Character quick actions" 116 88 ||
  { screenshot failed-unreadable-start; fail "Start focus did not start the demonstration"; }
wait_for 10 light_is "2[45]:[0-5][0-9] focus running" || fail "the demonstration does not count 25 minutes: $REPLY"
screenshot 16-unreadable-demo-counts
unchanged || fail "the demonstration wrote the timer file: $(cat "$timer")"
# The file reads again during the tutorial: the demonstration goes on, and nothing is written.
chmod 600 "$timer"
sleep 2
light_is "2[45]:[0-5][0-9] focus running" || fail "the demonstration took the file's timer: $REPLY"
unchanged || fail "the timer file was written during the tutorial: $(cat "$timer")"
xdotool key Escape
wait_for 10 at_step none || { screenshot failed-unreadable-escape; fail "Escape did not end the tutorial"; }
# Afterwards the light holds the user's own timer, and the file is as it was.
wait_for 10 light_is "50:00 focus idle" || fail "the user's timer did not come back: $REPLY"
ask timer timer && [ "$REPLY" = "timer focus idle" ] || fail "the user's timer is $REPLY"
unchanged || fail "the timer file changed with the tutorial: $(cat "$timer")"
screenshot 17-after-the-tutorial
stop_driven

# The next launch with the file unreadable: the light's quick actions say why in full and take no Start focus.
chmod 000 "$timer"
start_driven
wait_for 15 ask tutorial tutorial || fail "no answer"
at_step none || fail "the tutorial came back: $REPLY"
bubble_state() { ask bubble-state "bubble-state " && [ "${REPLY#bubble-state }" != none ]; }
click_until 10 bubble_state click_light || { screenshot failed-unreadable-actions; fail "no quick actions"; }
sleep 0.4
screenshot 18-unreadable-quick-actions
read -r _ fits lines <<<"$REPLY"
[ "$fits" = whole ] || fail "the quick actions cut their state line: $lines"
[ "$(tr -d ' |' <<<"$lines")" = "Can’treadfocus-timer.json:Permissiondenied" ] ||
  fail "the quick actions say '$lines'"
click_in_window "Character quick actions" 116 88
wait_for 10 grep -q "Zozed did not start its timer: Can’t read focus-timer.json: Permission denied" "$log" ||
  fail "Start focus was not refused"
light_is "25:00 focus idle" || fail "the light started all the same: $REPLY"
bubble_state || fail "the quick actions closed on the refused Start focus"
unchanged || fail "the refused Start focus wrote the timer file"
# Readable again: Start focus reads the user's timer and counts their 50 minutes.
chmod 600 "$timer"
click_until 10 'light_is "(50:00|49:[0-5][0-9]) focus running"' click_in_window "Character quick actions" 116 88 ||
  fail "Start focus did not count the user's 50 minutes: $REPLY"
jq -e '.settings.focusMinutes == 50 and .completedFocusSessions == 3 and .settings.startRestsAutomatically == false
  and .status == "running"' "$timer" >/dev/null || fail "the running timer is not the user's: $(cat "$timer")"
screenshot 19-readable-counts-the-users-timer
stop_driven
echo "tutorial: ok"
