#!/usr/bin/env bash
# Times hex-to-image and image-to-hex side by side with GNU objcopy and
# srec_cat (Debian's srecord) on the same jobs, with cat as the limit of
# the machine, and prints one table (also written to bench/RESULTS.md).
# Every tool's output is read back and checked after its timed runs: hex
# files load (through objcopy, from their lowest address) into the binary
# they came from, and the 256 MiB Intel HEX files carry extended linear
# address records, as objcopy's do; images equal the 64 KB image their
# records hold.
#
#   bench/run.sh            full run (a few minutes; inputs in a scratch folder)
#   RUNS=10 bench/run.sh    more timed runs per command (default 3)
#   BASELINE=/other/build/hex-to-image bench/run.sh
#                           adds that build of hex-to-image beside this one on
#                           every hex-to-image job, to compare two versions in one run
set -euo pipefail
. "$(dirname "$0")/prepare.sh"

runs=${RUNS:-3}
baseline=${BASELINE:-}
# The baseline row of a hex-to-image job (none without BASELINE).
baseline_row() {  # input letter
  [ -z "$baseline" ] || printf '%s\0%s\0' "hex-to-image (baseline build)" "$baseline $1 out.bin $2 1"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating inputs in $work" >&2
head -c $((256 << 20)) /dev/urandom > bin256.bin
head -c $((16 << 20)) /dev/urandom > bin16.bin
head -c 65536 /dev/urandom > img64k.bin
# A 36 MiB flash image at 0x08000000 as objcopy writes it: about 100 MiB of
# Intel HEX with extended linear address (04) records.
head -c $((36 << 20)) /dev/urandom > bin36.bin
objcopy -I binary -O ihex --change-addresses 0x08000000 bin36.bin stm36.hex
"$to_hex" img64k.bin img64k.hex 0 0 >/dev/null
"$to_hex" img64k.bin img64k.s19 1 0 >/dev/null
"$to_hex" bin256.bin ref256.hex 0 0 >/dev/null  # files of the outputs' sizes, for cat to copy
"$to_hex" bin256.bin ref256.s3 3 0 >/dev/null
srec_cat img64k.bin -binary -o img64k.tek -Tektronix
# Three 1 MiB parts of one flash, each its own Intel HEX file, for a merge.
for part in 0 1 2; do
  head -c $((1 << 20)) /dev/urandom > part$part.bin
  objcopy -I binary -O ihex --change-addresses $((part << 20)) part$part.bin part$part.hex
done
cat part0.bin part1.bin part2.bin > parts.bin
cat part0.hex part1.hex part2.hex > parts.hex  # what the merge reads, for size and cat
srec_cat img64k.bin -binary -o img64k.tag -Texas_Instruments_Tagged -header "BENCH   "

# About 100 MB of records that all fall within 64 KB: the 64 KB image's
# records again and again, then one end record.
repeat_until() {  # size_in_mb output body_file [end_line]
  local target=$(($1 << 20)) out=$2 body=$3
  : > "$out"
  while [ "$(stat -c %s "$out")" -lt "$target" ]; do cat "$body" "$body" "$body" "$body" >> "$out"; done
  if [ $# -ge 4 ]; then printf '%s\r\n' "$4" >> "$out"; fi
}
grep -a -v -E '^:(02000002|00000001)' img64k.hex > body.hex
grep -a '^S1' img64k.s19 > body.s19
grep -a '^/' img64k.tek > body.tek
grep -a -v '^:' img64k.tag > body.tag
repeat_until 100 intel100.hex body.hex ":00000001FF"
repeat_until 98 s19_98.s19 body.s19 "S9030000FC"
repeat_until 100 tek100.tek body.tek
repeat_until 107 ti107.tag body.tag ":"

mapfile -d '' base_I_intel100 < <(baseline_row intel100.hex I)
mapfile -d '' base_M_s19_98 < <(baseline_row s19_98.s19 M)
mapfile -d '' base_T_tek100 < <(baseline_row tek100.tek T)
mapfile -d '' base_X_ti107 < <(baseline_row ti107.tag X)
mapfile -d '' base_I_img64k < <(baseline_row img64k.hex I)
results=()
add_row() { results+=("$1"); }

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# The checks of an output, run after a command's timed runs.
# (measure runs in a subshell, so a failed check leaves a mark for run_job.)
fail_check() { echo "check failed: $*" | tee "$work/check_failed" >&2; exit 1; }
check_hex() {  # bfd_format binary_it_came_from hex_file
  objcopy -I "$1" -O binary "$3" "$work/check.bin" 2>/dev/null || fail_check "objcopy cannot read $3"
  cmp -s "$2" "$work/check.bin" || fail_check "$3 does not load back as $2"
  rm -f "$work/check.bin"
}
check_linear_hex() {  # binary_it_came_from hex_file
  grep -a -q '^:02000004' "$2" || fail_check "$2 has no extended linear address record"
  check_hex ihex "$1" "$2"
}
check_image() { cmp -s "$work/img64k.bin" out.bin || fail_check "out.bin is not the 64 KB image"; }
check_window_image() { cmp -s "$work/bin36.bin" out.bin || fail_check "out.bin is not the 36 MiB image"; }
check_merged_image() { cmp -s "$work/parts.bin" out.bin || fail_check "out.bin is not the three parts merged"; }
check_nothing() { :; }
check_info() {  # hex_file binary_it_holds: --info's CRC-32 is zlib's of the binary
  local crc
  crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$2")
  "$to_image" --info "$1" | grep -q "^crc32: $crc\$" || fail_check "--info on $1 does not give the CRC-32 of $2"
}

# Times one command with hyperfine (fresh output for each run), measures
# its peak memory with one more run under /usr/bin/time, and checks the
# output of that run.
measure() {  # label check command...
  local label=$1 check=$2
  shift 2
  local csv=$work/timing.csv
  local shell_option=(-N)  # no shell in between, unless the command redirects
  case "$*" in *'>'*) shell_option=() ;; esac
  hyperfine "${shell_option[@]}" --style none --warmup 1 --runs "$runs" --prepare 'rm -f out.bin out.hex out.s3 out.copy' \
    --export-csv "$csv" -- "$*" >/dev/null 2>&1
  local median
  median=$(awk -F, 'NR == 2 { print $4 }' "$csv")
  rm -f out.bin out.hex out.s3 out.copy
  local peak
  peak=$(bash -c "/usr/bin/time -f %M -o $work/peak $*" >/dev/null 2>&1; cat "$work/peak")
  echo "checking $label" >&2
  $check
  rm -f out.bin out.hex out.s3 out.copy
  echo "$median $peak"
}

run_job() {  # job input_file check project_label project_command [label command]...
  local job=$1 input=$2 check=$3
  shift 3
  local mb
  mb=$(size_mb "$input")
  local project_median=""
  while [ $# -gt 0 ]; do
    local label=$1 command=$2
    shift 2
    echo "timing $job: $label" >&2
    local tool_check=$check
    case "$label" in cat*) tool_check=check_nothing ;; esac
    read -r median peak < <(measure "$label" "$tool_check" "$command")
    [ ! -e "$work/check_failed" ] || exit 1
    [ -n "$project_median" ] || project_median=$median
    add_row "$(awk -v job="$job" -v tool="$label" -v m="$median" -v p="$project_median" -v mb="$mb" -v peak="$peak" \
      'BEGIN { printf "| %s | %s | %.4f s | %.0f MB/s | %.2f | %.1f MiB |", job, tool, m, mb / m, m / p, peak / 1024 }')"
  done
}

run_job "256 MiB binary to Intel HEX" bin256.bin "check_linear_hex bin256.bin out.hex" \
  image-to-hex "$to_hex bin256.bin out.hex 0 0" \
  objcopy "objcopy -I binary -O ihex bin256.bin out.hex" \
  srec_cat "srec_cat bin256.bin -binary -o out.hex -Intel" \
  "cat (copy of the output's size)" "cat $work/ref256.hex > out.copy"
run_job "256 MiB binary to Intel HEX at 0x08000000, 32-byte records" bin256.bin "check_linear_hex bin256.bin out.hex" \
  image-to-hex "$to_hex --load=08000000 --record-length=32 bin256.bin out.hex 0 0" \
  objcopy "objcopy -I binary -O ihex --change-addresses 0x08000000 bin256.bin out.hex"
run_job "256 MiB binary to S3" bin256.bin "check_hex srec bin256.bin out.s3" \
  image-to-hex "$to_hex bin256.bin out.s3 3 0" \
  objcopy "objcopy -I binary -O srec --srec-forceS3 bin256.bin out.s3" \
  srec_cat "srec_cat bin256.bin -binary -o out.s3 -Motorola -address-length=4" \
  "cat (copy of the output's size)" "cat $work/ref256.s3 > out.copy"
run_job "16 MiB binary to Intel HEX" bin16.bin "check_linear_hex bin16.bin out.hex" \
  image-to-hex "$to_hex bin16.bin out.hex 0 0" \
  objcopy "objcopy -I binary -O ihex bin16.bin out.hex"
run_job "100 MiB Intel HEX into 64 KB" intel100.hex check_image \
  hex-to-image "$to_image intel100.hex out.bin I 1" \
  "${base_I_intel100[@]}" \
  objcopy "objcopy -I ihex -O binary intel100.hex out.bin" \
  srec_cat "srec_cat -redundant-bytes=ignore intel100.hex -Intel -o out.bin -binary" \
  "cat (reading the input)" "cat intel100.hex > /dev/null"
run_job "--info on the 100 MiB Intel HEX into 64 KB" intel100.hex "check_info intel100.hex img64k.bin" \
  "hex-to-image --info" "$to_image --info intel100.hex" \
  srec_info "srec_info -redundant-bytes=ignore intel100.hex -intel" \
  "cat (reading the input)" "cat intel100.hex > /dev/null"
run_job "--info on the 100 MiB Intel HEX (04) of 36 MiB at 0x08000000" stm36.hex "check_info stm36.hex bin36.bin" \
  "hex-to-image --info" "$to_image --info stm36.hex" \
  srec_info "srec_info stm36.hex -intel"
run_job "100 MiB Intel HEX (04) into a 36 MiB window" stm36.hex check_window_image \
  hex-to-image "$to_image --window=08000000,2400000 stm36.hex out.bin I 1" \
  objcopy "objcopy -I ihex -O binary stm36.hex out.bin" \
  "cat (reading the input)" "cat stm36.hex > /dev/null"
run_job "98 MiB S19 into 64 KB" s19_98.s19 check_image \
  hex-to-image "$to_image s19_98.s19 out.bin M 1" \
  "${base_M_s19_98[@]}" \
  objcopy "objcopy -I srec -O binary s19_98.s19 out.bin" \
  srec_cat "srec_cat -redundant-bytes=ignore s19_98.s19 -Motorola -o out.bin -binary" \
  "cat (reading the input)" "cat s19_98.s19 > /dev/null"
run_job "100 MiB Tektronix into 64 KB" tek100.tek check_image \
  hex-to-image "$to_image tek100.tek out.bin T 1" \
  "${base_T_tek100[@]}" \
  srec_cat "srec_cat -redundant-bytes=ignore tek100.tek -Tektronix -o out.bin -binary" \
  "cat (reading the input)" "cat tek100.tek > /dev/null"
run_job "107 MiB TI-tagged into 64 KB" ti107.tag check_image \
  hex-to-image "$to_image ti107.tag out.bin X 1" \
  "${base_X_ti107[@]}" \
  srec_cat "srec_cat -redundant-bytes=ignore ti107.tag -Texas_Instruments_Tagged -o out.bin -binary" \
  "cat (reading the input)" "cat ti107.tag > /dev/null"
run_job "64 KB binary to Intel HEX" img64k.bin "check_hex ihex img64k.bin out.hex" \
  image-to-hex "$to_hex img64k.bin out.hex 0 0" \
  objcopy "objcopy -I binary -O ihex img64k.bin out.hex" \
  srec_cat "srec_cat img64k.bin -binary -o out.hex -Intel"
run_job "three 1 MiB Intel HEX files merged into one image" parts.hex check_merged_image \
  hex-to-image "$to_image --add=part0.hex --add=part1.hex part2.hex out.bin I 1" \
  srec_cat "srec_cat part0.hex -Intel part1.hex -Intel part2.hex -Intel -o out.bin -binary" \
  "cat (reading the inputs)" "cat part0.hex part1.hex part2.hex > /dev/null"
run_job "64 KB Intel HEX to binary" img64k.hex check_image \
  hex-to-image "$to_image img64k.hex out.bin I 1" \
  "${base_I_img64k[@]}" \
  objcopy "objcopy -I ihex -O binary img64k.hex out.bin" \
  srec_cat "srec_cat img64k.hex -Intel -o out.bin -binary"

table=$(
  echo "| job | tool | median | MB/s of input | time / project's | peak memory |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${results[@]}"
)
machine="$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
echo "$table"
{
  echo "# Benchmark results"
  echo
  echo "Made by \`bench/run.sh\` on $(date -u +%Y-%m-%d), $runs timed runs per command, each writing a fresh output file."
  echo "Every tool's output was read back and checked: each hex file loads (through objcopy) into the binary it came"
  echo "from, the Intel HEX of the 256 MiB and 16 MiB binaries carries extended linear address records (04) in every"
  echo "tool's output alike, and each image equals the 64 KB image its records hold."
  echo "Machine: $machine."
  echo
  echo "$table"
} > "$root/bench/RESULTS.md"
