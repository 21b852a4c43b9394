# Panels beside their characters: a click on each character with a panel of its own (and on one with the
# shared quick actions) opens it beside the art, on the left of a character near the right edge and on the
# right of one near the left edge, 8 pixels from the art of all the character's poses together, whichever pose
# it shows then. A screenshot of each.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
# The placement's gap between panel and art; the art's edge may fall inside a pixel.
gap=8

window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(window_of "$1")" ]; }
art_known() { ask "art $1" "art $1" && read -r _ _ AX AY AW AH <<<"$REPLY" && [ "${AW:-0}" -gt 0 ]; }

# check ID PANEL-TITLE ANCHOR-X SIDE: the character alone on screen, its feet at ANCHOR-X; a click opens the
# panel with its pointer on SIDE (left: the panel stands right of the character), $gap pixels from its art.
check() {
  local id="$1" title="$2" x="$3" side="$4"
  cat >"$settings" <<JSON
{
  "collection.onScreen": ["$id"],
  "collection.activeCharacter": "$id",
  "collection.tutorialCompleted.v1": true,
  "dedazud.$id.desktopAnchor": "{$x, 120}",
  "dedazud.$id.desktopHeight": 300
}
JSON
  start_driven
  wait_for 30 art_known "$id" || fail "$id did not come out: $(tail -n 20 "$log")"
  sleep 1
  art_known "$id"
  xdotool mousemove $((AX + AW / 2)) $((AY + AH * 2 / 3))
  sleep 0.4 # the pointer check runs every 0.15 s
  click_until 10 "shown '$title'" xdotool click 1 || fail "a click on $id opened no \"$title\""
  sleep 0.5
  screenshot "$id-$side"
  ask "gap $id $title" "gap" || fail "no answer about the gap of $id"
  echo "$id at x $x: $REPLY"
  read -r _ apart pointer <<<"$REPLY"
  [ "$apart" != none ] || fail "$id: no answer about \"$title\""
  [ "$pointer" = "$side" ] || fail "$id: the pointer is on the $pointer, not on the $side"
  [ "$apart" -ge $((gap - 1)) ] && [ "$apart" -le $((gap + 1)) ] ||
    failures+=("$id at x $x: \"$title\" stands $apart px from the art, not $gap")
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}

failures=()
for entry in "zeredo|Zeredo · Music" "devwatch|Zozuz, Dev watch" "verivu|Verivu, today" \
  "clock|Ziruru Vira · World clocks" "dodi|Character quick actions" "snake|Character quick actions"; do
  id="${entry%%|*}"
  title="${entry#*|}"
  check "$id" "$title" 1250 right
  check "$id" "$title" 150 left
done
[ "${#failures[@]}" = 0 ] || fail "$(printf '%s; ' "${failures[@]}")"
echo "panel pointers: every panel opens $gap px beside its character's art"
