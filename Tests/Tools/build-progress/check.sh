#!/usr/bin/env bash
# The build's progress is shown as the build goes: each of ninja's lines is answered before ninja writes the next,
# however slowly it writes, on a terminal and elsewhere. Usage: check.sh BUILD_PROGRESS_LIBRARY
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
fail() {
  echo "FAIL: $*"
  exit 1
}

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
mkfifo "$folder/ninja" "$folder/shown"

# run TERMINAL: starts the progress filter with ninja's side on descriptor 5 and what it shows on descriptor 6.
run() {
  build_progress "$1" <"$folder/ninja" >"$folder/shown" &
  filter=$!
  exec 5>"$folder/ninja" 6<"$folder/shown"
}
# send LINE EXPECTED: writes one line as ninja would and reads exactly what must come of it, before anything else
# is written. The wait only bounds a filter that holds its input back; an answering one takes no time.
send() {
  printf '%s\n' "$1" >&5
  expect "$2" "$1"
}
expect() {
  local out=""
  [ -z "$1" ] || IFS= read -r -t 30 -N "${#1}" out <&6 || fail "nothing came of \"$2\" in 30 s (so far: \"$out\")"
  [ "$out" = "$1" ] || fail "\"$2\" gave \"$out\", not \"$1\""
}
# end: closes ninja's side; whatever comes then must be EXPECTED, and then the end.
end() {
  exec 5>&-
  expect "$1" "the end"
  local rest
  rest=$(cat <&6)
  [ -z "$rest" ] || fail "more after the end: \"$rest\""
  exec 6<&-
  wait "$filter" || fail "the filter failed"
}

# Elsewhere than on a terminal (a log, CI): a line a tenth of the way, here every step of five; the step before
# the build starts and "no work to do" say nothing.
run 0
send "[0/5] Re-checking globbed directories..." ""
send "[1/5] Building CXX object Sources/CMakeFiles/SpriteCore.dir/a.cpp.o" $'  step 1 of 5 (20 %)\n'
send "../Sources/a.cpp:3:1: warning: unused variable 'x'" $'../Sources/a.cpp:3:1: warning: unused variable \'x\'\n'
send "[2/5] Building CXX object Sources/CMakeFiles/SpriteCore.dir/b.cpp.o" $'  step 2 of 5 (40 %)\n'
send "[3/5] Linking CXX static library Sources/libSpriteCore.a" $'  step 3 of 5 (60 %)\n'
send "[4/5] Building CXX object Sources/CMakeFiles/quillabode.dir/main.cpp.o" $'  step 4 of 5 (80 %)\n'
send "[5/5] Linking CXX executable Sources/quillabode" $'  step 5 of 5 (100 %)\n'
send "ninja: no work to do." ""
end ""

# On a terminal: one line, rewritten for every step, broken off for anything else.
run 1
send "[1/3] Building CXX object a.cpp.o" $'\r  step 1 of 3 (33 %)'
send "../a.cpp:3:1: error: expected ';'" $'\n../a.cpp:3:1: error: expected \';\'\n'
send "[2/3] Building CXX object b.cpp.o" $'\r  step 2 of 3 (66 %)'
send "[3/3] Linking CXX executable quillabode" $'\r  step 3 of 3 (100 %)'
end $'\n'
echo "build progress: ok"
