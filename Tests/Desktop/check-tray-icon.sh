# The application puts its mark in the panel's tray (trayer here), and keeps running.
source "$(dirname "$0")/lib.sh"

# The tray strip: trayer stands at the top right, 120 × 24 pixels.
read -r screen_width _ < <(xdpyinfo | awk '/dimensions:/ {split($2, size, "x"); print size[1], size[2]}')
tray="120x24+$((screen_width - 120))+0"

# Pixels of the tray strip that differ between two screenshots.
tray_changes() {
  convert "$ARTIFACTS/$1.png" -crop "$tray" +repage "$WORK/$1-strip.png"
  convert "$ARTIFACTS/$2.png" -crop "$tray" +repage "$WORK/$2-strip.png"
  compare -metric AE -fuzz 5% "$WORK/$1-strip.png" "$WORK/$2-strip.png" null: 2>&1 || true
}

screenshot before
start_app
# The icon is embedded once its window is a child of trayer's.
wait_for 15 bash -c 'xwininfo -root -tree | grep -A40 -i trayer | grep -v "Zozed companion" | grep -qi quillabode' ||
  { screenshot failed; fail "no Quillabode window inside the tray"; }
# The icon's pixels are what changed in the tray strip; on a loaded machine it is painted a while after it
# is embedded.
changed=0
for _ in $(seq 1 40); do
  screenshot tray
  changed=$(tray_changes before tray)
  [ "${changed%.*}" -gt 100 ] && break
  sleep 0.25
done
kill -0 "$APP_PID" 2>/dev/null || fail "the application ended"
echo "tray pixels changed by the icon: $changed"
[ "${changed%.*}" -gt 100 ] || fail "the tray shows no icon"
convert "$ARTIFACTS/tray.png" -crop "$tray" +repage -scale 400% "$ARTIFACTS/tray-strip.png"
# The icon is the application's mark in one light ink with a dark rim: every pixel it changed in the strip is one of
# those two colours, and there are as many of the ink as the mark covers at a tray's size.
colours=$(python3 - "$WORK/before-strip.png" "$WORK/tray-strip.png" <<'PY'
import subprocess, sys

def pixels(path):
    out = subprocess.run(["convert", path, "-alpha", "off", "txt:-"], capture_output=True, text=True, check=True).stdout
    result = {}
    for line in out.splitlines()[1:]:
        where, rest = line.split(":", 1)
        x, y = map(int, where.split(","))
        hex_colour = rest.split("#", 1)[1][:6].lower()
        result[(x, y)] = hex_colour
    return result

before, after = pixels(sys.argv[1]), pixels(sys.argv[2])
counts = {"ink": 0, "rim": 0, "other": 0}
others = set()
for place, colour in after.items():
    if before.get(place) == colour:
        continue
    kind = {"faf6ec": "ink", "141418": "rim"}.get(colour, "other")
    counts[kind] += 1
    if kind == "other":
        others.add(colour)
print(counts["ink"], counts["rim"], counts["other"], " ".join(sorted(others)[:8]))
PY
)
read -r ink rim other some_others <<<"$colours"
echo "tray icon pixels: ink $ink, rim $rim, other $other ${some_others:-}"
[ "$other" = 0 ] || fail "the tray shows colours other than the mark's ink and rim: $some_others"
[ "$ink" -ge 120 ] && [ "$rim" -ge 40 ] || fail "the tray does not show the mark: ink $ink, rim $rim"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "tray icon: ok"
