#!/usr/bin/env bash
# Builds the Debian package from a finished build and reads it back: the package's name, version and runtime
# dependencies, and the installation's files under /usr (every module the build made among them), with a menu
# entry that starts /usr/bin/quillabode; the packaged calendar module then reads a calendar from a real
# Evolution Data Server (PROBE is the build's calendar-module-probe).
# Usage: check-package.sh BUILD_FOLDER VERSION PROBE
set -euo pipefail
build="$1"
version="$2"
probe="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Unpacked rather than xz: the same files, without minutes of packing.
cpack --config "$build/CPackConfig.cmake" -B "$out" -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/quillabode_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no quillabode_${version}_*.deb in: $(ls "$out")"
deb="${debs[0]}"

info="$(dpkg-deb --info "$deb")"
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillabode ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
depends="$(field Depends)"
# What the programs and modules link, as dpkg-shlibdeps found it: Qt's widgets and multimedia (the audio
# module), the desktop's calendar and keyring libraries, ICU, libsodium, libpng, sd-bus (the now-playing
# helper) and the C++ library.
for package in libqt6widgets6 libqt6multimedia6 libqt6dbus6 libqt6network6 libecal-2.0 libsecret-1-0 libicu \
  libsodium libpng16 libsystemd0 libstdc++6 libc6; do
  grep -q "\b$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -q pocketsphinx-en-us <<<"$(field Recommends)" || fail "Recommends lacks the speech model"
grep -q libflite1 <<<"$depends" || fail "Depends lacks the speech synthesiser's voice: $depends"
grep -q qt6-speech-speechd-plugin <<<"$(field Suggests)" || fail "Suggests lacks the desktop's speech service"
grep -q libqt6texttospeech6 <<<"$depends" || fail "Depends lacks Qt's text to speech: $depends"
# Every line of the description fits a terminal.
long="$(field Description | awk 'length($0) >= 80')"
[ -z "$long" ] || fail "description lines of 80 characters or more: $long"
# The modules are private, loaded by their path: no ldconfig, and no maintainer scripts for it.
mkdir "$out/control"
dpkg-deb --control "$deb" "$out/control"
if grep -rl ldconfig "$out/control" >/dev/null; then fail "the control files call ldconfig: $(grep -rl ldconfig "$out/control")"; fi

dpkg-deb --contents "$deb" >/dev/null || fail "dpkg-deb cannot list the package"
# The same listing, one path a line (names in the resources hold spaces).
contents="$(dpkg-deb --fsys-tarfile "$deb" | tar -t)"
for file in bin/quillabode bin/quillabode-usage bin/quillabode-agents bin/quillabode-agents-helper \
  bin/quillabode-watch bin/quillabode-assistant lib/quillabode/libquillabode-audio.so \
  lib/quillabode/libquillabode-calendar.so lib/quillabode/libquillabode-speech.so \
  libexec/quillabode/quillabode-now-playing libexec/quillabode/quillabode-http \
  share/quillabode/Resources/build-info.json share/quillabode/Resources/icon.png \
  share/quillabode/Resources/characters share/applications/app.quillabode.Quillabode.desktop \
  share/icons/hicolor/256x256/apps/app.quillabode.Quillabode.png share/metainfo/app.quillabode.Quillabode.metainfo.xml \
  share/doc/quillabode/copyright share/doc/quillabode/changelog.gz share/man/man1/quillabode.1.gz \
  share/man/man1/quillabode-usage.1.gz share/man/man1/quillabode-agents.1.gz share/man/man1/quillabode-agents-helper.1.gz \
  share/man/man1/quillabode-watch.1.gz share/man/man1/quillabode-assistant.1.gz; do
  grep -qx "\./usr/$file/\?" <<<"$contents" || fail "the package lacks /usr/$file"
done
# The application loads its modules by name from /usr/lib/quillabode: every one the build made is packaged.
built_modules="$(cd "$build/Sources" && ls -1 lib*.so | sort)"
packaged_modules="$(sed -n 's|^\./usr/lib/quillabode/\(..*\)$|\1|p' <<<"$contents" | sort)"
[ -n "$built_modules" ] || fail "the build folder holds no modules"
[ "$built_modules" = "$packaged_modules" ] ||
  fail "built modules: $(echo $built_modules); packaged: $(echo $packaged_modules)"
if grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$'; then
  fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$')"
fi

mkdir "$out/root"
dpkg-deb --extract "$deb" "$out/root"
[ -x "$out/root/usr/libexec/quillabode/quillabode-now-playing" ] || fail "the now-playing helper is not executable"
[ -x "$out/root/usr/libexec/quillabode/quillabode-http" ] || fail "the network helper is not executable"
for script in "Quillabode Focus On" "Quillabode Focus Off"; do
  [ -x "$out/root/usr/share/quillabode/Resources/focus-shortcuts/$script" ] || fail "the focus light's '$script' is not executable"
done
# Every program in bin/ has its manual page, which names it.
for program in "$out"/root/usr/bin/*; do
  name="$(basename "$program")"
  zcat "$out/root/usr/share/man/man1/$name.1.gz" 2>/dev/null | grep -qF "$name \\- " || fail "no manual page names $name"
done
grep -qx 'Exec="/usr/bin/quillabode"' "$out/root/usr/share/applications/app.quillabode.Quillabode.desktop" ||
  fail "the menu entry does not start /usr/bin/quillabode"
[ "$(jq -r .CFBundleIdentifier "$out/root/usr/share/quillabode/Resources/build-info.json")" = app.quillabode.Quillabode ] ||
  fail "the packaged build information does not name the application"
# The icon in the usual hicolor sizes, each as large as its folder says.
for size in 16 22 24 32 48 64 128 256; do
  icon="$out/root/usr/share/icons/hicolor/${size}x${size}/apps/app.quillabode.Quillabode.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] || fail "the ${size}x${size} icon is $(file -b "$icon")"
done
grep -q '<project_license>' "$out/root/usr/share/metainfo/app.quillabode.Quillabode.metainfo.xml" ||
  fail "the metainfo names no project licence"
# The network helper needs only Qt's core and network libraries.
helper_qt="$(readelf -d "$out/root/usr/libexec/quillabode/quillabode-http" | grep -o 'libQt6[A-Za-z]*' | sort -u | tr '\n' ' ')"
[ "$helper_qt" = "libQt6Core libQt6Network " ] || fail "the network helper links $helper_qt"
# Debian's package checker finds no error and no warning. This package is left uncompressed to save minutes (see
# above); the one cpack writes is compressed, so only the two tags that say so are not asked for.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps test installs it)"
lintian --tag-display-limit 0 --suppress-tags uses-no-compression-for-control-tarball,uses-no-compression-for-data-tarball \
  "$deb" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
if grep -q '^E: ' "$out/lintian.log"; then fail "lintian reports errors"; fi
if grep -q '^W: ' "$out/lintian.log"; then fail "lintian reports warnings"; fi
# The packaged calendar module, as the installed application would load it.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$probe" "$out/root/usr/lib/quillabode/libquillabode-calendar.so" \
  >"$out/calendar.log" 2>&1 || { cat "$out/calendar.log" >&2; fail "the packaged calendar module reads no calendar"; }
echo "package: ok"
