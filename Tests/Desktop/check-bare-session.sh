# A bare machine: no session bus, no system bus and no sound server. A click on the dancer opens his panel saying
# that no player can reach him without a session bus, and what to do; turning the developer watch's "Keep awake" on
# says under the switch what this system lacks, while the pointer is still over the panel. A screenshot of each.
# What the terminal shows says once each, in plain words, what this machine does without, and nothing that reads
# as a failure: no system bus, no sound server, and (in a build that names no web service) no configuration
# service.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/driven.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["zeredo", "devwatch"],
  "collection.activeCharacter": "zeredo",
  "collection.tutorialCompleted.v1": true,
  "dedazud.zeredo.desktopAnchor": "{1200, 120}",
  "dedazud.zeredo.desktopHeight": 240,
  "dedazud.devwatch.desktopAnchor": "{300, 120}",
  "dedazud.devwatch.desktopHeight": 240
}
JSON
# The desktop's bus is for the test tools only; the runtime folder holds no "bus" socket either, and no system
# bus socket is given. No sound server either, and none is started on demand.
unset DBUS_SESSION_BUS_ADDRESS
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-system-bus"
export PULSE_SERVER="unix:$WORK/no-sound-server"

window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(window_of "$1")" ]; }
art_known() { ask "art $1" "art $1" && read -r _ _ AX AY AW AH <<<"$REPLY" && [ "${AW:-0}" -gt 0 ]; }
click_art() {
  art_known "$1" || fail "no answer about the art of $1"
  xdotool mousemove $((AX + AW / 2)) $((AY + AH * 2 / 3))
  sleep 0.4 # the pointer check runs every 0.15 s
  click_until 10 "shown '$2'" xdotool click 1 || fail "a click on $1 opened no \"$2\""
}
says_no_bus() { ask "ability zeredo" "ability zeredo" && [[ "$REPLY" == *"No session bus"* ]]; }

# Sounds on, as in a plain start: the panels' sounds find no server.
rm -f "$WORK/commands"
mkfifo "$WORK/commands"
"$app" <"$WORK/commands" >>"$log" 2>&1 &
APP_PID=$!
exec 4>"$WORK/commands"
wait_for 30 art_known zeredo || fail "the dancer did not come out: $(tail -n 20 "$log")"
wait_for 30 art_known devwatch || fail "the watch did not come out: $(tail -n 20 "$log")"
sleep 1

click_art zeredo "Zeredo · Music"
wait_for 10 says_no_bus || { screenshot failed-dancer; fail "the dancer does not say what is missing: $REPLY"; }
[[ "$REPLY" == *"Start me from your desktop session."* ]] || fail "the dancer says no more than: $REPLY"
sleep 0.5
screenshot dancer-without-bus
whole() { ask clipped "clipped " && [ "$REPLY" = "clipped none" ]; }
wait_for 5 whole || fail "the dancer's panel cuts texts: ${REPLY#clipped }"
xdotool key Escape
wait_for 10 eval "! shown 'Zeredo · Music'" || fail "Escape left the dancer's panel open"

click_art devwatch "Zozuz, Dev watch"
sleep 0.5
ask "watch awake" "watch awake" || fail "no answer about the switch"
read -r _ _ state x y note <<<"$REPLY"
[ "$state" = off ] || fail "keep awake is on before it was asked: $REPLY"
[ "$note" = "Works while Zozuz is out" ] || fail "the note reads \"$note\" before anything was asked"
# The click stays where it was: what it did shows without the pointer leaving.
xdotool mousemove "$x" "$y" click 1
noted() { ask "watch awake" "watch awake" && [[ "$REPLY" == *"Needs logind"* ]]; }
wait_for 10 noted || { screenshot failed-awake; fail "the switch says nothing of what is missing: $REPLY"; }
read -r _ _ state _ _ note <<<"$REPLY"
[ "$state" = off ] || fail "keep awake shows on without logind: $REPLY"
echo "keep awake: $note"
screenshot keep-awake-without-logind
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"

# What the terminal says: each plain line once, and nothing alarming.
said_once() { [ "$(grep -cF "quillabode: $1" "$2")" = 1 ]; }
no_alarm() {
  local alarm
  for alarm in "cannot reach" "not updated" "failed" "pa_context" "error"; do
    ! grep -qiF "$alarm" "$1" || fail "the terminal reads as a failure: $(grep -iF "$alarm" "$1")"
  done
}
no_system_bus="No system bus runs in this session, so Quillabode does not follow sleep, wake or session changes;"
for line in "$no_system_bus" "Sounds are off: no sound server (PulseAudio or PipeWire) answers on this system."; do
  said_once "$line" "$log" || fail "not said once: \"$line\": $(cat "$log")"
done
no_alarm "$log"
# The application itself, whose configuration fetch (a moment after start) finds that this build names no web
# service.
no_service="This build has no configuration service; the characters use their defaults."
start_app
wait_for 60 said_once "$no_service" "$ARTIFACTS/app.log" ||
  fail "no plain word that this build has no configuration service: $(cat "$ARTIFACTS/app.log")"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
for line in "$no_system_bus" "$no_service"; do
  said_once "$line" "$ARTIFACTS/app.log" || fail "not said once: \"$line\": $(cat "$ARTIFACTS/app.log")"
done
no_alarm "$ARTIFACTS/app.log"
echo "bare session: the dancer and Keep awake say what is missing, and the terminal says it in plain words"
