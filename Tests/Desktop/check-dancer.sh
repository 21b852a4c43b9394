# The dancer on the desktop with a real player: mpv with its MPRIS plug-in plays two tagged tones (a cover
# beside them) on the desktop's session bus. Quiet, he sways, each drawing read once for his cut. He dances,
# announces the track in its cue, a click opens his panel with the track and the cover, Next skips to the second
# tone, and Pause and Play pressed at one spot stop and start him while the panel stands still. A second mpv is
# followed, its long title over the cue's two lines, and paused from the panel it stays there while the first
# plays on, also after the first hung a while; when mpv quits he stands quiet.
# Then once more under a compositing manager.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

mpris=""
for candidate in /etc/mpv/scripts/mpris.so /usr/lib/mpv-mpris/mpris.so; do
  [ -f "$candidate" ] && mpris="$candidate" && break
done
if ! command -v mpv >/dev/null || [ -z "$mpris" ] || ! command -v sox >/dev/null; then
  echo "dancer: skipped (needs mpv, mpv-mpris and sox; scripts/install-deps installs them)"
  exit 0
fi

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["zeredo"],
  "collection.activeCharacter": "zeredo",
  "collection.tutorialCompleted.v1": true,
  "dedazud.zeredo.desktopAnchor": "{500, 120}",
  "dedazud.zeredo.desktopHeight": 300
}
JSON

music="$WORK/music"
mkdir -p "$music"
sox -n --comment "TITLE=First Tone" --add-comment "ARTIST=Quill Band" -r 8000 -c 1 "$music/one.ogg" synth 600 sine 440 vol 0.1
sox -n --comment "TITLE=Second Tone" --add-comment "ARTIST=Other Band" -r 8000 -c 1 "$music/two.ogg" synth 600 sine 660 vol 0.1
sox -n --comment "TITLE=Third Tone With A Rather Long Title That Goes On" --add-comment "ARTIST=Second Player" -r 8000 -c 1 "$music/three.ogg" synth 600 sine 550 vol 0.1
# The player offers a cover found beside the file.
convert -size 64x64 xc:orange -fill navy -draw "rectangle 16,16 47,47" "$music/cover.png"

pids=()
# A player stopped by the check takes the signal once it goes on.
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; kill -CONT "$pid" 2>/dev/null || true; done' EXIT
start_player() {
  mpv --no-config --script="$mpris" --no-video --ao=null --really-quiet --idle=no --no-terminal \
    "$music/one.ogg" "$music/two.ogg" >"$ARTIFACTS/mpv.log" 2>&1 &
  PLAYER=$!
  pids+=("$PLAYER")
}
stop_player() {
  kill "$PLAYER" 2>/dev/null || true
  wait "$PLAYER" 2>/dev/null || true
}

window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
dancer_shown() { [ -n "$(window_of '^Zeredo companion$')" ]; }
panel_shown() { [ -n "$(window_of '^Zeredo · Music$')" ]; }
cue_shown() { [ -n "$(window_of '^Now playing$')" ]; }
says() { ask "ability zeredo" "ability zeredo" && [[ "${REPLY#ability zeredo }" == "$1"* ]]; }
start_dancer() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  exec 4>"$WORK/commands"
  wait_for 30 dancer_shown || fail "the dancer did not come out: $(tail -n 20 "$log")"
}
stop_dancer() {
  exec 4>&-
  stop_app TERM
}
click_dancer() {
  ask "art zeredo" "art zeredo" || fail "no answer about the dancer's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
# Two looks at the dancer's window half a second apart differ while it dances.
moves() {
  local window
  window=$(window_of '^Zeredo companion$')
  window_shot "$window" "$WORK/a.png" || return 1
  sleep 0.6
  window_shot "$window" "$WORK/b.png" || return 1
  [ "$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 || true)" != 0 ]
}
# Pixels of the cover's orange in the panel.
cover_pixels() {
  window_shot "$(window_of '^Zeredo · Music$')" "$WORK/panel.png" || return 1
  convert "$WORK/panel.png" -alpha off -fuzz 8% -fill black +opaque "rgb(255,165,0)" -fill white \
    -opaque "rgb(255,165,0)" -format "%[fx:round(mean*w*h)]" info:
}

start_dancer
wait_for 20 says "Zeredo. Play something and I will dance." || fail "the dancer is not quiet at first: $REPLY"
screenshot 01-quiet
# Quiet, he sways every two seconds. Each drawing is read once for his cut (there is no compositor yet), not again
# when his new cut uncovers what he drew.
shape_count() { ask shape-reads "shape-reads " && read -r _ READS _ DRAWN <<<"$REPLY"; }
shape_count || fail "no answer to shape-reads"
reads=$READS drawn=$DRAWN
drawn_thrice() { shape_count && [ "$DRAWN" -ge $((drawn + 3)) ]; }
wait_for 20 drawn_thrice || fail "the quiet dancer did not sway: $REPLY"
[ $((READS - reads)) -le $((DRAWN - drawn)) ] ||
  fail "his drawings were read more often than he drew: $((READS - reads)) reads of $((DRAWN - drawn)) drawings"

start_player
# The cue comes up for three seconds when the track starts.
wait_for 40 cue_shown || fail "no cue when the first tone started: $(tail -n 20 "$log")"
sleep 0.3
screenshot 02-cue
wait_for 20 says "Zeredo. Dancing. First Tone. Quill Band." || fail "the dancer does not follow mpv: $REPLY"
wait_for 10 moves || fail "the dancer stands still while music plays"
screenshot 03-dancing

click_until 10 panel_shown click_dancer || { screenshot no-panel; fail "a click on the dancer opened no panel"; }
shows_cover() { local pixels; pixels=$(cover_pixels) && [ "$pixels" -gt 100 ]; }
wait_for 10 shows_cover || fail "the panel shows no cover"
screenshot 04-panel
read -r px py pw ph < <(geometry "$(window_of '^Zeredo · Music$')")
read -r _ _ x y w h <<<"$(ask "art zeredo" "art zeredo" && echo "$REPLY")"
[ "$px" -ge $((x + w)) ] || [ $((px + pw)) -le "$x" ] || fail "the panel ($px $py $pw $ph) covers the dancer ($x $y $w $h)"

# Next, in the middle of the three media buttons' row: the box starts 17 points in when the pointer is on the left.
box=4
[ "$px" -ge $((x + w)) ] && box=17
xdotool mousemove $((px + box + 16 + 172 + 41)) $((py + ph - 58 - 17))
sleep 0.3
xdotool click 1
wait_for 20 says "Zeredo. Dancing. Second Tone. Other Band." || fail "Next did not reach mpv: $REPLY"
sleep 0.5
screenshot 05-next

# Pause and play again at one spot: he stops dancing and starts again, and the panel stays where it stands.
panel_at() { geometry "$(window_of '^Zeredo · Music$')"; }
placed=$(panel_at)
read -r px py pw ph <<<"$placed"
play_x=$((px + box + 16 + 84 + 41)) play_y=$((py + ph - 58 - 17))
press_play() {
  xdotool mousemove "$play_x" "$play_y"
  sleep 0.3
  xdotool click 1
}
press_play
wait_for 20 says "Zeredo. Paused. Second Tone. Other Band." || fail "Pause did not reach mpv: $REPLY"
sleep 1.5 # quiet poses for a while
[ "$(panel_at)" = "$placed" ] || { screenshot paused-moved; fail "the panel moved when the music stopped: $placed, then $(panel_at)"; }
press_play
wait_for 20 says "Zeredo. Dancing. Second Tone. Other Band." || { screenshot play-missed; fail "the same spot did not play again: $REPLY"; }
sleep 1.5
[ "$(panel_at)" = "$placed" ] || fail "the panel moved when the music started: $placed, then $(panel_at)"
screenshot 05c-played-again

# A second player starts and is followed, its long title cut to the cue's two lines. Play/Pause pauses it, and the
# panel keeps it while the first plays on, so the same button plays it again.
xdotool key Escape
wait_for 10 eval '! panel_shown' || fail "Escape did not close the panel"
# The second tone's cue may still be up for its three seconds.
wait_for 10 eval '! cue_shown' || fail "the second tone's cue stays"
mpv --no-config --script="$mpris" --no-video --ao=null --really-quiet --idle=no --no-terminal \
  "$music/three.ogg" >"$ARTIFACTS/mpv-second.log" 2>&1 &
SECOND=$!
pids+=("$SECOND")
wait_for 20 cue_shown || fail "no cue for the second player's track"
sleep 0.3
screenshot 05a-long-cue
window_shot "$(window_of '^Now playing$')" "$ARTIFACTS/05a-long-cue-window.png" || true
third="Third Tone With A Rather Long Title That Goes On"
wait_for 20 says "Zeredo. Dancing. $third. Second Player." || fail "the dancer does not follow the second player: $REPLY"
panel_shown || click_until 10 panel_shown click_dancer || fail "the panel did not open again"
click_play() {
  local px py pw ph box=4
  read -r px py pw ph < <(geometry "$(window_of '^Zeredo · Music$')")
  read -r _ _ x y w h <<<"$(ask "art zeredo" "art zeredo" && echo "$REPLY")"
  [ "$px" -ge $((x + w)) ] && box=17
  xdotool mousemove $((px + box + 16 + 84 + 41)) $((py + ph - 58 - 17))
  sleep 0.3
  xdotool click 1
}
click_play
wait_for 20 says "Zeredo. Paused. $third. Second Player." || { screenshot no-pause; fail "the panel left the paused player: $REPLY"; }
sleep 1
says "Zeredo. Paused. $third. Second Player." || fail "the panel moved to the other player: $REPLY"
screenshot 05b-paused-kept
click_play
wait_for 20 says "Zeredo. Dancing. $third. Second Player." || fail "the same button did not play it again: $REPLY"
# The first player hangs (stopped, as by a debugger) past the helper's 3-s wait for an answer, and goes on. It is the
# same player playing on, not one that just started: the panel keeps the second player it acts on.
kill -STOP "$PLAYER"
click_play
wait_for 20 says "Zeredo. Paused. $third. Second Player." || fail "the panel left the paused player: $REPLY"
sleep 5
kill -CONT "$PLAYER"
click_play
wait_for 20 says "Zeredo. Dancing. $third. Second Player." || fail "after the first player hung, the panel does not show the second playing: $REPLY"
sleep 1
says "Zeredo. Dancing. $third. Second Player." || { screenshot hang-moved; fail "after the first player hung, the panel moved to it: $REPLY"; }
kill "$SECOND" 2>/dev/null || true
wait "$SECOND" 2>/dev/null || true
wait_for 20 says "Zeredo. Dancing. Second Tone. Other Band." || fail "the dancer does not go back to the first player: $REPLY"

stop_player
wait_for 20 says "Zeredo. Play something and I will dance." || fail "the dancer still follows a player that quit: $REPLY"
screenshot 06-quit
stop_dancer

# Once more under a compositor.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5
start_dancer
start_player
wait_for 40 says "Zeredo. Dancing. First Tone. Quill Band." || fail "under a compositor the dancer does not follow mpv: $REPLY"
click_until 10 panel_shown click_dancer || { screenshot no-panel-composited; fail "no panel under the compositor"; }
wait_for 10 shows_cover || fail "under the compositor the panel shows no cover"
screenshot 07-panel-composited
stop_player
# The long title's cue, composited: the panel goes first, else the cue waits behind it.
xdotool key Escape
wait_for 10 eval '! panel_shown' || fail "under the compositor Escape did not close the panel"
mpv --no-config --script="$mpris" --no-video --ao=null --really-quiet --idle=no --no-terminal \
  "$music/three.ogg" >"$ARTIFACTS/mpv-third.log" 2>&1 &
PLAYER=$!
pids+=("$PLAYER")
wait_for 20 cue_shown || fail "under the compositor no cue for the long title"
sleep 0.3
screenshot 08-long-cue-composited
stop_player
stop_dancer
echo "dancer: ok"
