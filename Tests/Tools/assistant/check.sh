#!/usr/bin/env bash
# quillabode-assistant over a scratch HOME with its own session bus and calendar services, and a stand-in
# claude in ~/.local/bin: the day's agenda, a proposed move, and YES moving the event in the calendar file.
set -euo pipefail
tool="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for program in dbus-run-session python3 /usr/libexec/evolution-source-registry /usr/libexec/evolution-calendar-factory; do
  if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "$program" ]; then
    echo "SKIP: $program is not installed"
    exit 77
  fi
done
home="$(mktemp -d /tmp/quillabode-assistant-XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home" TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$home/.local/bin" "$home/.local/share/evolution/calendar/system"
cp "$here/claude" "$home/.local/bin/claude"
. "$here/times.sh"
standup_ics "$here/calendar.ics" > "$home/.local/share/evolution/calendar/system/calendar.ics"
output="$(printf "what's my day?\nmove standup to $(clock_label "$moved_at" | cut -d: -f1)\nconfirm\nwhat's my day?\n" |
  dbus-run-session -- "$tool" --allow-calendar --setup 2>"$home/stderr.txt")" || { cat "$home/stderr.txt"; exit 1; }
echo "$output"
fail() { echo "FAIL: $1"; exit 1; }
grep -q "$(clock_label "$standup_at") · Standup" <<<"$output" || fail "no agenda line for the standup"
grep -q "^Move Standup: .*$(clock_label "$moved_at")" <<<"$output" || fail "no proposal to move the standup"
grep -q "^Done. Move Standup" <<<"$output" || fail "YES did not apply the move"
grep -q "$(clock_label "$moved_at") · Standup" <<<"$output" || fail "the agenda does not show the moved standup"
grep -q "DTSTART:$(stamp "$moved_at")" "$home/.local/share/evolution/calendar/system/calendar.ics" ||
  fail "the calendar file does not hold the moved standup"
# On a session bus that cannot start the calendar service, whose programs are installed here all the same, the
# setup checklist says that the service is not running and how to start it, not that access is restricted.
cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
outage="$(dbus-run-session --config-file="$home/bus.conf" -- "$tool" --allow-calendar --setup </dev/null 2>"$home/stderr.txt")" ||
  { cat "$home/stderr.txt"; exit 1; }
echo "$outage"
grep -q "^Calendar access: unavailable — The desktop's calendar service, Evolution Data Server, is not running\." \
  <<<"$outage" || fail "the checklist does not say the calendar service is not running"
grep -q "evolution-calendar-factory --keep-running, then Check again\." <<<"$outage" ||
  fail "the checklist does not say how to start it and keep it running"
grep -q "restricted" <<<"$outage" && fail "the checklist says access is restricted"
echo "ok"
