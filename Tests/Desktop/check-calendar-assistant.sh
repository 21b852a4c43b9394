# The calendar assistant on the desktop: the first time it comes out its bubble opens beside it on the welcome
# step. Setup walks calendar access (the question dialog), the labels of two writable calendars, the brain (a
# stand-in claude) and the voice, and ends on the action buttons. Typed questions show the day's agenda and a
# proposed move with YES and Cancel; YES moves the event in the calendar service. Escape closes the bubble; a
# click on the character opens the actions again. The bubble stands on the character's left while there is room
# there, and on its right once the character is dragged against the screen's left edge (checked under a
# compositing manager started meanwhile).
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")" "$WORK"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"
for program in python3 /usr/libexec/evolution-source-registry /usr/libexec/evolution-calendar-factory; do
  command -v "$program" >/dev/null 2>&1 || [ -x "$program" ] || fail "missing $program"
done

# The desktop's calendar service starts on the check's session bus over two writable local calendars: the
# built-in "Personal" one with a standup a little ahead of the clock, and "Work". The stand-in claude answers by keywords.
export TZ=UTC
tools="$(dirname "$0")/../Tools/assistant"
. "$tools/times.sh"
mkdir -p "$HOME/.local/bin" "$XDG_DATA_HOME/evolution/calendar/system" "$XDG_DATA_HOME/evolution/calendar/quillabode-work" \
  "$XDG_CONFIG_HOME/evolution/sources"
cp "$tools/claude" "$HOME/.local/bin/claude"
personal_ics="$XDG_DATA_HOME/evolution/calendar/system/calendar.ics"
standup_ics "$tools/calendar.ics" >"$personal_ics"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode//check//EN\r\nEND:VCALENDAR\r\n' \
  >"$XDG_DATA_HOME/evolution/calendar/quillabode-work/calendar.ics"
cat >"$XDG_CONFIG_HOME/evolution/sources/quillabode-work.source" <<SOURCE
[Data Source]
DisplayName=Work
Enabled=true
Parent=local-stub

[Calendar]
BackendName=local
SOURCE

# The calendar services start now, beside the application's own start, as a desktop session has them running
# already: the check then does not wait for them in turn once calendar access is granted.
for service in Sources5 Calendar8; do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.StartServiceByName "org.gnome.evolution.dataserver.$service" 0 \
    >>"$ARTIFACTS/calendar-services.log" 2>&1 &
done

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
click_field() {
  ask "assistant field $1" "assistant field " && [ "$REPLY" != "assistant field none" ] || fail "no field $1: $REPLY"
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
}
shows() { ask "assistant texts" "assistant texts" && grep -q -- "$1" <<<"$REPLY"; }
has_button() { ask "assistant button $1" "assistant button " && [ "$REPLY" != "assistant button none" ]; }
no_button() { ask "assistant button $1" "assistant button " && [ "$REPLY" = "assistant button none" ]; }
answer_dialog() {
  ask "assistant dialog $1" "assistant dialog " && [ "$REPLY" != "assistant dialog none" ] || return 1
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
}
dialog_gone() { ask "assistant dialog Yes" "assistant dialog " && [ "$REPLY" = "assistant dialog none" ]; }
# Answers the question and waits until it has gone. A question just shown may not be where the window manager
# puts it yet, and a click on it can be lost on a busy machine: while it stays, it is answered again where it
# is now.
answer() {
  local try
  wait_for 15 answer_dialog "$1" || return 1
  for try in 1 2 3; do
    wait_for 10 dialog_gone && return 0
    echo "the question stayed after $1 (try $try)"
    answer_dialog "$1" || true
  done
  return 1
}
ask_question() {
  click_field 0
  xdotool type --delay 20 "$1"
  xdotool key Return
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

# 2. Setup. The welcome took the keyboard as it opened: Return sets up. Calendar access: the user's yes in the
# question dialog moves on to the labels.
xdotool key Return
wait_for 10 has_button "Connect Calendar" || fail "Return on the welcome did not set up: $REPLY"
click_button "Connect Calendar"
answer Yes || fail "no calendar question, or it stayed after Yes: $REPLY"
# The first read loads the calendar module and starts the calendar services: slow on a busy machine.
wait_for 90 shows "Which calendars are work and personal" || fail "calendar access did not lead to the labels: $REPLY"
# Both writable calendars get a label, each confirmed; the one work calendar becomes where new events go.
label() {
  ask "assistant label-field $1" "assistant label-field " && [ "$REPLY" != "assistant label-field none" ] ||
    fail "no label field for $1: $REPLY"
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
  xdotool type --delay 20 "$2"
  click_button Confirm
}
wait_for 10 ask "assistant label-field Work" "assistant label-field [0-9]" || fail "no Work calendar row: $REPLY"
wait_for 15 ask "assistant label-field Personal" "assistant label-field [0-9]" || fail "no Personal calendar row: $REPLY"
label Personal Personal
wait_for 15 has_button Confirmed || fail "the first label was not confirmed: $REPLY"
label Work Work
wait_for 15 no_button Confirm || fail "the second label was not confirmed: $REPLY"
sleep 0.3
screenshot labels
wait_for 15 has_button Continue || fail "no Continue on the labels: $REPLY"
click_button Continue
wait_for 15 shows "Connected. I'll think with your Claude Code." || fail "the brain was not found: $REPLY"
# The step changed under the keyboard (the clicked Continue went with the labels): Return still moves on.
xdotool key Return
wait_for 15 shows "Talk, or just type." || fail "Return on the brain step did not move on: $REPLY"
# With the speech model installed the voice is offered, and turning it on needs no permission here.
if [ -d /usr/share/pocketsphinx/model/en-us/en-us ]; then
  click_button "Use voice"
  wait_for 15 shows "Voice enabled. Choose Talk to start listening." || fail "the voice could not be turned on: $REPLY"
fi
sleep 0.3
screenshot voice
click_button Continue
wait_for 15 shows "Mail" || fail "no mail step: $REPLY"
click_button Continue
wait_for 15 has_button Done || fail "no last step: $REPLY"
click_button Done
# The action buttons, 246 x 160, still beside the character.
wait_for 15 bubble_is 246 160 || fail "setup did not end on the actions: $REPLY"
[ $((BX + BW)) -le "$AX" ] || fail "the actions are not left of the art: $REPLY"
sleep 0.3
screenshot actions

# 3. The day's agenda, then a proposed move that YES applies in the calendar service. An answer may take as long
# as the application lets the brain think (90 s) and the calendar reads besides: each wait outlasts that, so
# what the check sees is the application's own answer or its own time-out, and a failure says what the brain was
# asked and when.
brain_calls() { echo "brain calls: $(tr '\n' ';' <"$HOME/.local/bin/claude-calls.log" 2>/dev/null)"; }
click_button Type
ask_question "what's my day?"
wait_for 40 shows "$(clock_label "$standup_at") · Standup" || fail "no agenda for the day: $REPLY; $(brain_calls)"
sleep 0.3
screenshot agenda
# A nine-line reply takes the room it needs; a reply that is no JSON says the plain sentence. After an answer
# the question field has the keyboard again: the next question is typed without a click.
xdotool type --delay 20 "a long answer"
xdotool key Return
wait_for 40 shows "Line 9 of a long answer" || fail "no long reply: $REPLY; $(brain_calls)"
sleep 0.3
screenshot long-reply
ask_question "prose please"
wait_for 40 shows "Couldn't finish that request. Check your Claude Code connection and try again." ||
  fail "a reply that is no JSON did not say the plain sentence: $REPLY; $(brain_calls)"
shows "Brain JSON" && fail "a reply that is no JSON still says Brain JSON"
sleep 0.3
screenshot not-json
# The failed question stays in the field; it goes before the next one is typed.
click_field 0
xdotool key ctrl+a BackSpace
ask_question "move standup to $(clock_label "$moved_at" | cut -d: -f1)"
wait_for 40 has_button YES || fail "no proposal: $REPLY; $(brain_calls)"
has_button Cancel || fail "the proposal has no Cancel"
shows "Move Standup" || fail "the proposal does not say what it changes: $REPLY"
sleep 0.3
screenshot proposal
click_button YES
wait_for 30 shows "Done. Move Standup" || fail "YES did not move the standup: $REPLY"
wait_for 10 grep -q "DTSTART:$(stamp "$moved_at")" "$personal_ics" || fail "the calendar does not hold the moved standup"

# 4. Escape closes it; a click on the character opens the actions again.
xdotool key Escape
wait_for 15 bubble_hidden || fail "Escape left the bubble open: $REPLY"
click_until 10 "bubble_is 246 160" click_art || fail "a click on the character opened no actions: $REPLY"
xdotool key Escape
wait_for 15 bubble_hidden || fail "the second Escape left the bubble open: $REPLY"

# 5. A compositing manager starts; the character is dragged against the left edge: its actions flip to its right.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
COMPOSITOR=$!
trap 'kill $COMPOSITOR 2>/dev/null || true' EXIT
art || fail "the character is gone: $REPLY"
xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
sleep 0.4 # the pointer check runs every 0.15 s
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((AX + AW / 2 - (AX - 100) * step / 6)) $((AY + AH / 2))
  sleep 0.05
done
xdotool mouseup 1
at_left_edge() { art && [ "$AX" -lt 200 ]; }
wait_for 15 at_left_edge || fail "the character was not dragged to the left edge: $REPLY"
click_until 10 "bubble_is 246 160" click_art || fail "no actions against the left edge: $REPLY"
[ "$SIDE" = left ] && [ "$BX" -ge $((AX + AW)) ] || fail "the actions did not flip to the right: $REPLY (art $AX $AW)"
sleep 0.5
screenshot actions-right-composited
xdotool key Escape
wait_for 15 bubble_hidden || fail "Escape left the composited bubble open: $REPLY"
stop_driven
echo "calendar assistant: ok"
