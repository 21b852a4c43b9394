# The developer watch's containers on the desktop: a stand-in engine on the user's rootless Podman socket
# answers as Podman's Docker-compatible service does, with one running container "web" publishing :8080.
# The panel lists it under DOCKER with its compose folder; Stop asks, the engine gets exactly one stop
# request for that container, the panel says "Container stopped" and the row goes. Once more under a
# compositing manager.
#
# As root the application and the engine run as an unprivileged user: the watch never uses a socket of
# the superuser.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["devwatch"],
  "collection.activeCharacter": "devwatch",
  "collection.tutorialCompleted.v1": true,
  "dedazud.devwatch.desktopAnchor": "{1000, 120}",
  "dedazud.devwatch.desktopHeight": 300
}
JSON

pids=()
python=/usr/bin/python3
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done' EXIT

become_unprivileged
[ -z "$USER_BUS_PID" ] || pids+=("$USER_BUS_PID")

mkdir -p "$WORK/engine"
chmod 0777 "$WORK/engine"
cat >"$WORK/engine/engine.py" <<'PY'
import http.server, json, os, socketserver, sys

socket_path, requests_log = sys.argv[1], sys.argv[2]
web = {
    "Id": "9febba694ebdf4879dd7c3042ddf97987fb13a69f7ccb3ddc0bef44b787e51ee",
    "Names": ["/web"], "Image": "localhost/site:latest", "ImageID": "sha256:d81b8200",
    "Command": "/bin/busybox httpd -f -p 8080", "Created": 1797303057,
    "Ports": [{"IP": "127.0.0.1", "PrivatePort": 8080, "PublicPort": 8080, "Type": "tcp"}],
    "Labels": {"com.docker.compose.project.working_dir": os.environ["HOME"] + "/shop"},
    "State": "running", "Status": "Up 2 minutes", "NetworkSettings": {"Networks": None}, "Mounts": [],
}
running = [web]

class Engine(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body):
        data = json.dumps(body).encode() if body is not None else b""
        self.send_response(status)
        self.send_header("Api-Version", "1.43")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(requests_log, "a") as f:
            f.write("GET " + self.path + "\n")
        if self.path == "/version":
            self.answer(200, {"Version": "5.0.0", "ApiVersion": "1.43", "MinAPIVersion": "1.24"})
        elif self.path == "/containers/json?all=false":
            self.answer(200, running)
        else:
            self.answer(404, {"message": "not found"})

    def do_POST(self):
        with open(requests_log, "a") as f:
            f.write("POST " + self.path + "\n")
        if self.path == "/containers/" + web["Id"] + "/stop?t=-1&signal=SIGTERM" and running:
            running.clear()
            self.answer(204, None)
        else:
            self.answer(404, {"message": "no such container"})

    def log_message(self, *args):
        pass

socketserver.UnixStreamServer.allow_reuse_address = True
with socketserver.UnixStreamServer(socket_path, Engine) as server:
    server.serve_forever()
PY

socket="$XDG_RUNTIME_DIR/podman/podman.sock"
start_engine() {
  "${as_user[@]}" mkdir -p "$XDG_RUNTIME_DIR/podman"
  rm -f "$socket"
  : >"$WORK/engine/requests"
  chmod 0666 "$WORK/engine/requests"
  "${as_user[@]}" "$python" "$WORK/engine/engine.py" "$socket" "$WORK/engine/requests" >"$ARTIFACTS/engine.log" 2>&1 &
  ENGINE_PID=$!
  pids+=("$ENGINE_PID")
  wait_for 30 test -S "$socket" || fail "the stand-in engine did not start: $(cat "$ARTIFACTS/engine.log")"
}

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
character_shown() { [ -n "$(window_named "Zozuz companion")" ]; }
panel_shown() { [ -n "$(window_named "Zozuz, Dev watch")" ]; }
rows() { ask "watch rows" "watch rows" && ROWS=${REPLY#watch rows }; }
rows_have() { rows && [[ "$ROWS" == *"$1"* ]]; }
rows_lack() { rows && [[ "$ROWS" != *"$1"* ]]; }
click_watch() {
  ask "watch $1 $2" "watch $1" || fail "no answer about $1 $2"
  read -r _ _ x y <<<"$REPLY"
  [ "$x" != none ] || { screenshot "no-$1"; fail "no $1 '$2' in the panel: $ROWS"; }
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click 1
  # The panel holds its rows while the pointer is over it: the hand moves off, as a user's does to watch.
  xdotool mousemove 0 0
}
click_zozuz() {
  ask "art devwatch" "art devwatch" || fail "no answer about Zozuz's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
start_watch() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "${as_user[@]}" "$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  pids+=("$APP_PID")
  exec 4>"$WORK/commands"
  wait_for 30 character_shown || fail "Zozuz did not come out: $(tail -n 20 "$log")"
  sleep 1
}
stop_watch() {
  exec 4>&-
  kill -TERM "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
}
open_watch() {
  panel_shown && return 0
  click_until 10 panel_shown click_zozuz || { screenshot no-panel; fail "a click on Zozuz opened no panel"; }
}
stop_requests() { grep -c '^POST ' "$WORK/engine/requests" || true; }

start_engine
start_watch
open_watch
wait_for 20 rows_have "web  ·  :8080 [Stop]" || { screenshot no-container; fail "the panel does not list the container: $ROWS"; }
[[ "$ROWS" == *"DOCKER"* ]] || fail "no DOCKER section: $ROWS"
sleep 0.5
screenshot containers
[ "$(stop_requests)" = 0 ] || fail "a stop reached the engine before anyone asked"

click_until 10 'rows_have "Stop web?"' click_watch button "web  ·" || {
  screenshot no-question
  fail "Stop asked nothing: $ROWS"
}
screenshot container-question
[ "$(stop_requests)" = 0 ] || fail "a stop reached the engine before the user answered"
click_until 10 'rows_lack "Stop web?"' click_watch button "Stop" || fail "Stop was not answered: $ROWS"
wait_for 20 rows_have "Container stopped" || { screenshot no-outcome; fail "no outcome after Stop: $ROWS"; }
wait_for 20 rows_have "No running containers" || fail "the stopped container's row stayed: $ROWS"
screenshot container-stopped
[ "$(stop_requests)" = 1 ] || fail "the engine got $(stop_requests) stop requests: $(cat "$WORK/engine/requests")"
grep -qx "POST /containers/9febba694ebdf4879dd7c3042ddf97987fb13a69f7ccb3ddc0bef44b787e51ee/stop?t=-1&signal=SIGTERM" \
  "$WORK/engine/requests" || fail "unexpected stop request: $(cat "$WORK/engine/requests")"
stop_watch
kill -TERM "$ENGINE_PID" 2>/dev/null || true
wait "$ENGINE_PID" 2>/dev/null || true

# Once more under a compositor: the container is listed.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5
start_engine
start_watch
open_watch
wait_for 20 rows_have "web  ·  :8080 [Stop]" || fail "under the compositor the panel does not list the container: $ROWS"
sleep 0.5
screenshot containers-composited
stop_watch
echo "dev watch containers: ok"
