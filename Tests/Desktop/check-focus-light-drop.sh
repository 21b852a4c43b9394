# The focus light stays where it is dropped: with the clock tower focused beside it, a drag moves the light, makes
# it the active character and records its anchor; after SIGTERM and a new start it stands exactly where it was
# dropped, still the active character.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["zozed", "clock"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{420, 120}",
  "dedazud.clock.desktopHeight": 240,
  "dedazud.zozed.desktopAnchor": "{1100, 120}"
}
JSON

# Prints "X Y W H" of the named panel (Qt's top-left pixels).
geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1 companion\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
stored() { python3 -c "import json; print(json.load(open('$settings')).get('$1', ''))"; }
stored_is() { [ "$(stored "$1")" = "$2" ]; }
# The geometry stays the same across two reads: the window manager has placed the panel.
settled() {
  local first
  first=$(geometry_of "$1") || return 1
  [ "$first" = "$(geometry_of "$1")" ] && SETTLED="$first"
}

start_app
wait_for 60 geometry_of "Zozed" >/dev/null || fail "the focus light did not appear: $(cat "$ARTIFACTS/app.log")"
wait_for 20 geometry_of "Ziruru Vira" >/dev/null || fail "the clock tower did not appear"
wait_for 10 settled "Zozed" || fail "the focus light did not settle"
read -r X Y W H <<<"$SETTLED"
screenshot before

# A press on the lamp's body, a drag 200 pixels left and 120 up, and the drop.
xdotool mousemove $((X + W / 2)) $((Y + H * 3 / 5)) mousedown 1
for step in $(seq 10); do
  xdotool mousemove $((X + W / 2 - step * 20)) $((Y + H * 3 / 5 - step * 12))
done
xdotool mouseup 1
moved() { settled "Zozed" && [ "$SETTLED" = "$((X - 200)) $((Y - 120)) $W $H" ]; }
wait_for 10 moved || fail "the drag left the light at $SETTLED, not $((X - 200)) $((Y - 120)) $W $H"
dropped="$SETTLED"
screenshot dropped
wait_for 10 stored_is collection.activeCharacter zozed ||
  fail "the drag did not make the light the active character: $(stored collection.activeCharacter)"
wait_for 10 bash -c "! grep -q '\"dedazud.zozed.desktopAnchor\": \"{1100, 120}\"' '$settings'" ||
  fail "the drag did not record the light's anchor: $(stored dedazud.zozed.desktopAnchor)"

stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS after SIGTERM"

start_app
wait_for 60 geometry_of "Zozed" >/dev/null || fail "the focus light did not come back"
back() { settled "Zozed" && [ "$SETTLED" = "$dropped" ]; }
wait_for 10 back || fail "the light came back at $SETTLED, not where it was dropped ($dropped)"
stored_is collection.activeCharacter zozed || fail "after the restart the active character is $(stored collection.activeCharacter)"
screenshot restarted
stop_app TERM
echo "focus light drop: ok"
