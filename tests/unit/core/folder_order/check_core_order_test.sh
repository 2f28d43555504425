#!/usr/bin/env bash
# Runs scripts/check-core-order on copies of src/core, each with one fault
# planted, and expects a failure whose message names the fault; the copy as
# it is must pass, or the planted cases would prove nothing.
#
#   check_core_order_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-core-order
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fault() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

plant_include() { # FILE INCLUDE: appends the include to the copy's file
  printf '#include %s\n' "$2" >>"$copy/$1"
}

# name | how to plant | what the message must hold (fixed strings, '|' between)
cases=(
  "upward include|plant_include util/log.h '\"core/desktop/app.h\"'|util/log.h:|\"core/desktop/app.h\"|util may include only folders at or below its level, and desktop stands above it"
  "upward include in angle brackets|plant_include ports/hotkeys.h '<core/session/session.h>'|ports/hotkeys.h:|<core/session/session.h>|ports may include only folders at or below its level, and session stands above it"
  "circle within a level|plant_include api/api_error.h '\"core/auth/connect.h\"'|folders of one level include each other in a circle: |api/api_error.h:|\"core/auth/connect.h\""
  "folder without a place|mkdir \"\$copy/widgets\" && touch \"\$copy/widgets/widget.h\"|the folder widgets has no place in the core's order"
  "include of a folder without a place|plant_include model/capture.h '\"core/widgets/widget.h\"'|model/capture.h:|widgets has no place in the core's order"
)

copy=$work/as_is
cp -r "$source_dir/src/core" "$copy"
if ! output=$("$check" "$copy" 2>&1); then
  fault "the unchanged core is refused: $output"
fi

for i in "${!cases[@]}"; do
  IFS='|' read -r -a fields <<<"${cases[$i]}"
  name=${fields[0]}
  copy=$work/case_$i
  cp -r "$source_dir/src/core" "$copy"
  eval "${fields[1]}"
  if output=$("$check" "$copy" 2>&1); then
    fault "$name: passed"
    continue
  fi
  for expected in "${fields[@]:2}"; do
    if [[ $output != *"$expected"* ]]; then
      fault "$name: the message lacks '$expected': $output"
    fi
  done
done

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "check-core-order refuses every planted fault"
