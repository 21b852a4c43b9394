# Sizes and arrangement on the desktop: "Make all larger" and "Make all smaller" step three pack characters by one
# device pixel per art pixel (their panels grow and shrink by whole art pixels), and "Along the bottom" lines
# them up in the bottom right corner, 12 points apart and 12 points above the screen's edge.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=10

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["clock", "verivu", "zeredo"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{250, 300}",
  "dedazud.clock.desktopHeight": 240,
  "dedazud.verivu.desktopAnchor": "{650, 300}",
  "dedazud.verivu.desktopHeight": 240,
  "dedazud.zeredo.desktopAnchor": "{1050, 300}",
  "dedazud.zeredo.desktopHeight": 240
}
JSON

names=("Ziruru Vira" "Verivu" "Zeredo")

# Prints "X Y W H" of the named panel (Qt's top-left pixels).
geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1 companion\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
heights() { for name in "${names[@]}"; do geometry_of "$name" | awk '{printf "%s ", $4}'; done; }
# The panels took a new size (other than the heights given), or came back to the heights given.
resized_from() { [ "$(heights)" != "$1" ]; }
heights_are() { [ "$(heights)" = "$1" ]; }


rm -f "$WORK/commands"
mkfifo "$WORK/commands"
"$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
APP_PID=$!
exec 4>"$WORK/commands"
for name in "${names[@]}"; do
  wait_for 20 geometry_of "$name" >/dev/null || fail "$name did not come out: $(cat "$log")"
done
wait_for 15 eval '[ "$(heights | wc -w)" = "${#names[@]}" ]' || fail "not every panel has a size: $(heights)"
start=$(heights)

# Each size command changes every panel; the art pixels stay whole, so the sizes only ever come back exactly.
ask "size all-larger" "size" || fail "no answer to Make all larger"
wait_for 15 resized_from "$start" || fail "Make all larger changed no panel: $(heights)"
larger=$(heights)
screenshot larger
ask "size all-smaller" "size" || fail "no answer to Make all smaller"
wait_for 15 heights_are "$start" || fail "one step larger and one smaller did not come back: $start, $larger, $(heights)"
ask "size all-smaller" "size" || fail "no answer to Make all smaller"
wait_for 15 resized_from "$start" || fail "Make all smaller changed no panel: $(heights)"
smaller=$(heights)
screenshot smaller
echo "heights start: $start larger: $larger smaller: $smaller" >"$ARTIFACTS/heights.txt"
read -r -a a <<<"$start"
read -r -a b <<<"$larger"
read -r -a c <<<"$smaller"
for i in 0 1 2; do
  [ "${b[$i]}" -gt "${a[$i]}" ] || fail "${names[$i]} did not grow: ${a[$i]} -> ${b[$i]}"
  [ "${c[$i]}" -lt "${a[$i]}" ] || fail "${names[$i]} did not shrink: ${a[$i]} -> ${c[$i]}"
done

# Along the bottom: the last one in the corner, each earlier one 12 points to the left of the next.
ask "size arrange-bottom" "size" || fail "no answer to Along the bottom"
# Read again until the panels stand in their places (ARRANGED_FAULT says what is still out of place).
arranged() {
  local right=$((1440 - 12)) i x y w h
  : >"$ARTIFACTS/arranged.txt"
  for i in 2 1 0; do
    read -r x y w h <<<"$(geometry_of "${names[$i]}")"
    echo "${names[$i]}: $x $y $w $h" >>"$ARTIFACTS/arranged.txt"
    ARRANGED_FAULT="${names[$i]} does not stand 12 points above the bottom: $x $y $w $h"
    [ $((y + h)) = $((900 - 12)) ] || return 1
    ARRANGED_FAULT="${names[$i]} ends at $((x + w)), not $right"
    [ $((x + w)) = "$right" ] || return 1
    right=$((x - 12))
  done
}
wait_for 15 arranged || fail "$ARRANGED_FAULT"
screenshot along-the-bottom

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "sizes and arrangement: ok"
