# Pack characters on the desktop: two of them stand beside the focus light with their feet on their stored anchors,
# at their stored heights. A press on a transparent pixel of a character's panel reaches the window below; a press
# on its art reaches the character (it takes the focus). After a restart they stand exactly where they stood.
#
# Packs whose art cannot be shown are left out at start: one whose poses are fully transparent and one whose art
# is taller than 600 rows. A saved set that names only them brings out the focus light, and neither gets a window.
#
# A character shows the art its pack was loaded with: the snake's poses made transparent while the program runs,
# the snake brought out afterwards still shows and is not skipped.
source "$(dirname "$0")/lib.sh"

recorder="$QUILLABODE_DESKTOP_TOOLS/press-recorder"
[ -x "$recorder" ] || fail "missing $recorder"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
# Global points, y up from the bottom of the 900-pixel screen.
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["zozed", "clock", "verivu"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{420, 120}",
  "dedazud.clock.desktopHeight": 240,
  "dedazud.verivu.desktopAnchor": "{860, 120}",
  "dedazud.verivu.desktopHeight": 200
}
JSON

"$recorder" >"$ARTIFACTS/below.log" 2>&1 &
RECORDER_PID=$!
trap 'kill $RECORDER_PID 2>/dev/null || true' EXIT
wait_for 10 grep -q '^ready' "$ARTIFACTS/below.log" || fail "the window below did not show"

# Prints "X Y W H" of the named panel (Qt's top-left pixels).
geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1 companion\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}

start_app
wait_for 20 geometry_of "Ziruru Vira" >/dev/null || fail "the clock tower did not come out: $(cat "$ARTIFACTS/app.log")"
wait_for 10 geometry_of "Verivu" >/dev/null || fail "the ledger character did not come out"
sleep 1
clock_before=$(geometry_of "Ziruru Vira")
verivu_before=$(geometry_of "Verivu")
screenshot characters

# The anchor in Qt pixels: x, and 900 - y.
click_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
  sleep 0.3
}
presses_below() { grep -c '^below press' "$ARTIFACTS/below.log" || true; }
more_presses_below() { [ "$(presses_below)" -gt "$1" ]; }

# Just above the ledger character's legs: its art takes the press and the character takes the focus.
before=$(presses_below)
click_at 860 $((900 - 120 - 40))
[ "$(presses_below)" = "$before" ] || fail "a press on the ledger character's art reached the window below"
wait_for 15 grep -q '"collection.activeCharacter": "verivu"' "$settings" ||
  fail "the press on the art did not reach the ledger character: $(cat "$settings")"

# The panel's empty corner and a point just below the feet pass the press through.
read -r x y w h <<<"$clock_before"
click_at $((x + 3)) $((y + 3))
wait_for 15 more_presses_below "$before" || fail "a press on the clock panel's empty corner did not reach the window below"
before=$(presses_below)
click_at 420 $((900 - 120 + 6))
wait_for 15 more_presses_below "$before" || fail "a press below the clock tower's feet did not reach the window below"
before=$(presses_below)
click_at 420 $((900 - 120 - 40))
[ "$(presses_below)" = "$before" ] || fail "a press on the clock tower's art reached the window below"
wait_for 15 grep -q '"collection.activeCharacter": "clock"' "$settings" ||
  fail "the press on the clock tower's art did not reach it"

stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS"

# Back where they stood, at the same heights.
start_app
wait_for 20 geometry_of "Ziruru Vira" >/dev/null || fail "the clock tower did not come back"
wait_for 10 geometry_of "Verivu" >/dev/null || fail "the ledger character did not come back"
wait_for 15 eval '[ "$(geometry_of "Ziruru Vira")" = "$clock_before" ]' ||
  fail "the clock tower moved: $clock_before, then $(geometry_of "Ziruru Vira")"
wait_for 15 eval '[ "$(geometry_of "Verivu")" = "$verivu_before" ]' || fail "the ledger character moved: $verivu_before, then $(geometry_of "Verivu")"
screenshot restarted
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS"

# The packs folder with two packs whose art cannot be shown.
resources="$WORK/resources"
cp -r "$QUILLABODE_RESOURCES" "$resources"
unshowable_pack() {
  mkdir -p "$resources/characters/$1"
  cat >"$resources/characters/$1/manifest.json" <<JSON
{"id": "$1", "name": "$2", "role": "Testing", "poses": {"idle": "idle.png"}, "face": {"x": 1, "y": 1},
 "ground": {"x": 1, "y": $3}, "grid": {"width": 2, "height": $3}, "accent": {"red": 0.5, "green": 0.5, "blue": 0.5},
 "behaviours": ["idle"]}
JSON
}
unshowable_pack ghost Ghost 10
convert -size 2x10 xc:none "PNG32:$resources/characters/ghost/idle.png"
unshowable_pack giant Giant 601
convert -size 2x601 xc:black "PNG32:$resources/characters/giant/idle.png"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["ghost", "giant"],
  "collection.activeCharacter": "ghost",
  "collection.tutorialCompleted.v1": true
}
JSON
: >"$ARTIFACTS/app.log"
QUILLABODE_RESOURCES="$resources" start_app
wait_for 20 geometry_of "Zozed" >/dev/null || fail "the focus light did not come out: $(cat "$ARTIFACTS/app.log")"
wait_for 10 grep -q "skipped character pack ghost: emptyArtwork" "$ARTIFACTS/app.log" ||
  fail "the transparent pack was not skipped: $(cat "$ARTIFACTS/app.log")"
grep -q "skipped character pack giant: invalidCanvas" "$ARTIFACTS/app.log" ||
  fail "the pack taller than 600 rows was not skipped: $(cat "$ARTIFACTS/app.log")"
for name in Ghost Giant; do
  [ -z "$(xdotool search --name "^$name companion\$" 2>/dev/null)" ] || fail "$name got a window"
done
saved_set() { /usr/bin/python3 -c 'import json, sys; print(" ".join(json.load(open(sys.argv[1]))["collection.onScreen"]))' "$settings"; }
wait_for 15 eval '[ "$(saved_set 2>/dev/null)" = zozed ]' ||
  fail "the saved set did not fall back to the focus light: $(cat "$settings")"
screenshot unshowable-packs
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS"

# The snake's poses go transparent after start, before it first comes out.
app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
: >"$log"
echo '{"collection.onScreen": ["zozed"], "collection.tutorialCompleted.v1": true}' >"$settings"
QUILLABODE_RESOURCES="$resources" start_driven
wait_for 20 geometry_of "Zozed" >/dev/null || fail "the focus light did not come out: $(cat "$log")"
for pose in "$resources"/characters/snake/*.png; do
  convert -size "$(identify -format '%wx%h' "$pose")" xc:none "PNG32:$pose"
done
ask "use snake" "using snake" || fail "no answer to use"
wait_for 15 geometry_of "Sisu" >/dev/null || fail "the snake did not come out: $(cat "$log")"
sleep 1
! grep -q "skipped character pack snake" "$log" ||
  fail "the snake's art was read again: $(grep "skipped character pack snake" "$log")"
ask "art snake" "art snake" || fail "no answer about the snake's art"
read -r _ _ x y w h <<<"$REPLY"
screenshot snake-after-its-files-changed
# Pixels of the art's canvas unlike its corner, where the window below shows through.
convert "$ARTIFACTS/snake-after-its-files-changed.png" -crop "${w}x${h}+${x}+${y}" +repage -alpha off "$WORK/snake.png"
below=$(convert "$WORK/snake.png" -format "%[pixel:p{0,0}]" info:)
shown=$(convert "$WORK/snake.png" -fuzz 4% -fill black -opaque "$below" -fill white +opaque black \
  -format "%[fx:round(mean*w*h)]" info:)
[ "$shown" -gt $((w * h / 5)) ] || fail "the snake shows $shown of $((w * h)) pixels of its art"
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS"
echo "pack characters: ok"
