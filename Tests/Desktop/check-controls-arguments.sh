# The launch arguments that open quick actions, on a real desktop: "--controls" opens the focus light's
# bubble, "--vida-controls" the breathing guide's, and both together end with the breathing guide out and her
# bubble open beside her, and it stays open; once more under a compositor. And a character saved beside the light
# without a place of its own stays where its own window came up, at the bottom left, not on top of him.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"

# Prints "X Y W H" of the visible window with the name (Qt's top-left pixels).
geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
bubble_shown() { geometry_of "Character quick actions" >/dev/null; }

# launch NAME CHARACTER-WINDOW ARGUMENTS...: a returning user's launch with the arguments; the character's
# window and one bubble beside it come out, and the bubble is still there a while later.
launch() {
  local name="$1" character="$2"
  shift 2
  [ -e "$settings" ] || echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
  start_app "$@"
  wait_for 60 geometry_of "$character" >/dev/null || fail "$name: $character did not appear: $(cat "$ARTIFACTS/app.log")"
  wait_for 20 bubble_shown || { screenshot "$name-failed"; fail "$name: no quick actions on screen"; }
  # Whatever else the launch does settles first; the bubble must outlast it.
  sleep 2
  screenshot "$name"
  bubble_shown || fail "$name: the quick actions closed by themselves"
  [ "$(xdotool search --onlyvisible --name '^Character quick actions$' | wc -l)" = 1 ] ||
    fail "$name: more than one bubble shows"
  read -r CX CY CW CH < <(geometry_of "$character")
  read -r BX BY BW BH < <(geometry_of "Character quick actions")
  # Beside the character: its middle clear of the character's middle half (the bubble's pointer reaches over the
  # panel's transparent border to the art), overlapping it vertically.
  local middle=$((BX + BW / 2))
  if [ "$middle" -gt $((CX + CW / 4)) ] && [ "$middle" -lt $((CX + CW * 3 / 4)) ]; then
    fail "$name: the bubble ($BX $BY $BW $BH) covers the character ($CX $CY $CW $CH)"
  fi
  [ $((BY + BH)) -gt "$CY" ] && [ "$BY" -lt $((CY + CH)) ] ||
    fail "$name: the bubble ($BX $BY $BW $BH) is not beside the character ($CX $CY $CW $CH)"
  if [ -n "${ABSENT:-}" ] && xdotool search --onlyvisible --name "^$ABSENT\$" >/dev/null 2>&1; then
    fail "$name: $ABSENT is still out"
  fi
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "$name: exit status $APP_STATUS"
  rm -f "$settings"
}

launch light "Zozed companion" --controls
launch vida "Vida companion" --vida-controls
ABSENT="Zozed companion" launch both "Vida companion" --controls --vida-controls

# The clock tower saved on the desktop beside the light, neither with a place of its own: the light comes out where
# a first launch puts him, the tower where its own window came up, at the bottom left of the screen, off him.
echo '{"collection.tutorialCompleted.v1": true, "collection.onScreen": ["zozed", "clock"], "collection.activeCharacter": "clock"}' \
  >"$settings"
start_app
wait_for 60 geometry_of "Ziruru Vira companion" >/dev/null || fail "the clock tower did not appear"
wait_for 20 geometry_of "Zozed companion" >/dev/null || fail "the light did not appear beside the clock tower"
sleep 1
screenshot tower-without-anchor
read -r TX TY TW TH < <(geometry_of "Ziruru Vira companion")
read -r LX LY LW LH < <(geometry_of "Zozed companion")
[ $((TX + TW)) -le "$LX" ] || [ "$TX" -ge $((LX + LW)) ] || [ $((TY + TH)) -le "$LY" ] || [ "$TY" -ge $((LY + LH)) ] ||
  fail "the clock tower without an anchor stands on the light: $TX $TY $TW $TH / $LX $LY $LW $LH"
read -r _ SCREEN_HEIGHT < <(xdotool getdisplaygeometry)
[ "$TX" = 0 ] && [ $((TY + TH)) = "$SCREEN_HEIGHT" ] ||
  fail "the clock tower without an anchor is not at the bottom left: $TX $TY $TW $TH on a screen $SCREEN_HEIGHT high"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
rm -f "$settings"

# Under a compositor the panels are cut by their input shape only; the same launch once more.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null || true' EXIT
sleep 0.5
ABSENT="Zozed companion" launch both-composited "Vida companion" --controls --vida-controls
echo "controls arguments: ok"
