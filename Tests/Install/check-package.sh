#!/usr/bin/env bash
# Builds the Debian package from a finished build and reads it back: the package's name, version and runtime
# dependencies, and the installation's files under /usr, with a menu entry that starts /usr/bin/quillabode.
# Usage: check-package.sh BUILD_FOLDER VERSION
set -euo pipefail
build="$1"
version="$2"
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

dpkg-deb --contents "$deb" >/dev/null || fail "dpkg-deb cannot list the package"
# The same listing, one path a line (names in the resources hold spaces).
contents="$(dpkg-deb --fsys-tarfile "$deb" | tar -t)"
for file in bin/quillabode bin/quillabode-usage bin/quillabode-agents bin/quillabode-agents-helper \
  bin/quillabode-watch bin/quillabode-assistant lib/quillabode/libquillabode-audio.so \
  libexec/quillabode/quillabode-now-playing libexec/quillabode/quillabode-http \
  share/quillabode/Resources/build-info.json share/quillabode/Resources/icon.png \
  share/quillabode/Resources/characters share/applications/app.quillabode.Quillabode.desktop \
  share/icons/hicolor/256x256/apps/app.quillabode.Quillabode.png share/metainfo/app.quillabode.Quillabode.metainfo.xml; do
  grep -qx "\./usr/$file/\?" <<<"$contents" || fail "the package lacks /usr/$file"
done
if grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$'; then
  fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$')"
fi

mkdir "$out/root"
dpkg-deb --extract "$deb" "$out/root"
[ -x "$out/root/usr/libexec/quillabode/quillabode-now-playing" ] || fail "the now-playing helper is not executable"
[ -x "$out/root/usr/libexec/quillabode/quillabode-http" ] || fail "the network helper is not executable"
grep -qx 'Exec="/usr/bin/quillabode"' "$out/root/usr/share/applications/app.quillabode.Quillabode.desktop" ||
  fail "the menu entry does not start /usr/bin/quillabode"
[ "$(jq -r .CFBundleIdentifier "$out/root/usr/share/quillabode/Resources/build-info.json")" = app.quillabode.Quillabode ] ||
  fail "the packaged build information does not name the application"
echo "package: ok"
