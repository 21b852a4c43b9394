# Vida on the desktop: she stands near the bottom right of the screen; a click on her opens her quick actions;
# their large button begins a session whose cue beside her mouth reads "Breathe in" with a large 3, and her
# mouth is open near the inhale's peak; pausing and SIGTERM leave the session file paused with its time;
# after a restart, under a compositor this time, she reads "Paused" and her quick actions offer "Resume".
# Last, as a user who may not read her session's file: Begin keeps her quick actions open, saying why in full,
# and writes nothing; once the file reads, the same button resumes the file's paused session.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
session="$XDG_DATA_HOME/Velvetmarbles/dedazud/vida/breathing-session.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["vida"],
  "collection.activeCharacter": "vida",
  "collection.tutorialCompleted.v1": true
}
JSON

geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
vida_shown() { geometry_of "Vida companion" >/dev/null; }
actions_shown() { geometry_of "Character quick actions" >/dev/null; }
actions_gone() { ! actions_shown; }
cue_shown() { geometry_of "Vida breathing cue" >/dev/null; }
# Sets VIDA to the driven app's "vida" answer without its prefix.
vida() { ask vida "vida " && VIDA=${REPLY#vida }; }
vida_is() { vida && [[ "$VIDA" == $1 ]]; }

start_vida() {
  start_driven
  wait_for 60 vida_shown || fail "Vida did not come out: $(tail -n 20 "$log")"
  sleep 1
  read -r VX VY VW VH < <(geometry_of "Vida companion")
}
stop_driven() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}
click_vida() {
  ask "art vida" "art vida" || fail "no answer about Vida's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 2 / 3))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
  wait_for 15 actions_shown || { screenshot no-actions; fail "a click on Vida opened no quick actions ($1)"; }
  sleep 0.3
  read -r BX BY BW BH < <(geometry_of "Character quick actions")
}

# 1. Her first place: 325 points from the right edge of the screen and 35 above its bottom.
start_vida
read -r _ _ SW SH < <(xdotool getdisplaygeometry | awk '{print 0, 0, $1, $2}')
screenshot standing
[ $((VX + VW)) -eq $((SW - 325)) ] || fail "her panel ends at $((VX + VW)), not $((SW - 325))"
[ $((VY + VH)) -eq $((SH - 35)) ] || fail "her panel's bottom is at $((VY + VH)), not $((SH - 35))"
vida_is "idle|At your pace*" || fail "a fresh Vida reads '$VIDA'"

# 2. Quick actions; the large button begins.
click_vida "first"
screenshot actions
click_until 10 'vida_is "running|*"' click_in_window "Character quick actions" 116 88 || fail "Begin did not start a session: $VIDA"
wait_for 15 actions_gone || fail "the quick actions stayed after Begin"
wait_for 15 vida_is "running|*" || fail "Begin did not start a session: $VIDA"
# The settle takes 3 s; then the inhale counts its last three seconds.
wait_for 20 vida_is "running|Breathe in|cue shown Breathe in|3|*" || fail "no count of 3 on the inhale: $VIDA"
screenshot breathe-in-3
cue_shown || fail "the cue window is not on screen"
read -r CX CY CW CH < <(geometry_of "Vida breathing cue")
[ "$CW $CH" = "214 158" ] || fail "the cue is $CW x $CH"
wait_for 10 vida_is "running|Breathe in|cue shown Breathe in|1|*" || fail "the inhale did not count down: $VIDA"
# Asked until the inhale's peak, which a busy machine may reach a while after the count shows 1.
mouth_open() { vida && awk -v m="${VIDA##*mouth }" 'BEGIN { exit !(m > 0.85) }'; }
wait_for 10 mouth_open || fail "her mouth is not open near the inhale's peak: $VIDA"
screenshot inhale-peak

# 3. Pause from the quick actions, then SIGTERM: the file keeps the paused session and its time.
click_vida "to pause"
click_until 10 'vida_is "paused|Paused*"' click_in_window "Character quick actions" 116 88 ||
  fail "the button did not pause: $VIDA"
wait_for 15 vida_is "paused|Paused*" || fail "the button did not pause: $VIDA"
xdotool key Escape
stop_driven
[ "$(jq -r .status "$session")" = paused ] || fail "the file does not hold a paused session: $(cat "$session")"
jq -e '.accumulatedSeconds > 5' "$session" >/dev/null || fail "the paused session lost its time: $(cat "$session")"

# 4. A restart under a compositor: paused, no cue, and the quick actions offer Resume.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
COMPOSITOR=$!
BUS=
trap 'kill $COMPOSITOR 2>/dev/null || true; [ -z "$BUS" ] || kill "$BUS" 2>/dev/null || true' EXIT
sleep 0.5
start_vida
wait_for 15 vida_is "paused|Paused|cue hidden*" || fail "after the restart she reads '$VIDA'"
screenshot restarted-paused
click_vida "after the restart"
screenshot restarted-actions
xdotool key Escape
stop_driven

# 5. Her session file unreadable. Root reads any file, so the application runs as an unprivileged user here.
cp "$session" "$WORK/session-before"
chmod 000 "$session"
become_unprivileged
BUS="$USER_BUS_PID"
"${as_user[@]}" test -r "$session" && fail "user $("${as_user[@]}" id -u) can still read the session file"
unchanged() { cmp -s "$session" "$WORK/session-before"; }
# The state line of her open quick actions, whole: STATE holds its lines without spaces and line breaks.
state_whole() {
  ask bubble-state "bubble-state " && [[ "$REPLY" == "bubble-state whole "* ]] &&
    STATE=$(tr -d ' |' <<<"${REPLY#bubble-state whole }")
}
reason="Can’treadbreathing-session.json:Permissiondenied"
start_vida
wait_for 10 grep -qF "Vida could not read its session “$session”: Permission denied" "$log" ||
  fail "nothing says plainly that her session could not be read: $(grep -i "could not read" "$log")"
click_vida "with her session unreadable"
wait_for 10 state_whole || fail "her quick actions cut their state line: $REPLY"
[ "$STATE" = "$reason" ] || fail "her quick actions say '$REPLY'"
screenshot unreadable-actions
click_in_window "Character quick actions" 116 88
wait_for 10 grep -qF "Vida did not begin: Can’t read breathing-session.json: Permission denied" "$log" ||
  fail "Begin was not refused"
sleep 0.5
screenshot unreadable-begin-refused
actions_shown || fail "Begin closed her quick actions instead of saying why"
state_whole && [ "$STATE" = "$reason" ] || fail "after Begin her quick actions say '$REPLY'"
vida_is "idle|*" || fail "a session began all the same: $VIDA"
unchanged || fail "the refused Begin wrote her session file"
# Readable again: the same button reads the file's paused session and resumes it.
chmod 600 "$session"
click_until 10 'vida_is "running|*"' click_in_window "Character quick actions" 116 88 ||
  fail "the button did not resume the file's session: $VIDA"
wait_for 15 actions_gone || fail "the quick actions stayed after the session resumed"
jq -e '.accumulatedSeconds > 5' "$session" >/dev/null || fail "the resumed session lost its time: $(cat "$session")"
stop_driven
echo "vida: ok"
