# The snake's game on the desktop, with an xterm holding the keyboard: twenty fresh starts under load, each
# game still showing and holding the keyboard 1.5 s after the first "Play". The quick actions' "Play" opens the
# board over the screen; the arrow keys steer the snake to the food and the score rises; switching to the
# xterm pauses the game, and "Play" brings it back showing "Paused"; Space resumes; running into a wall
# shows "Game over" with "New best"; Escape closes the game, the best score is stored, and the xterm has the
# keyboard again. Once more under a compositor: the board opens and Escape gives the keyboard back.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=10

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
command -v xterm >/dev/null || fail "xterm is not installed"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
# The slowest speed without the speed-up, so that the check's steering keeps up on a loaded machine.
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["snake"],
  "collection.activeCharacter": "snake",
  "collection.tutorialCompleted.v1": true,
  "dedazud.snake.desktopAnchor": "{1200, 120}",
  "dedazud.snake.desktopHeight": 220,
  "snake.speed.v1": 1,
  "snake.rampAsEating.v1": false
}
JSON

window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
snake_shown() { [ -n "$(window_of '^Sisu companion$')" ]; }
bubble_shown() { [ -n "$(window_of '^Character quick actions$')" ]; }
game_shown() { [ -n "$(window_of '^Snake game$')" ]; }
active_window() { xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}'; }
# The active window is the xterm (xprop prints hex, xdotool decimal).
term_active() { [ $(($(active_window))) = "$TERM_WINDOW" ]; }
game() { ask "snake" "snake " && GAME=${REPLY#snake }; }
game_says() { game && [[ "$GAME" == *"$1"* ]]; }

start_snake() {
  start_driven
  wait_for 60 snake_shown || fail "the snake did not come out: $(tail -n 20 "$log")"
  xdotool windowactivate --sync "$TERM_WINDOW"
  wait_for 10 term_active || fail "the xterm does not have the keyboard: $(active_window)"
}
stop_snake() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}
# Clicks the snake and the quick actions' primary button ("Play"), once each: the quick actions must stay until
# Play is clicked, and Play must show the game with the keyboard, also the first time after launch with another
# application's window active on a loaded machine.
play() {
  ask "art snake" "art snake" || fail "no answer about the snake's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  # The art takes clicks once the pointer check has seen the pointer over it: on a busy machine that can be
  # after the first click, which then goes to the desktop below.
  sleep 0.4
  click_until 15 bubble_shown xdotool click 1 || { screenshot no-bubble; fail "a click on the snake opened no quick actions"; }
  sleep 0.3
  bubble_shown || { screenshot bubble-gone; fail "the quick actions closed before Play was clicked: $(tail -n 5 "$log")"; }
  # Clicked again only while the quick actions still show without a game: that click was lost.
  PLAYED_AT=${EPOCHREALTIME/./}
  FOCUS_MARK=$(($(wc -l <"$ARTIFACTS/root-focus.log") + 1))
  click_until 10 'game_shown || ! bubble_shown' click_in_window "Character quick actions" 116 88
  wait_for 10 game_shown || { screenshot no-game; fail "Play opened no game: $(tail -n 5 "$log")"; }
}
# One steering decision toward the food: the key that turns toward it, none when already heading there.
steer() {
  local rest hx hy fx fy facing want dx dy
  rest=${GAME#*| head }
  read -r hx hy _ fx fy _ facing <<<"$rest"
  [ "$fx" = none ] && return 0
  dx=$((fx - hx)) dy=$((fy - hy))
  if [ "$dx" -gt 0 ]; then want=right; elif [ "$dx" -lt 0 ]; then want=left
  elif [ "$dy" -gt 0 ]; then want=down; else want=up; fi
  case "$facing:$want" in
  left:right | right:left) if [ "$dy" -lt 0 ]; then want=up; else want=down; fi ;;
  up:down | down:up) if [ "$dx" -lt 0 ]; then want=left; else want=right; fi ;;
  esac
  [ "$want" = "$facing" ] && return 0
  case "$want" in up) xdotool key Up ;; down) xdotool key Down ;; left) xdotool key Left ;; right) xdotool key Right ;; esac
}
# Steers until the score is at least 1 (or the given score); a game lost on the way is played again with
# Return.
eat_once() {
  local deadline=$((SECONDS + 120)) score
  while [ "$SECONDS" -lt "$deadline" ]; do
    game || fail "the game did not answer"
    if [[ "$GAME" == Playing,\ score\ [0-9]* ]]; then
      score=${GAME#Playing, score } score=${score%%[!0-9]*}
      [ "$score" -ge "${1:-1}" ] && return 0
    fi
    if [[ "$GAME" == Game\ over* ]]; then
      xdotool key Return
      sleep 1
      continue
    fi
    steer
    sleep 0.05
  done
  fail "the snake did not reach a score of ${1:-1} in two minutes: $GAME"
}

helpers=()
trap 'for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
xterm -title "snake check terminal" >"$ARTIFACTS/xterm.log" 2>&1 &
helpers+=($!)
term_shown() { [ -n "$(window_of '^snake check terminal$')" ]; }
wait_for 20 term_shown || fail "xterm did not appear"
TERM_WINDOW=$(window_of '^snake check terminal$')

game_active() { [ "$(($(active_window)))" = "$(window_of '^Snake game$')" ]; }
# The desktop's focus events, as the root window sees them: the keyboard falling back to the pointer's root
# (no window has it, and the window manager picks one) shows as a FocusIn with the detail NotifyPointerRoot.
stdbuf -oL xev -root -event focus >"$ARTIFACTS/root-focus.log" 2>&1 &
helpers+=($!)
# 1.5 s after Play the game still shows and plays (a game that lost the keyboard hides and pauses), and the
# window manager gives it the keyboard; on the way from the quick actions to the game the keyboard never fell
# to the window manager, who may give it to the xterm.
kept_after_play() {
  local left=$((PLAYED_AT + 1500000 - ${EPOCHREALTIME/./}))
  [ "$left" -gt 0 ] && sleep "$((left / 1000000)).$(printf '%06d' $((left % 1000000)))"
  game_shown && game && [[ "$GAME" == Playing* || "$GAME" == Game\ over* ]] && wait_for 10 game_active || return 1
  ! tail -n +"$FOCUS_MARK" "$ARTIFACTS/root-focus.log" | grep -q NotifyPointerRoot || { GAME="the keyboard fell to the window manager"; return 1; }
}
first_play() {
  start_snake
  play
  kept_after_play || { screenshot "first-play-$1"; fail "start $1: the first game lost the keyboard: $(active_window), $GAME"; }
}
# The first Play after a fresh start, beside the xterm and a busy core: the quick actions hand the keyboard to
# the game. The twentieth start goes on below.
stress-ng --cpu 1 --quiet &
stress=$!
helpers+=($stress)
for round in $(seq 19); do
  first_play "$round"
  stop_snake
done
first_play 20
kill "$stress"
screenshot board
read -r GX GY GW GH < <(geometry "$(window_of '^Snake game$')")
[ "$GW" = 1440 ] || fail "the game window is $GW wide, not the screen's 1440"
game_says "Playing" || fail "a new game does not play: $GAME"

# Turns the snake toward the farthest wall it may head for (never back on itself) and waits until it runs
# that way, so that the focus change below has the most room on a slow machine.
head_for_room() {
  local rest hx hy fx fy facing want best room
  game || fail "the game did not answer"
  rest=${GAME#*| head }
  read -r hx hy _ fx fy _ facing <<<"$rest"
  best=-1
  for want in up down left right; do
    case "$facing:$want" in left:right | right:left | up:down | down:up) continue ;; esac
    case "$want" in
    up) room=$((hy - GY)) ;; down) room=$((GY + GH - hy)) ;; left) room=$((hx - GX)) ;; right) room=$((GX + GW - hx)) ;;
    esac
    [ "$room" -gt "$best" ] && best=$room HEADING=$want
  done
  [ "$HEADING" = "$facing" ] && return 0
  case "$HEADING" in up) xdotool key Up ;; down) xdotool key Down ;; left) xdotool key Left ;; right) xdotool key Right ;; esac
  heading_there() { game && [[ "$GAME" == *"facing $HEADING" || "$GAME" != Playing* ]]; }
  wait_for 10 heading_there || fail "the snake did not turn $HEADING: $GAME"
}

# The xterm takes the keyboard: the game pauses (and hides while the application is inactive). A game that
# still met a wall before the focus change arrived is played again, a few times at most.
target=1
for attempt in 1 2 3; do
  eat_once "$target"
  [ "$attempt" = 1 ] && screenshot ate
  echo "game after the bite: $GAME"
  head_for_room
  xdotool windowactivate --sync "$TERM_WINDOW"
  wait_for 10 game_says "Paused" && break
  [[ "$GAME" == Game\ over*best\ [0-9]* ]] && [ "$attempt" -lt 3 ] || fail "focus loss did not pause the game: $GAME"
  echo "the snake met a wall before the focus change (attempt $attempt): $GAME"
  score=${GAME#*score } score=${score%%[!0-9]*} best=${GAME#*best } best=${best%%[!0-9]*}
  target=$((score > best ? score + 1 : best + 1))
  play
  wait_for 10 game_active || fail "the game did not get the keyboard back"
  xdotool key Return
  wait_for 10 game_says "Playing" || fail "Return did not start a new game: $GAME"
done
# A click on the snake presents its quick actions, which end the paused game first (its score is kept);
# Play then starts a new game, which runs straight on into a wall.
play
wait_for 10 game_says "Playing, score 0" || fail "Play after the paused game did not start a new one: $GAME"
screenshot new-game
wait_for 60 game_says "Game over" || {
  screenshot no-game-over
  fail "the snake never met a wall: $GAME"
}
sleep 0.3
screenshot game-over

xdotool key Escape
wait_for 10 game_says "closed" || fail "Escape did not close the game: $GAME"
ask "ability snake" "ability snake" || fail "no answer about the snake"
[[ "$REPLY" == "ability snake Snake game, best score "[1-9]* ]] || fail "no best score stored: $REPLY"
wait_for 10 term_active || fail "the xterm did not get the keyboard back: $(active_window) vs $TERM_WINDOW"
screenshot closed
stop_snake
jq -e '."snake.bestScore.v1" >= 1' "$settings" >/dev/null || fail "the best score is not in the settings file"

# Once more under a compositor.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
helpers+=($!)
sleep 0.5
start_snake
play
wait_for 10 game_active || fail "the first game under the compositor does not have the keyboard: $(active_window)"
wait_for 10 game_says "Playing" || fail "the game does not play under the compositor: $GAME"
screenshot board-composited
xdotool key Escape
wait_for 10 game_says "closed" || fail "Escape did not close the game under the compositor"
wait_for 10 term_active || fail "the xterm did not get the keyboard back under the compositor"
stop_snake
echo "snake: ok"
