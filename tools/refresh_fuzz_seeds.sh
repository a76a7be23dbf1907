#!/usr/bin/env bash
# Runs every fuzz target (or those named) for SECONDS from its committed
# seeds, all at once, then merges what the runs found into the seeds, keeping
# the smallest set of inputs that reaches every edge any of them reaches.
# Prints the edges the old and the new seeds reach.
#   tools/refresh_fuzz_seeds.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  . tools/fuzz_targets.sh
  targets=("${fuzz_targets[@]}")
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The edges a corpus reaches, from libFuzzer's line after loading it.
edges_of() {
  build/fuzz/fuzz/fuzz_"$1" -runs=0 "$2" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' | tail -n 1
}

for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target/found"
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/$target/" "$scratch/$target/found" "fuzz/corpus/$target" \
    >"$scratch/$target/log" 2>&1 &
done
wait

for target in "${targets[@]}"; do
  before=$(edges_of "$target" "fuzz/corpus/$target")
  mkdir -p "$scratch/$target/merged"
  build/fuzz/fuzz/fuzz_"$target" -merge=1 "$scratch/$target/merged" "fuzz/corpus/$target" "$scratch/$target/found" \
    >"$scratch/$target/merge.log" 2>&1
  after=$(edges_of "$target" "$scratch/$target/merged")
  if [ "${after:-0}" -ge "${before:-0}" ]; then
    rm -rf "fuzz/corpus/$target"
    cp -r "$scratch/$target/merged" "fuzz/corpus/$target"
  fi
  echo "$target: $before edges before, $after after ($(ls "fuzz/corpus/$target" | wc -l) seeds)"
done
