# The signed remote configuration on a real desktop: documents signed here with a key made for this run
# are served over TLS (a certificate trusted by this run alone) and fetched at each start. A document that
# switches the clock off makes it rest as its picture, and a click shows its notice; a news item shows its
# bubble once and never after a restart; a launch announcement shows once and its page opens through the
# desktop's URL opener (a recording stub); a minimum version above ours shows the update notice.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
command -v openssl >/dev/null || fail "openssl is missing"
log="$ARTIFACTS/app.log"
www="$WORK/www"
mkdir -p "$www/app" "$WORK/bin"

# The signing key and the server's certificate, made for this run.
openssl genpkey -algorithm ed25519 -out "$WORK/signing.pem" 2>/dev/null
export QUILLABODE_TEST_CONFIG_KEY=$(openssl pkey -in "$WORK/signing.pem" -pubout -outform DER | tail -c 32 | base64 -w0)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$WORK/tls-key.pem" \
  -out "$WORK/tls-cert.pem" -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
export QUILLABODE_TEST_CA_FILE="$WORK/tls-cert.pem"

# The desktop's URL opener, recording what it is asked to open.
cat >"$WORK/bin/xdg-open" <<STUB
#!/bin/sh
echo "\$@" >>"$WORK/opened"
STUB
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"
: >"$WORK/opened"

# publish JSON: signs the document with this run's key and serves it with its signature.
publish() {
  printf '%s' "$1" >"$www/app/config.json"
  openssl pkeyutl -sign -rawin -inkey "$WORK/signing.pem" -in "$www/app/config.json" | base64 -w0 >"$www/app/config.json.sig"
}

cat >"$WORK/server.py" <<'PY'
import http.server, ssl, sys, os
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$WORK/server.py" "$www" "$WORK/tls-cert.pem" "$WORK/tls-key.pem" >"$WORK/port" 2>"$ARTIFACTS/server.log" &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
wait_for 10 test -s "$WORK/port" || fail "the test server did not start"
export QUILLABODE_API_BASE="https://127.0.0.1:$(cat "$WORK/port")"
origin="https://quillabode.invalid"

on_screen() { ask onscreen onscreen && [ "$REPLY" = "onscreen $1" ]; }
bubble_is() { ask bubble bubble && [ "$REPLY" = "bubble $1" ]; }
launch_is() { ask launch launch && [ "${REPLY%%|*}" = "launch $1" ]; }
cache="$XDG_DATA_HOME/Quillabode/control/config-cache.json"
cache_holds() { [ -f "$cache" ] && grep -q "$1" <(jq -r .document.payload "$cache" | base64 -d); }

# drawn_point ID: a drawn pixel on the middle row of the character's art (the desktop behind is black).
drawn_point() {
  ask "art $1" "art $1" || fail "no answer about $1's art"
  read -r _ _ x y w h <<<"$REPLY"
  ART_Y=$((y + h / 2))
  import -window root "$WORK/row.png"
  local column
  column=$(convert "$WORK/row.png" -crop "${w}x1+${x}+${ART_Y}" +repage txt:- |
    awk -F'[,:]' 'NR > 1 && $0 !~ /#000000/ {print $1; exit}')
  [ -n "$column" ] || return 1
  ART_X=$((x + column + 3))
}

start() {
  start_driven
  wait_for 30 on_screen_any || fail "the characters did not come out"
}
on_screen_any() { ask onscreen onscreen && [ "$REPLY" != "onscreen" ]; }
stop() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}

# 1. The clock switched off, with news for Zozed.
publish '{"v":1,"issued":1000,"characters":{"clock":{"enabled":false,"message":"The clock tower is resting."}},"news":[{"id":"n1","character":"zozed","text":"Zozed learned a new trick.","min_app":"0.1"}],"min_app":"0.1"}'
start
wait_for 20 cache_holds '"issued":1000' || fail "the document was not fetched and cached"
wait_for 10 bubble_is "shown Zozed learned a new trick." || { screenshot no-news; fail "no news bubble: $REPLY"; }
sleep 0.3
screenshot news
ask "use clock" using
wait_for 10 bubble_is "shown The clock tower is resting." || { screenshot no-notice; fail "no notice for the clock: $REPLY"; }
sleep 0.3
screenshot clock-resting-notice
ask close-bubble "bubble closed"
wait_for 15 bubble_is hidden || fail "the notice did not close: $REPLY"
wait_for 15 drawn_point clock || { screenshot "nothing-drawn-clock"; fail "nothing of clock is drawn on row $ART_Y"; }
xdotool mousemove "$ART_X" "$ART_Y"
sleep 0.2
xdotool click 1
wait_for 15 bubble_is "shown The clock tower is resting." || { screenshot no-notice-on-click; fail "a click on the resting clock: $REPLY"; }
screenshot notice-on-click
stop
jq -e '.["collection.newsShown.v1"] == ["n1"]' "$XDG_CONFIG_HOME/Quillabode/defaults.json" >/dev/null ||
  fail "the news was not remembered"

# 2. After a restart the news stays shown; a newer document brings the clock back and announces it.
publish '{"v":1,"issued":2000,"characters":{},"news":[{"id":"n1","character":"zozed","text":"Zozed learned a new trick.","min_app":"0.1"}],"launches":[{"id":"l1","character":"clock","headline":"Meet the clock tower","line":"It keeps the time of your cities.","url":"'"$origin"'/wyle/clock","min_app":"0.1"}],"min_app":"0.1"}'
start
wait_for 20 cache_holds '"issued":2000' || fail "the newer document was not taken"
wait_for 20 launch_is "shown Meet the clock tower" || { screenshot no-launch; fail "no launch announcement: $REPLY"; }
screenshot launch
launch_button() { ask launch launch && [[ "$REPLY" == *"|Bring Ziruru Vira out|enabled|"* ]]; }
wait_for 15 launch_button || fail "the announcement's button: $REPLY"
ask launch-page "launch page"
wait_for 15 grep -q "$origin/wyle/clock" "$WORK/opened" || fail "the page did not open: $(cat "$WORK/opened")"
wait_for 15 launch_is hidden || fail "the announcement stayed open"
stop

# 3. Once only: the next start announces nothing, and the news does not come back beside Zozed. An older
#    signed document (a replay switching the clock off) is not taken.
publish '{"v":1,"issued":1500,"characters":{"clock":{"enabled":false}},"news":[],"min_app":"0.1"}'
start
wait_for 20 grep -q "older than the one in force" "$log" || fail "the older document was not refused"
ask "use zozed" using
sleep 5
launch_is hidden || { screenshot launch-again; fail "the launch was announced again: $REPLY"; }
bubble_is hidden || { screenshot news-again; fail "a bubble after the restart: $REPLY"; }
cache_holds '"issued":2000' || fail "the older document replaced the newer one"
screenshot after-restart
stop

# 4. A minimum version above ours asks for an update, under a compositor this time.
publish '{"v":1,"issued":3000,"characters":{},"news":[],"min_app":"99.0"}'
if command -v xcompmgr >/dev/null; then
  xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
  COMPOSITOR_PID=$!
  trap 'kill "$SERVER_PID" "$COMPOSITOR_PID" 2>/dev/null || true' EXIT
  sleep 1
fi
start
wait_for 20 bubble_is "shown Please update Quillabode." || { screenshot no-update; fail "no update notice: $REPLY"; }
sleep 0.3
screenshot update-notice
stop
echo "remote config: ok"
