# The application keeps running with no window and leaves with status 0 on TERM, INT and HUP.
source "$(dirname "$0")/lib.sh"

for signal in TERM INT HUP; do
  start_app
  wait_for 60 quit_signals_held || fail "the application never took the quit signals"
  sleep 1.5
  kill -0 "$APP_PID" 2>/dev/null || fail "the application exited on its own before $signal"
  stop_app "$signal"
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS after SIG$signal"
done
echo "quit signals: ok"
