#!/usr/bin/env bash
# A reply written just after the usage tool took its time is counted once that time has come, with the cache as
# without it: a line stamped 11:59:59 is read at 12:00:00; one stamped 12:00:00.5 is appended and read at
# 12:00:00 (not counted yet), then at 12:05:00 (counted), and again at 12:05:00 (still counted once).
# Usage: check.sh QUILLABODE-USAGE
set -uo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

log="$home/.claude/projects/shop/session.jsonl"
mkdir -p "$(dirname "$log")"
reply() {
  printf '{"type":"assistant","timestamp":"%s","message":{"id":"%s","role":"assistant","usage":{"input_tokens":0,"output_tokens":%s}}}\n' \
    "$1" "$2" "$3" >>"$log"
}

# read_usage NAME NOW [--cache FILE]: the week's tokens and the output of every record kept, as "WEEK OUTPUT".
read_usage() {
  local name="$1" now="$2"
  shift 2
  "$program" "$home" --all-records --time-zone UTC --now "$now" "$@" >"$home/$name.json" 2>"$home/$name.err" ||
    { fail "$name: status $?: $(cat "$home/$name.err")"; return; }
  python3 -c 'import json, sys; out = json.load(open(sys.argv[1]))
print(out["snapshot"]["claude"]["weekTokens"], out["totals"]["output"])' "$home/$name.json"
}

# expect NAME NOW WEEK OUTPUT [--cache FILE]
expect() {
  local name="$1" now="$2" wanted="$3 $4"
  shift 4
  local got
  got="$(read_usage "$name" "$now" "$@")"
  echo "$name: $got"
  [ "$got" = "$wanted" ] || fail "$name at $now: week and output are '$got', not '$wanted'"
}

reply 2026-01-20T11:59:59Z first 10
expect "first read" 2026-01-20T12:00:00Z 10 10 --cache "$home/c.json"
reply 2026-01-20T12:00:00.5Z second 500
# Read before its time: not in the figures yet, but kept.
expect "read before its time" 2026-01-20T12:00:00Z 10 510 --cache "$home/c.json"
expect "read after its time" 2026-01-20T12:05:00Z 510 510 --cache "$home/c.json"
expect "read again" 2026-01-20T12:05:00Z 510 510 --cache "$home/c.json"
expect "read without the cache" 2026-01-20T12:05:00Z 510 510

[ "$failures" = 0 ] || exit 1
echo "usage: ok"
