# The installation: `cmake --install` into a prefix of its own gives every module the build made, a calendar
# module that reaches a real calendar service, a valid menu entry, metainfo and icons, and the installed
# application runs with the source and build folders out of reach, as in place (no offer to move it),
# and brings a launch-at-login entry and a status-line script left by a deleted build folder up to date. A copy
# of the same application unpacked into ~/Downloads is offered the move.
source "$(dirname "$0")/lib.sh"

[ -d "$QUILLABODE_BUILD_DIR" ] || fail "QUILLABODE_BUILD_DIR is not set"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(cd "$QUILLABODE_BUILD_DIR" && pwd)"
prefix="$WORK/installed apps"
id=app.quillabode.Quillabode

cmake --install "$build_dir" --prefix "$prefix" >"$ARTIFACTS/install.log" 2>&1 || fail "cmake --install failed"
for file in bin/quillabode bin/quillabode-usage bin/quillabode-agents bin/quillabode-agents-helper \
  bin/quillabode-watch bin/quillabode-assistant lib/quillabode/libquillabode-audio.so \
  lib/quillabode/libquillabode-calendar.so lib/quillabode/libquillabode-speech.so \
  libexec/quillabode/quillabode-now-playing libexec/quillabode/quillabode-http \
  share/quillabode/Resources/build-info.json share/quillabode/Resources/characters \
  share/applications/$id.desktop share/icons/hicolor/256x256/apps/$id.png share/metainfo/$id.metainfo.xml; do
  [ -e "$prefix/$file" ] || fail "the installation lacks $file"
done
[ ! -e "$prefix/bin/Resources" ] || fail "resources beside the installed program"
# The application loads its modules by name from lib/quillabode: every one the build made is installed there.
built_modules="$(cd "$build_dir/Sources" && ls -1 lib*.so | sort)"
installed_modules="$(cd "$prefix/lib/quillabode" && ls -1 | sort)"
[ -n "$built_modules" ] || fail "the build folder holds no modules"
[ "$built_modules" = "$installed_modules" ] ||
  fail "built modules: $(echo $built_modules); installed: $(echo $installed_modules)"
[ "$(jq -r .CFBundleIdentifier "$prefix/share/quillabode/Resources/build-info.json")" = $id ] ||
  fail "the installed build information does not name the application"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the menu entry is not valid"
grep -qxF "Exec=\"$prefix/bin/quillabode\"" "$prefix/share/applications/$id.desktop" ||
  fail "the menu entry does not start the installed program: $(grep ^Exec= "$prefix/share/applications/$id.desktop")"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$ARTIFACTS/metainfo.log" 2>&1 ||
  { cat "$ARTIFACTS/metainfo.log"; fail "the metainfo is not valid"; }
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")" = "${size}x${size}" ] ||
    fail "no ${size} × ${size} icon"
done
grep -q '<project_license>' "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo names no project licence"
[ -f "$prefix/share/doc/quillabode/copyright" ] || fail "the installation lacks its copyright file"
# Spoken replies go through Qt's text to speech, which the installed program links.
readelf -d "$prefix/bin/quillabode" | grep -q 'libQt6TextToSpeech' || fail "the installed program cannot speak replies"

# Left by a build folder that has since been deleted: a launch-at-login entry and the meter's status-line script.
old="$WORK/old build"
mkdir -p "$old"
cp "$prefix/bin/quillabode-agents" "$prefix/bin/quillabode-agents-helper" "$old/"
"$old/quillabode-agents" connect claude >>"$ARTIFACTS/agents.log" 2>&1 || fail "connect failed"
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\nName=Quillabode\nExec="%s/quillabode"\nTerminal=false\n' "$old" \
  >"$XDG_CONFIG_HOME/autostart/quillabode.desktop"
rm -rf "$old"
status_script="$HOME/.claude/quillabode-statusline.sh"
grep -q "$old" "$status_script" 2>/dev/null || status_script="$(grep -rl "$old" "$HOME/.claude" | head -n1)"
[ -n "$status_script" ] || fail "no status-line script names the old helper"

# Runs a program with the source and build folders covered by empty ones (and no resource folder given), so
# that nothing it needs can come from there. It takes the place of the calling shell, so that a background
# run's $! is the program: call it in a subshell or in the background.
unreachable() {
  local cover="mount -t tmpfs none \"\$1\" && mount -t tmpfs none \"\$2\" && shift 2 &&"
  if [ "$(id -u)" = 0 ]; then
    exec env -u QUILLABODE_RESOURCES unshare --mount sh -c "$cover exec \"\$@\"" sh "$build_dir" "$source_dir" "$@"
  else
    exec env -u QUILLABODE_RESOURCES unshare --map-root-user --mount sh -c \
      "$cover exec unshare --user --map-user=$(id -u) --map-group=$(id -g) \"\$@\"" sh "$build_dir" "$source_dir" "$@"
  fi
}
(unreachable test ! -e "$source_dir/CMakeLists.txt") || fail "the source folder stays reachable"

# The installed calendar module reads a calendar from a real Evolution Data Server on a bus of its own.
cp "$QUILLABODE_DESKTOP_TOOLS/calendar-module-probe" "$WORK/calendar-module-probe"
(unreachable "$WORK/calendar-module-probe" "$prefix/lib/quillabode/libquillabode-calendar.so") \
  >"$ARTIFACTS/calendar.log" 2>&1 || { cat "$ARTIFACTS/calendar.log"; fail "the installed calendar module reads no calendar"; }

card_exists() { xdotool search --name '^Quillabode Tutorial$' >/dev/null 2>&1; }
card_shown() { xdotool search --onlyvisible --name '^Quillabode Tutorial$' >/dev/null 2>&1; }
settings_shown() { xdotool search --onlyvisible --name '^Quillabode Settings$' >/dev/null 2>&1; }
zozed_shown() { xdotool search --onlyvisible --name '^Zozed companion$' >/dev/null 2>&1; }

unreachable "$prefix/bin/quillabode" --mute-interface-for-testing >>"$ARTIFACTS/app.log" 2>&1 &
APP_PID=$!
wait_for 60 zozed_shown || { screenshot failed-installed; fail "the installed application shows no focus light"; }
wait_for 15 instance_listens || fail "the installed application does not listen"
# A second launch reopens the first, which opens its settings window: its launch is over by then, and an offer
# made during it would have made the tutorial's card before that window.
(unreachable "$prefix/bin/quillabode" --mute-interface-for-testing >>"$ARTIFACTS/second.log" 2>&1) ||
  fail "the second launch failed"
wait_for 30 settings_shown || { screenshot failed-settings; fail "the installed application opened no settings"; }
card_exists && { screenshot failed-offer; fail "the installed application was offered the move"; }
sleep 0.5
screenshot installed
grep -qxF "Exec=\"$prefix/bin/quillabode\"" "$XDG_CONFIG_HOME/autostart/quillabode.desktop" ||
  fail "the launch-at-login entry was not brought up to date: $(cat "$XDG_CONFIG_HOME/autostart/quillabode.desktop")"
wait_for 30 grep -qF "$prefix/bin/quillabode-agents-helper" "$status_script" ||
  fail "the status-line script was not brought up to date"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"

# The same application unpacked as one folder into Downloads, as a downloaded copy would be.
copy="$HOME/Downloads/Quillabode"
mkdir -p "$copy"
cp "$prefix/bin/quillabode" "$prefix"/lib/quillabode/*.so "$copy/"
cp -r "$prefix/share/quillabode/Resources" "$copy/"
unreachable "$copy/quillabode" --mute-interface-for-testing >>"$ARTIFACTS/downloads.log" 2>&1 &
APP_PID=$!
wait_for 60 card_shown || { screenshot failed-downloads; fail "the copy in Downloads was not offered the move"; }
sleep 2
screenshot downloads-offer
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "installed: ok"
