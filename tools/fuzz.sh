#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a number of seconds.
#   tools/fuzz.sh [SECONDS] [TARGET...]
# SECONDS defaults to 60; TARGET is one of those the fuzz build lists in
# build/fuzz/fuzz/fuzz_targets.txt: read_ and a format's name (as the format
# table names it) for each reader, and writers (all by default). New inputs go to a scratch corpus, so the committed seeds in
# fuzz/corpus/ stay as they are; a crash stops the script with status 1 and
# leaves its input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  . tools/fuzz_targets.sh
  targets=("${fuzz_targets[@]}")
fi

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
