#!/usr/bin/env bash
# Runs the Windows programs under Wine and the Linux programs on the same
# files, arguments and standard input, each in a fresh folder of its own,
# and requires the same exit status, the same files byte for byte and the
# same console text, but for the line ends: a Windows console program writes
# CR LF where the Linux one writes LF, and nothing else may differ.
#
#   check_windows_programs.sh GROUP WINDOWS_HEX_TO_IMAGE WINDOWS_IMAGE_TO_HEX \
#                             LINUX_HEX_TO_IMAGE LINUX_IMAGE_TO_HEX EXAMPLES_DIR
#
# GROUP is one of: examples round_trip names same_file end_of_input warnings
# scripts.
set -u

if [ $# -ne 6 ]; then
  echo "usage: $0 GROUP WINDOWS_HEX_TO_IMAGE WINDOWS_IMAGE_TO_HEX LINUX_HEX_TO_IMAGE LINUX_IMAGE_TO_HEX EXAMPLES_DIR" >&2
  exit 2
fi
group=$1
for program in "${@:2:4}"; do
  [ -x "$program" ] || { echo "no program $program" >&2; exit 2; }
done
declare -A windows_program=([hex-to-image]=$(realpath "$2") [image-to-hex]=$(realpath "$3"))
declare -A linux_program=([hex-to-image]=$(realpath "$4") [image-to-hex]=$(realpath "$5"))
examples=$(realpath "$6")
run_under_wine="$(cd "$(dirname "$0")" && pwd)/run_under_wine.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/carried"  # files a case hands on to the next
failures=0
checks=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A folder holding the examples and the files the cases need. Windows
# names ignore letter case, so no default output name (the input name up to
# its first ".", then ".BIN" or ".HEX") may meet a file already there.
fresh_folder() {
  local folder=$1
  rm -rf "$folder"
  mkdir -p "$folder/sub"
  cp "$examples"/blink.* "$folder/"
  mv "$folder/blink.bin" "$folder/blink image.bin"
  cp "$examples/blink.hex" "$folder/with blank.hex"
  cp "$examples/blink.hex" "$folder/é.hex"
  cp "$examples/blink.bin" "$folder/with blanks.bin"
  cp "$examples/blink.bin" "$folder/ü.bin"
  cp "$examples/blink.hex" "$folder/x.hex"
  cp "$examples/blink.bin" "$folder/x.bin"
  ln "$folder/x.hex" "$folder/link.hex"
  ln "$folder/x.bin" "$folder/link.bin"
  perl -e 'srand(14); print map { chr(int(rand(256))) } 1 .. 40000' >"$folder/noise.bin"
  cp "$work/carried/." "$folder/" -r
}

# run SIDE FOLDER PROGRAM STDIN_TEXT ARGUMENTS...: the console goes to
# FOLDER.console, standard error to FOLDER.errors and the exit status to
# FOLDER.status, beside the folder.
run() {
  local side=$1 folder=$2 program=$3 answers=$4
  shift 4
  printf '%b' "$answers" >"$folder.stdin"
  if [ "$side" = windows ]; then
    (cd "$folder" && "$run_under_wine" "${windows_program[$program]}" "$@" <"$folder.stdin" >"$folder.console" 2>"$folder.errors")
  else
    (cd "$folder" && "${linux_program[$program]}" "$@" <"$folder.stdin" >"$folder.console" 2>"$folder.errors")
  fi
  echo $? >"$folder.status"
}

# compare LABEL PROGRAM STDIN_TEXT LINUX_ARGUMENTS... [-- WINDOWS_ARGUMENTS...]
# Without "--" both take the same arguments; with it, the Windows program
# takes a spelling of its own (such as .\x.hex) for what Linux is given.
compare() {
  local label=$1 program=$2 answers=$3
  shift 3
  local linux_arguments=() windows_arguments=() own=0
  for argument in "$@"; do
    if [ "$argument" = "--" ] && [ $own -eq 0 ]; then
      own=1
    elif [ $own -eq 0 ]; then
      linux_arguments+=("$argument")
    else
      windows_arguments+=("$argument")
    fi
  done
  [ $own -eq 1 ] || windows_arguments=("${linux_arguments[@]}")
  checks=$((checks + 1))
  fresh_folder "$work/linux"
  fresh_folder "$work/windows"
  run linux "$work/linux" "$program" "$answers" "${linux_arguments[@]}"
  run windows "$work/windows" "$program" "$answers" "${windows_arguments[@]}"
  if [ "$(cat "$work/linux.status")" != "$(cat "$work/windows.status")" ]; then
    fail "$label: exit status $(cat "$work/windows.status") on Windows, $(cat "$work/linux.status") on Linux"
    echo "standard error on Windows:"
    cat "$work/windows.errors"
  fi
  if ! perl -pe 's/\n/\r\n/g' "$work/linux.console" | cmp -s - "$work/windows.console"; then
    fail "$label: the console differs (Windows first, then Linux with CR LF line ends)"
    od -c "$work/windows.console" | head -40
    perl -pe 's/\n/\r\n/g' "$work/linux.console" | od -c | head -40
  fi
  if ! diff -r "$work/linux" "$work/windows" >"$work/files.diff" 2>&1; then
    fail "$label: the files differ"
    cat "$work/files.diff"
  fi
}

# expect LABEL CONDITION...: a further check on the last run's folders.
expect() {
  local label=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$label"
}

check_examples() {
  local letter extension
  for pair in I:hex M:s19 T:tek X:tag S:str D:zk; do
    letter=${pair%%:*}
    extension=${pair#*:}
    compare "hex-to-image blink.$extension $letter 1" hex-to-image "" "blink.$extension" out.bin "$letter" 1
    expect "blink.$extension converts to blink.bin" cmp -s "$work/windows/out.bin" "$examples/blink.bin"
    compare "hex-to-image blink.$extension $letter 2" hex-to-image "" "blink.$extension" out.bin "$letter" 2
  done
  for format in 0 1 2 3; do
    compare "image-to-hex format $format from 0" image-to-hex "" "blink image.bin" out.hex $format 0
    compare "image-to-hex format $format from 4" image-to-hex "" "blink image.bin" out.hex $format 4
  done
  compare "image-to-hex S1 is blink.s19" image-to-hex "" "blink image.bin" blink.s19 1 0
  expect "blink.s19 comes out unchanged" cmp -s "$work/windows/blink.s19" "$examples/blink.s19"
  compare "hex-to-image every answer at the prompts" hex-to-image 'blink.zk\r\n\r\nd\r\n2\r\n'
  compare "image-to-hex every answer at the prompts" image-to-hex 'blink image.bin\n\n3\n\n'
  compare "hex-to-image an unknown format letter" hex-to-image "" blink.hex out.bin Q 1
  compare "image-to-hex a start beyond 7FFFFFFF" image-to-hex "" "blink image.bin" out.hex 1 80000000
  compare "hex-to-image a missing input" hex-to-image "" missing.hex out.bin I 1
  compare "hex-to-image an output in a missing folder" hex-to-image "" blink.hex nowhere/out.bin I 1
}

# Inputs that draw hex-to-image's warnings: every Intel warning with CR LF
# line ends and a line longer than 65,535 characters, wrong checksums in S1
# and Tektronix records, CR-only line ends, S2/S3 records passed over, a TI
# line ending at no tag, and an input without data.
write_warning_inputs() {
  local folder=$1 sevens long
  sevens=$(printf '7%.0s' {1..64})
  long=$(printf 'Z%.0s' {1..70000})
  printf ':02000004000AF0\r\n:20FFF000%s11\r\n:02000000777710\r\n:02000000777710\r\n' "$sevens" >"$folder/every.hex"
  printf ':0100000077FF\r\n:04000000\r\n%s\r\n:0100100041AE\r\n:00000001FF\r\n' "$long" >>"$folder/every.hex"
  printf 'S1040000AA00\r\nS104000141B9\r\nS9030000FC\r\n' >"$folder/checksum.s19"
  printf 'S104000141B9\rS1040002AA00\rS9030000FC\r' >"$folder/cr only.s19"
  printf 'S2050100001189\r\nS30700020000221C\r\nS9030000FC\r\n' >"$folder/wide.s19"
  printf '/000101024105\r\n/000201024100\r\n' >"$folder/checksum.tek"
  printf '90000B12347F2E4F\r\nA0002B5678F\r\n*9A Q\r\n' >"$folder/tags.tag"
  : >"$folder/empty.zk"
}

check_warnings() {
  write_warning_inputs "$work/carried"
  compare "every Intel warning" hex-to-image "" every.hex out.bin I 1
  expect "the warnings are on the Windows console" grep -q 'Warning: 1 records have a wrong checksum' "$work/windows.console"
  compare "every Intel warning, answers typed" hex-to-image 'every.hex\r\nout.bin\r\nI\r\n2\r\n'
  compare "an S1 record with a wrong checksum" hex-to-image "" checksum.s19 out.bin M 1
  compare "CR-only line ends count lines" hex-to-image "" "cr only.s19" out.bin M 1
  compare "S2 and S3 records passed over" hex-to-image "" wide.s19 out.bin M 1
  compare "a Tektronix record with a wrong checksum" hex-to-image "" checksum.tek out.bin T 1
  compare "a TI checksum and a line ending at no tag" hex-to-image "" tags.tag out.bin X 1
  compare "no data for the format" hex-to-image "" empty.zk out.bin D 1
}

check_round_trip() {
  compare "noise.bin to Intel HEX" image-to-hex "" noise.bin rt.hex 0 0
  cp "$work/windows/rt.hex" "$work/carried/"
  compare "the Intel HEX back to binary" hex-to-image "" rt.hex rt.bin I 1
  expect "the Intel HEX round trip gives noise.bin back" cmp -s "$work/windows/rt.bin" "$work/windows/noise.bin"
  compare "noise.bin to S1" image-to-hex "" noise.bin rt.s19 1 0
  cp "$work/windows/rt.s19" "$work/carried/"
  compare "the S1 back to binary" hex-to-image "" rt.s19 rt.bin M 1
  expect "the S1 round trip gives noise.bin back" cmp -s "$work/windows/rt.bin" "$work/windows/noise.bin"
}

# The Windows name of a file of this machine, as Wine maps it (Z: is /).
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

check_names() {
  compare "a name with blanks as argument" hex-to-image "" "with blank.hex" "out put.bin" I 1
  compare "a non-ASCII name as argument" hex-to-image "" "é.hex" "é.bin" I 1
  compare "a non-ASCII name to image-to-hex" image-to-hex "" "ü.bin" "ü.s19" 1 0
  compare "a name with blanks to image-to-hex" image-to-hex "" "with blanks.bin" "with blanks.s19" 1 0
  compare "a name with blanks typed" hex-to-image 'with blank.hex\n\n\n\n'
  compare "a non-ASCII name typed, its default output" hex-to-image 'é.hex\n\n\n\n'
  compare "a non-ASCII name typed to image-to-hex" image-to-hex 'ü.bin\r\n\r\n1\r\n\r\n'
  compare "a non-ASCII output name typed" image-to-hex 'with blanks.bin\nvoilà été.hex\n\n\n'
  # A name typed in the system's code page (é is 0xE9 in 1252, Wine's) is
  # opened as that name; Linux has no such reading, so only Windows runs.
  fresh_folder "$work/windows"
  run windows "$work/windows" hex-to-image '\xe9.hex\r\nout.bin\r\n\r\n\r\n'
  expect "a name typed in the code page opens é.hex" cmp -s "$work/windows/out.bin" "$examples/blink.bin"
}

check_same_file() {
  local spelling
  compare "hex-to-image output = input, same name" hex-to-image "" x.hex x.hex I 1
  compare "image-to-hex output = input, same name" image-to-hex "" x.bin x.bin 1 0
  compare "hex-to-image output = input, a hard link" hex-to-image "" x.hex link.hex I 1
  compare "image-to-hex output = input, a hard link" image-to-hex "" x.bin link.bin 1 0
  compare "hex-to-image output = input, typed" hex-to-image 'x.hex\nx.hex\n\n\n'
  # Windows drops a trailing dot or blank of a name, and \\?\ takes a full
  # path as it is.
  for spelling in '.\x.hex' 'X.HEX' 'sub\..\x.hex' 'x.hex.' 'x.hex ' "$(winepath_of "$work/windows/x.hex")" \
    "\\\\?\\$(winepath_of "$work/windows/x.hex")"; do
    compare "hex-to-image output = input spelled $spelling" hex-to-image "" x.hex x.hex I 1 -- x.hex "$spelling" I 1
  done
  for spelling in '.\x.bin' 'X.Bin' "$(winepath_of "$work/windows/x.bin")"; do
    compare "image-to-hex output = input spelled $spelling" image-to-hex "" x.bin x.bin 0 0 -- x.bin "$spelling" 0 0
  done
  compare "the input spelled another way is still found" hex-to-image "" x.hex out.bin I 1 -- 'sub\..\X.HEX' out.bin I 1
  # Another spelling typed at the prompt: Linux has no such spelling, so
  # only Windows runs.
  fresh_folder "$work/windows"
  run windows "$work/windows" hex-to-image 'x.hex\r\n.\\X.HEX\r\n\r\n\r\n'
  expect "output = input typed as .\\X.HEX is refused" grep -q 'Output BIN file is the input file!' "$work/windows.console"
  expect "and leaves x.hex as it was" cmp -s "$work/windows/x.hex" "$examples/blink.hex"
}

check_end_of_input() {
  local answers
  for answers in '' 'blink.hex\n' 'blink.hex\nout.bin\n' 'blink.hex\nout.bin\nM\n'; do
    compare "hex-to-image input ends after '$answers'" hex-to-image "$answers"
  done
  for answers in '' 'blink image.bin\n' 'blink image.bin\nout.hex\n' 'blink image.bin\nout.hex\n1\n'; do
    compare "image-to-hex input ends after '$answers'" image-to-hex "$answers"
  done
  compare "hex-to-image input ends at the fill prompt" hex-to-image "" blink.hex out.bin I
  compare "image-to-hex input ends at the start prompt" image-to-hex "" "blink image.bin" out.hex 3
  compare "hex-to-image an answer without a line end" hex-to-image 'blink.hex\nout.bin\nM'
  # Answers are bounded: one beyond 65,536 characters ends the run.
  local endless
  endless=$(printf 'a%.0s' {1..70000})
  compare "hex-to-image an answer beyond 65,536 characters" hex-to-image "$endless\n"
  compare "image-to-hex an output name beyond 65,536 characters" image-to-hex "blink image.bin\n$endless\n"
  # Standard input a pipe of cmd that ends at once.
  fresh_folder "$work/windows"
  (cd "$work/windows" && "$run_under_wine" cmd /c "type NUL | $(winepath_of "${windows_program[hex-to-image]}")" \
    >"$work/windows.console" </dev/null)
  expect "a pipe from cmd that ends at the first prompt" \
    grep -q 'Input HEX file not found!' "$work/windows.console"
}

# Standard error of the last run on one side, without CR.
errors_of() { tr -d '\r' <"$work/$1.errors"; }

# The same standard error on both sides.
same_errors() { [ "$(errors_of windows)" = "$(errors_of linux)" ]; }

# The reason line after a failure: the same start on both sides, then the
# system's own text, which each system words its own way.
reason_follows() {
  local start=$1
  errors_of windows | grep -q "^$start." && errors_of linux | grep -q "^$start."
}

check_scripts() {
  write_warning_inputs "$work/carried"
  compare "hex-to-image --quiet, every setting given" hex-to-image "" --quiet blink.hex out.bin I 1
  expect "a quiet conversion prints nothing" test ! -s "$work/windows.console" -a ! -s "$work/windows.errors"
  compare "image-to-hex --quiet, every setting given" image-to-hex "" --quiet "blink image.bin" out.hex 1 0
  expect "a quiet conversion prints nothing" test ! -s "$work/windows.console" -a ! -s "$work/windows.errors"
  compare "hex-to-image --quiet with warnings" hex-to-image "" --quiet every.hex out.bin I 1
  expect "the warnings on standard error as on Linux" same_errors
  compare "hex-to-image --quiet asks what is missing" hex-to-image '\n\n\n' --quiet blink.hex
  compare "hex-to-image --strict after a warning" hex-to-image "" --strict checksum.s19 out.bin M 1
  compare "image-to-hex --quiet --strict after a warning" image-to-hex "" --quiet --strict "blink image.bin" out.hex 1 1O
  expect "the strict refusal on standard error as on Linux" same_errors
  compare "hex-to-image a missing input" hex-to-image "" --quiet missing.hex out.bin I 1
  expect "the message, then the system's reason" reason_follows "hex-to-image: missing.hex: "
  compare "image-to-hex an output in a missing folder" image-to-hex "" "blink image.bin" nowhere/out.hex 0 0
  expect "the system's reason" reason_follows "image-to-hex: nowhere/out.hex: "
}

case "$group" in
  examples | round_trip | names | same_file | end_of_input | warnings | scripts) "check_$group" ;;
  *)
    echo "unknown group: $group" >&2
    exit 2
    ;;
esac

echo "$group: $checks checks, $failures failed"
[ $failures -eq 0 ]
