#!/usr/bin/env bash
# Times image-to-hex on a 256 MiB binary beside cp of an output of the
# same size (the limit: writing that many bytes from a file in memory) and
# GNU objcopy, on a RAM file system, side by side in one run: ROUNDS rounds,
# each timing every command of a job RUNS times with hyperfine, so that a
# shared, noisy machine shows as a range. Prints per job and tool the
# range of the rounds' medians, the range of its ratio to cp and to
# objcopy within a round, and the peak memory; every output is read back
# (through objcopy) into the binary it came from.
#
#   bench/image_to_hex.sh                 3 rounds of 5 runs
#   ROUNDS=5 RUNS=7 bench/image_to_hex.sh
#   BASELINE=/other/build/image-to-hex bench/image_to_hex.sh
#                                         adds that build of image-to-hex beside this one
set -euo pipefail
. "$(dirname "$0")/prepare.sh"
rounds=${ROUNDS:-3}
runs=${RUNS:-5}
baseline=${BASELINE:-}

ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$ram")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "inputs in $work; load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
head -c $((256 << 20)) /dev/urandom > bin256.bin
# The file that cp copies is made for its job and removed after it, so that
# the folder holds at most the input, that file and one output (about
# 2 GB, in memory).
reference() {  # arguments of image-to-hex for a file of the output's size
  "$to_hex" --quiet "$@"
}

# One job: label, then name=command pairs; the first is the project's
# build, "cp" (or "cat") and "objcopy" name the limit and the peer.
declare -a table
run_job() {
  local job=$1
  shift
  local names=() commands=()
  for pair in "$@"; do
    names+=("${pair%%=*}")
    commands+=("${pair#*=}")
  done
  local json_files=()
  for ((round = 1; round <= rounds; round++)); do
    echo "timing $job, round $round of $rounds" >&2
    hyperfine --style none --warmup 1 --runs "$runs" --prepare 'rm -f out.hex out.s3 out.copy' \
      --export-json "$work/round$round.json" -- "${commands[@]}" >/dev/null 2>&1
    json_files+=("$work/round$round.json")
  done
  local peaks=()
  for command in "${commands[@]}"; do
    case "$command" in  # the program itself, unless the command needs a shell
      *'|'* | *'>'*) /usr/bin/time -f %M -o "$work/peak" bash -c "$command" >/dev/null 2>&1 ;;
      *) read -ra words <<<"$command" && /usr/bin/time -f %M -o "$work/peak" "${words[@]}" >/dev/null 2>&1 ;;
    esac
    peaks+=("$(cat "$work/peak")")
    case "$command" in
      cp* | *out.copy) ;;
      *out.s3*) check srec out.s3 ;;
      *) check ihex out.hex ;;
    esac
    rm -f out.hex out.s3 out.copy
  done
  mapfile -t rows < <(python3 - "$job" "${names[*]}" "${peaks[*]}" "${json_files[@]}" <<'EOF'
import json, statistics, sys
job, names, peaks, files = sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), sys.argv[4:]
medians = [[statistics.median(r["times"]) for r in json.load(open(f))["results"]] for f in files]
def span(values, unit=""):
    return "%.3f%s" % (min(values), unit) if min(values) == max(values) else "%.3f–%.3f%s" % (min(values), max(values), unit)
limits = [i for i, name in enumerate(names) if name in ("cp", "cat")]
cp = limits[0] if limits else None
peer = names.index("objcopy") if "objcopy" in names else None
for i, name in enumerate(names):
    mine = [round_[i] for round_ in medians]
    to_cp = span([r[i] / r[cp] for r in medians], " ×") if cp is not None else "—"
    to_peer = span([r[peer] / r[i] for r in medians], " ×") if peer is not None and i != peer else "—"
    print("| %s | %s | %s | %s | %s | %.1f MiB |" % (job, name, span(mine, " s"), to_cp, to_peer, int(peaks[i]) / 1024))
EOF
  )
  table+=("${rows[@]}")
}
check() {  # bfd_format file
  objcopy -I "$1" -O binary "$2" check.bin
  cmp -s bin256.bin check.bin || { echo "check failed: $2 does not load back as the binary" >&2; exit 1; }
  rm -f check.bin
}
baseline_pair() {  # arguments for the baseline's command line
  [ -z "$baseline" ] || echo "baseline=$baseline $*"
}

reference bin256.bin ref.hex 0 0
mapfile -t base < <(baseline_pair bin256.bin out.hex 0 0)
run_job "256 MiB binary to Intel HEX" "image-to-hex=$to_hex bin256.bin out.hex 0 0" "${base[@]}" \
  "cp=cp ref.hex out.copy" "objcopy=objcopy -I binary -O ihex bin256.bin out.hex"
mapfile -t base < <(baseline_pair --quiet bin256.bin /dev/stdout 0 0 "| cat > out.hex")
run_job "256 MiB binary to Intel HEX through a pipe" "image-to-hex=$to_hex --quiet bin256.bin /dev/stdout 0 0 | cat > out.hex" \
  "${base[@]}" "cat=cat ref.hex | cat > out.copy"
rm -f ref.hex
reference bin256.bin ref.s3 3 0
mapfile -t base < <(baseline_pair bin256.bin out.s3 3 0)
run_job "256 MiB binary to S3" "image-to-hex=$to_hex bin256.bin out.s3 3 0" "${base[@]}" \
  "cp=cp ref.s3 out.copy" "objcopy=objcopy -I binary -O srec --srec-forceS3 bin256.bin out.s3"
rm -f ref.s3
reference --load=08000000 --record-length=32 bin256.bin ref32.hex 0 0
mapfile -t base < <(baseline_pair --load=08000000 --record-length=32 bin256.bin out.hex 0 0)
run_job "256 MiB binary to Intel HEX at 0x08000000, 32-byte records" \
  "image-to-hex=$to_hex --load=08000000 --record-length=32 bin256.bin out.hex 0 0" "${base[@]}" \
  "cp=cp ref32.hex out.copy" "objcopy=objcopy -I binary -O ihex --change-addresses 0x08000000 bin256.bin out.hex"
rm -f ref32.hex

echo "| job | tool | median of each round | time / cp's (cat's) | objcopy's time / this | peak memory |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
echo
echo "$rounds rounds of $runs runs; $(nproc) cores; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
