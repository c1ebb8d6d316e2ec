#!/usr/bin/env bash
# The fuzz targets of fuzz/: built with clang 15 and the sanitizers, each target's corpus replayed,
# then a fixed, repeatable run per target (fixed seed and count from fuzz/targets.txt), so only a
# change of the code can turn this red, never a lucky find. Long runs: scripts/fuzz.sh run.
set -uo pipefail
fuzz="$ROOT/scripts/fuzz.sh"
export FUZZ_BUILD_DIR="$BUILD_DIR/fuzz"
xml="$RESULTS_DIR/fuzz.xml"
logs="$RESULTS_DIR/logs"
mkdir -p "$logs"

escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/\x1b\[[0-9;]*m//g' | tr -d '\000-\010\013\014\016-\037'; }

cases=()
failures=0
add_case() {  # <name> <seconds> <log or empty when passed>
  local body=""
  if [ -n "$3" ]; then
    failures=$((failures + 1))
    body="<failure message=\"failed\">$(tail -60 "$3" | escape)</failure>"
  fi
  cases+=("<testcase classname=\"fuzz\" name=\"$1\" time=\"$2\">$body</testcase>")
}

start=$(date +%s)
if ! "$fuzz" build >"$logs/build.log" 2>&1; then
  add_case build "$(( $(date +%s) - start ))" "$logs/build.log"
else
  add_case build "$(( $(date +%s) - start ))" ""
  while read -r target runs; do
    start=$(date +%s)
    log="$logs/$target.log"
    if "$fuzz" check "$target" "$runs" 1 >"$log" 2>&1; then
      add_case "$target: corpus and $runs runs" "$(( $(date +%s) - start ))" ""
    else
      add_case "$target: corpus and $runs runs" "$(( $(date +%s) - start ))" "$log"
    fi
  done < <(grep -vE '^\s*(#|$)' "$ROOT/fuzz/targets.txt" | awk '{print $1, $6}')
fi

{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo "<testsuite name=\"fuzz\" tests=\"${#cases[@]}\" failures=\"$failures\">"
  printf '%s\n' "${cases[@]}"
  echo '</testsuite>'
} >"$xml"
[ $failures -eq 0 ]
