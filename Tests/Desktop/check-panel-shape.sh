# Without a compositing manager the desktop shows around every panel's art, not a black rectangle: the focus
# light, its quick-actions bubble and the tutorial card are cut to their opaque pixels. A compositing manager
# started while the application runs takes the panels back to translucent windows (soft edges again), and
# when it stops they are cut again, without a restart.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"

geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
pixel() { convert "$ARTIFACTS/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
# shows_desktop SHOT X Y: the screenshot has the desktop's colour there, as seen far from every panel (a
# compositing manager paints the desktop itself, in its own colour).
shows_desktop() { [ "$(pixel "$1" "$2" "$3")" = "$(pixel "$1" 20 450)" ]; }
shapes_are() { ask shapes "shapes " && [ "$REPLY" = "shapes $1" ]; }
all_shaped() { ask shapes "shapes " && read -r _ s _ n <<<"$REPLY" && [ "$n" -gt 0 ] && [ "$s" = "$n" ]; }
none_shaped() { ask shapes "shapes " && read -r _ s _ n <<<"$REPLY" && [ "$n" -gt 0 ] && [ "$s" = 0 ]; }
bubble_shown() { geometry_of "Character quick actions" >/dev/null; }
# looks SHOT CONDITION...: takes the screenshot until the conditions (each a command line, "!" for not) hold
# of it, however slowly the machine draws; names the first that still fails.
looks() {
  local shot="$1"
  shift
  LOOKS_FAILED=
  screenshot "$shot" || return 1
  for condition in "$@"; do
    eval "$condition" || {
      LOOKS_FAILED=$condition
      return 1
    }
  done
}

rm -f "$WORK/commands"
mkfifo "$WORK/commands"
"$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
APP_PID=$!
exec 4>"$WORK/commands"
wait_for 60 geometry_of "Zozed companion" >/dev/null || fail "the focus light did not appear: $(cat "$log")"
read -r LX LY LW LH < <(geometry_of "Zozed companion")
ask onscreen "onscreen " || fail "no answer to onscreen"
light=$(awk '{print $2}' <<<"$REPLY")
ask "art $light" "art " || fail "no answer to art"
read -r _ _ AX AY AW AH <<<"$REPLY"

# 1. No compositing manager: the light's panel is cut to its art.
wait_for 20 all_shaped || fail "the panels were not cut to their art: $REPLY"
wait_for 15 looks light-without-compositor "shows_desktop light-without-compositor $((LX + 1)) $((LY + 1))" \
  "shows_desktop light-without-compositor $((LX + LW - 2)) $((LY + LH - 2))" \
  "! shows_desktop light-without-compositor $((AX + AW / 2)) $((AY + AH / 2))" ||
  fail "the light's picture does not hold: $LOOKS_FAILED (its corner is $(pixel light-without-compositor $((LX + 1)) $((LY + 1))))"

# Its quick-actions bubble too.
xdotool mousemove $((AX + AW / 2)) $((AY + AH * 3 / 5))
sleep 0.4 # the pointer check runs every 0.15 s
xdotool click 1
wait_for 15 bubble_shown || fail "a click on the light opened no bubble"
read -r BX BY BW BH < <(geometry_of "Character quick actions")
wait_for 10 all_shaped || fail "the bubble was not cut to its drawing: $REPLY"
wait_for 15 looks bubble-without-compositor "shows_desktop bubble-without-compositor $BX $BY" \
  "shows_desktop bubble-without-compositor $((BX + BW - 1)) $((BY + BH - 1))" \
  "! shows_desktop bubble-without-compositor $((BX + BW / 2)) $((BY + BH / 2))" ||
  fail "the bubble's picture does not hold: $LOOKS_FAILED"
xdotool key Escape
wait_for 15 eval '! bubble_shown' || fail "Escape did not close the bubble"

# The tutorial card.
ask replay "replayed" || fail "the tutorial did not replay"
wait_for 20 geometry_of "Quillabode Tutorial" >/dev/null || fail "no tutorial card"
read -r TX TY TW TH < <(geometry_of "Quillabode Tutorial")
wait_for 10 all_shaped || fail "the tutorial card was not cut to its drawing: $REPLY"
# The card fades in.
wait_for 15 looks tutorial-without-compositor "shows_desktop tutorial-without-compositor $TX $TY" \
  "! shows_desktop tutorial-without-compositor $((TX + TW / 2)) $((TY + TH / 2))" ||
  fail "the tutorial card's picture does not hold: $LOOKS_FAILED"

# 2. A compositing manager starts while the application runs: the panels become translucent windows again.
if ! command -v xcompmgr >/dev/null; then
  echo "panel shape: ok without a compositor (xcompmgr is not installed: the live switch is not checked)"
  exit 0
fi
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
COMPOSITOR_PID=$!
trap 'kill "$COMPOSITOR_PID" 2>/dev/null || true' EXIT
wait_for 20 none_shaped || fail "with a compositor the panels kept their cut: $REPLY"
wait_for 15 looks tutorial-with-compositor "shows_desktop tutorial-with-compositor $TX $TY" ||
  fail "with a compositor the card's corner is not the desktop"
xdotool key Escape
wait_for 15 looks light-with-compositor "shows_desktop light-with-compositor $((LX + 1)) $((LY + 1))" \
  "! shows_desktop light-with-compositor $((AX + AW / 2)) $((AY + AH / 2))" ||
  fail "with a compositor the light's picture does not hold: $LOOKS_FAILED"

# 3. It stops: cut again.
kill "$COMPOSITOR_PID"
wait "$COMPOSITOR_PID" 2>/dev/null || true
wait_for 20 all_shaped || fail "after the compositor stopped the panels were not cut again: $REPLY"
wait_for 15 looks light-after-compositor "shows_desktop light-after-compositor $((LX + 1)) $((LY + 1))" ||
  fail "after the compositor the light's corner is not the desktop"

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "panel shape: ok"
