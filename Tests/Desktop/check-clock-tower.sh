# The clock tower on the desktop: three faces telling the home zone's time and two pinned cities'; a click
# opens the world-clock panel beside the tower with home and the two pins; choosing a pinned row searches
# for a replacement, "mumb" offers Mumbai first and Return puts it on the face; Escape leaves the search and
# then closes the panel; a change of the system's zone re-labels home at once; after a restart, with a
# compositor this time, the faces are the same.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["clock"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{500, 120}",
  "dedazud.clock.desktopHeight": 480
}
JSON

# The system's zone is a private link the application watches, as it watches /etc/localtime.
unset TZ
mkdir -p "$WORK/zone"
export QUILLABODE_LOCALTIME="$WORK/zone/localtime"
set_zone() {
  ln -sfn "/usr/share/zoneinfo/$1" "$WORK/zone/localtime.new"
  mv -Tf "$WORK/zone/localtime.new" "$QUILLABODE_LOCALTIME"
}
set_zone Asia/Tokyo

start_tower() {
  start_driven
  wait_for 30 tower_shown || fail "the tower did not come out: $(tail -n 20 "$log")"
}
stop_driven() {
  exec 4>&-
  stop_app TERM
}
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
tower_shown() { [ -n "$(window_of '^Ziruru Vira companion$')" ]; }
panel_shown() { [ -n "$(window_of '^Ziruru Vira · World clocks$')" ]; }
clocks() { ask "ability clock" "ability clock" && CLOCKS=${REPLY#ability clock }; }
stored() { jq -r '."clock.worldClocks.v1"."$data"' "$settings" | base64 -d | jq -c "$1"; }
# The preferences reach the file up to a second after a change: asked afresh on every try.
pins_stored() { [ "$(stored .pinnedTimeZoneIdentifiers 2>/dev/null)" = "$1" ]; }
export LC_ALL=C.UTF-8
# The short time in a zone as the faces tell it ("7:05 AM", with the narrow space the panel uses).
time_in() { TZ="$1" date +'%-I:%M %p'; }
# faces_tell "ZONE NAME" ...: the tower tells those cities at the shell's own time (asked again across a
# minute's turn).
faces_tell() {
  local expected="World clocks" zone name
  while [ $# -gt 0 ]; do
    zone=$1 name=$2
    shift 2
    expected+="${expected:+, }$name $(time_in "$zone")"
  done
  clocks || return 1
  [ "${CLOCKS//$'\u202f'/ }" = "$expected" ]
}

click_tower() {
  ask "art clock" "art clock" || fail "no answer about the tower's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
# Clicks row N (0 = home) of the open panel.
click_row() {
  read -r px py pw ph < <(geometry "$(window_of '^Ziruru Vira · World clocks$')")
  xdotool mousemove $((px + pw / 2)) $((py + 59 + 27 + 56 * $1))
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

start_tower
sleep 1
clocks || fail "the tower did not answer"
# Home follows the system's Tokyo; the first start pinned London and Sydney.
wait_for 10 faces_tell Asia/Tokyo Tokyo Europe/London London Australia/Sydney Sydney ||
  fail "the faces tell '$CLOCKS' at $(date -u)"
screenshot tower
wait_for 10 pins_stored '["Europe/London","Australia/Sydney"]' ||
  fail "the default faces were not kept: $(stored .)"

click_until 10 panel_shown click_tower || { screenshot no-panel; fail "a click on the tower opened no panel"; }
sleep 0.5
screenshot panel
read -r px py pw ph < <(geometry "$(window_of '^Ziruru Vira · World clocks$')")
read -r _ _ x y w h <<<"$(ask "art clock" "art clock" && echo "$REPLY")"
# The panel stands beside the art in the rows it spans (the roof and the bush may reach past its edge): where it
# stands, the screen showed only the bare desktop before it opened.
covered="$(convert "$ARTIFACTS/tower.png" -crop "${pw}x${ph}+${px}+${py}" +repage -colorspace Gray -format '%[max]' info:)"
[ "$covered" = 0 ] || fail "the panel ($px $py $pw $ph) covers the tower's art (the tower's frame: $x $y $w $h)"

# London's row: the search replaces it; "mumb" offers Mumbai first.
click_row 1
xdotool type --delay 80 mumb
sleep 3 # for the picture only: the results may take a few seconds to draw on a busy machine
screenshot replacing
xdotool key Return
mumbai_on_face() { clocks && [[ "$CLOCKS" == *"Mumbai"* ]]; }
wait_for 10 mumbai_on_face || { screenshot no-mumbai; fail "Mumbai did not take London's face: $CLOCKS"; }
[[ "$CLOCKS" != *"London"* ]] || fail "London stayed on the tower: $CLOCKS"
wait_for 10 pins_stored '["Asia/Kolkata|Mumbai|Maharashtra, India","Australia/Sydney"]' ||
  fail "the replacement was not stored: $(stored .)"
sleep 0.3
screenshot replaced

# Escape leaves a search, a second Escape closes the panel.
click_row 2
xdotool key Escape
sleep 0.3
panel_shown || fail "the first Escape closed the panel instead of leaving the search"
xdotool key Escape
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Ziruru Vira · World clocks$' >/dev/null" ||
  fail "the second Escape left the panel open"

# The system moves to Paris: home follows.
set_zone Europe/Paris
paris_home() { clocks && [[ "$CLOCKS" == "World clocks, Paris "* ]]; }
wait_for 10 paris_home || fail "home was not re-labelled after the zone changed: $CLOCKS"
set_zone Asia/Tokyo
tokyo_home() { clocks && [[ "$CLOCKS" == "World clocks, Tokyo "* ]]; }
wait_for 10 tokyo_home || fail "home did not come back to Tokyo: $CLOCKS"
stop_driven

# Once more under a compositor: the same faces.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
COMPOSITOR=$!
trap 'kill $COMPOSITOR 2>/dev/null || true' EXIT
sleep 0.5
start_tower
sleep 1
clocks || fail "the tower did not answer after the restart"
wait_for 10 faces_tell Asia/Tokyo Tokyo Asia/Kolkata Mumbai Australia/Sydney Sydney ||
  fail "after the restart the faces tell '$CLOCKS' at $(date -u)"
screenshot tower-composited
click_until 10 panel_shown click_tower || { screenshot no-panel-composited; fail "no panel under the compositor"; }
sleep 0.5
screenshot panel-composited
stop_driven
echo "clock tower: ok"
