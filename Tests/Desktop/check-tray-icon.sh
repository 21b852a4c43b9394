# The application puts its mark in the panel's tray (trayer here), and keeps running.
source "$(dirname "$0")/lib.sh"

# The tray strip: trayer stands at the top right, 120 × 24 pixels.
read -r screen_width _ < <(xdpyinfo | awk '/dimensions:/ {split($2, size, "x"); print size[1], size[2]}')
tray="120x24+$((screen_width - 120))+0"

start_app
# The icon is embedded once its window is a child of trayer's.
wait_for 15 tray_icon || { screenshot failed; fail "no Quillabode window inside the tray"; }
# The icon is the application's mark in one light ink with a dark rim: inside the icon's own window every pixel
# is one of those two colours or the tray's ground around them (its corner's colour), and there are as many of the
# ink as the mark covers at a tray's size. On a loaded machine it is painted a while after it is embedded.
# icon_colours: sets ink, rim, other and some_others from a new screenshot of the icon's window.
icon_colours() {
  local colours
  screenshot tray
  convert "$ARTIFACTS/tray.png" -crop "${TRAY_WIDTH}x${TRAY_HEIGHT}+${TRAY_LEFT}+${TRAY_TOP}" +repage "$ARTIFACTS/tray-icon.png"
  colours=$(convert "$ARTIFACTS/tray-icon.png" -alpha off txt:- | awk -F'#' 'NR > 1 {
      colour = tolower(substr($2, 1, 6))
      if (NR == 2) ground = colour
      if (colour == "faf6ec") ink++
      else if (colour == "141418") rim++
      else if (colour != ground) { other++; if (!(colour in seen) && length(some) < 60) { seen[colour]; some = some " " colour } }
    } END { print ink + 0, rim + 0, other + 0, some }')
  read -r ink rim other some_others <<<"$colours"
}
for _ in $(seq 1 40); do
  icon_colours
  [ "$ink" -ge 120 ] && break
  sleep 0.25
done
kill -0 "$APP_PID" 2>/dev/null || fail "the application ended"
convert "$ARTIFACTS/tray.png" -crop "$tray" +repage -scale 400% "$ARTIFACTS/tray-strip.png"
echo "tray icon (${TRAY_WIDTH}x${TRAY_HEIGHT}) pixels: ink $ink, rim $rim, other $other ${some_others:-}"
[ "$other" = 0 ] || fail "the tray shows colours other than the mark's ink and rim: $some_others"
[ "$ink" -ge 120 ] && [ "$rim" -ge 40 ] || fail "the tray does not show the mark: ink $ink, rim $rim"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "tray icon: ok"
