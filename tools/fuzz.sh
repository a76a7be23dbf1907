#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a number of seconds.
#   tools/fuzz.sh [SECONDS] [TARGET...]
# SECONDS defaults to 60; TARGET is one of read_intel, read_motorola_s1,
# read_tektronix, read_ti_tagged, read_straight, read_zk40, writers (all by
# default). New inputs go to a scratch corpus, so the committed seeds in
# fuzz/corpus/ stay as they are; a crash stops the script with status 1 and
# leaves its input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  . tools/fuzz_targets.sh
  targets=("${fuzz_targets[@]}")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  echo "== fuzz_$target for $seconds s"
  if ! build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/$target-" "$work" "fuzz/corpus/$target" \
      2> >(grep -E '^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::number_of_executed_units|stat::peak_rss|==[0-9]+==ERROR|SUMMARY|artifact)' >&2); then
    echo "fuzz_$target found a fault: see $findings/" >&2
    status=1
  fi
  rm -rf "$work"
done
exit "$status"
