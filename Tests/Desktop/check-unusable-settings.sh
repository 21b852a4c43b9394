# A settings file the application cannot use (a folder in its place, a link that loops, a file it may not read)
# leaves it running on the defaults: it says so once, quits cleanly on TERM, and leaves the file as it was.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"

# What the file is, for the before-and-after compare: type, mode, and the bytes where there are any.
describe() {
  stat -c '%F %a %s' "$settings"
  if [ -f "$settings" ] && [ ! -L "$settings" ]; then sha256sum <"$settings"; fi
  if [ -d "$settings" ]; then ls -A "$settings"; fi
  if [ -L "$settings" ]; then readlink "$settings"; fi
}

tray_icon_shown() { xwininfo -root -tree | awk '/trayer/ {inside=1} inside && tolower($0) ~ /quillabode/ {found=1} END {exit !found}'; }

# Root reads any file; as root the unreadable case runs without the capabilities that override permissions.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -dac_override,-dac_read_search)
fi

for case in folder loop unreadable; do
  rm -rf "$settings"
  mkdir -p "$(dirname "$settings")"
  wrapper=()
  case "$case" in
    folder) mkdir -p "$settings/inside" ;;
    loop) ln -s defaults.json "$settings" ;;
    unreadable)
      echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
      chmod 000 "$settings"
      wrapper=("${as_user[@]}")
      ;;
  esac
  before=$(describe)
  log="$ARTIFACTS/$case.log"
  "${wrapper[@]}" "$QUILLABODE" --mute-interface-for-testing >"$log" 2>&1 &
  APP_PID=$!
  wait_for 60 quit_signals_held || fail "$case: the application never took the quit signals"
  wait_for 60 grep -q "could not read its settings" "$log" || fail "$case: nothing says the settings were not read"
  wait_for 60 tray_icon_shown || { screenshot "$case-failed"; fail "$case: the application did not finish launching"; }
  screenshot "$case"
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || { cat "$log" >&2; fail "$case: exit status $APP_STATUS at quit"; }
  grep -q "terminate called" "$log" && fail "$case: the quit threw"
  [ "$(grep -c "could not read its settings" "$log")" = 1 ] || fail "$case: not said exactly once"
  after=$(describe)
  [ "$before" = "$after" ] || fail "$case: the settings file changed: '$before' became '$after'"
  [ -z "$(find "$(dirname "$settings")" -maxdepth 1 -name '.defaults.json.*' -print -quit)" ] ||
    fail "$case: a temporary file was left"
  echo "$case: ok"
done
echo "unusable settings: ok"
