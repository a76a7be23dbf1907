#!/usr/bin/env bash
# Times the large hex-to-image jobs against their limits: each job's
# commands (hex-to-image, the peer tool, and cat reading the input, which
# no reader can beat) run in turn, round after round, so that a machine
# shared with other work slows them alike; the table gives each command's
# fastest, median and slowest round, its input rate and its median against
# cat's and the peer's. Every image is checked against the binary it came
# from once the rounds are done.
#
#   bench/hex_to_image.sh              7 rounds (inputs in a scratch folder in /dev/shm)
#   ROUNDS=15 bench/hex_to_image.sh
#   BASELINES="/a/hex-to-image /b/hex-to-image" bench/hex_to_image.sh
#                                      those builds too, in the same rounds, to see what a change gained
set -euo pipefail
. "$(dirname "$0")/prepare.sh"
rounds=${ROUNDS:-7}
read -r -a baselines <<<"${BASELINES:-}"

scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/hex-to-image-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating inputs in $work" >&2
head -c 65536 /dev/urandom >img64k.bin
head -c $((36 << 20)) /dev/urandom >bin36.bin
# A 36 MiB flash image at 0x08000000 as objcopy writes it: about 100 MiB of
# Intel HEX with extended linear address (04) records.
objcopy -I binary -O ihex --change-addresses 0x08000000 bin36.bin stm36.hex
"$to_hex" img64k.bin img64k.hex 0 0 >/dev/null
"$to_hex" img64k.bin img64k.s19 1 0 >/dev/null
# About 100 MB of records that all fall within 64 KB: the 64 KB image's
# records again and again, then one end record.
repeat_until() { # size_in_mb output body_file end_line
  local target=$(($1 << 20)) out=$2 body=$3
  : >"$out"
  while [ "$(stat -c %s "$out")" -lt "$target" ]; do cat "$body" "$body" "$body" "$body" >>"$out"; done
  printf '%s\r\n' "$4" >>"$out"
}
grep -a -v -E '^:(02000002|00000001)' img64k.hex >body.hex
grep -a '^S1' img64k.s19 >body.s19
repeat_until 100 intel100.hex body.hex ":00000001FF"
repeat_until 98 s19_98.s19 body.s19 "S9030000FC"
crc36=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' bin36.bin)

# One job: its commands, each run once per round, in turn.
rows=()
run_job() { # job input label command [label command]...
  local job=$1 input=$2
  shift 2
  local labels=() commands=()
  while [ $# -gt 0 ]; do
    labels+=("$1")
    commands+=("$2")
    shift 2
  done
  local i round start end
  for i in "${!commands[@]}"; do : >"$work/times.$i"; done
  echo "timing $job ($rounds rounds)" >&2
  for ((round = 0; round < rounds; round++)); do
    for i in "${!commands[@]}"; do
      rm -f out.bin
      start=$(date +%s%N)
      bash -c "${commands[$i]}" >/dev/null 2>&1
      end=$(date +%s%N)
      echo $(((end - start) / 1000)) >>"$work/times.$i"
    done
  done
  local mb cat_median="" peer_median=""
  mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1048576 }')
  for i in "${!commands[@]}"; do
    local stats
    stats=$(sort -n "$work/times.$i" | awk '{ t[NR] = $1 } END { printf "%d %d %d", t[1], t[int((NR + 1) / 2)], t[NR] }')
    read -r fastest median slowest <<<"$stats"
    case "${labels[$i]}" in cat*) cat_median=$median ;; objcopy | srec_info) peer_median=$median ;; esac
    medians[$i]=$median
    spreads[$i]="$fastest $slowest"
  done
  for i in "${!commands[@]}"; do
    read -r fastest slowest <<<"${spreads[$i]}"
    rows+=("$(awk -v job="$job" -v tool="${labels[$i]}" -v f="$fastest" -v m="${medians[$i]}" -v s="$slowest" \
      -v mb="$mb" -v c="$cat_median" -v p="$peer_median" 'BEGIN {
        ratio_cat = c == "" ? "-" : sprintf("%.2f", m / c)
        ratio_peer = p == "" ? "-" : sprintf("%.1f", p / m)
        printf "| %s | %s | %.1f / %.1f / %.1f ms | %.2f GB/s | %s | %s |", job, tool, f / 1000, m / 1000, s / 1000,
          mb * 1.048576 / (m / 1000000) / 1000, ratio_cat, ratio_peer }')")
  done
}

fail_check() {
  echo "check failed: $*" >&2
  exit 1
}
# The checks, each on one more run of hex-to-image.
check_image() { # input binary format_letter [option]
  local input=$1 binary=$2 letter=$3
  shift 3
  rm -f out.bin
  "$to_image" "$@" "$input" out.bin "$letter" 1 >/dev/null 2>&1 || true
  cmp -s out.bin "$binary" || fail_check "$input does not give $binary"
}

# The commands of hex-to-image for a job, this build first, then each baseline.
builds() { # label_suffix arguments_before_input input arguments_after
  printf '%s\0%s\0' "hex-to-image$1" "$to_image $2 $3 $4"
  local b
  for b in "${baselines[@]}"; do printf '%s\0%s\0' "hex-to-image ($b)$1" "$b $2 $3 $4"; done
}

# A job: hex-to-image (and the baselines), the peer tool, and cat reading the input.
time_job() { # job input label_suffix arguments_before arguments_after peer peer_command
  local commands
  mapfile -d '' commands < <(builds "$3" "$4" "$2" "$5")
  run_job "$1" "$2" "${commands[@]}" "$6" "$7" "cat (reading the input)" "cat $2 > /dev/null"
}
time_job "100 MiB Intel HEX into 64 KB" intel100.hex "" "" "out.bin I 1" \
  objcopy "objcopy -I ihex -O binary intel100.hex out.bin"
time_job "98 MiB S19 into 64 KB" s19_98.s19 "" "" "out.bin M 1" \
  objcopy "objcopy -I srec -O binary s19_98.s19 out.bin"
time_job "101 MiB Intel HEX (04) into a 36 MiB window" stm36.hex "" "--window=08000000,2400000" "out.bin I 1" \
  objcopy "objcopy -I ihex -O binary stm36.hex out.bin"
time_job "--info on that file" stm36.hex " --info" "--info" "" \
  srec_info "srec_info stm36.hex -intel"

echo "checking the outputs" >&2
check_image intel100.hex img64k.bin I
check_image s19_98.s19 img64k.bin M
check_image stm36.hex bin36.bin I --window=08000000,2400000
"$to_image" --info stm36.hex | grep -q "^crc32: $crc36\$" || fail_check "--info does not give the CRC-32 of bin36.bin"

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr); load before: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "$rounds rounds, each command once a round, in turn."
echo
echo "| job | command | fastest / median / slowest round | input rate (median) | median / cat's | peer's median / this |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
