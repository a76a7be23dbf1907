#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would get it: the files
# it holds, its metadata, and a conversion run with the programs extracted
# from it.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package >/dev/null
deb=$(ls build/release/hex-image-converters_*_*.deb)
echo "package: $deb"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/hex-to-image ./usr/bin/image-to-hex ./usr/share/man/man1/hex-to-image.1 \
            ./usr/share/man/man1/image-to-hex.1 ./usr/share/doc/hex-image-converters/README.md; do
  grep -q " $path\$" <<< "$contents" || { echo "missing from the package: $path" >&2; exit 1; }
done
for field in Package Version Maintainer Description Section Architecture; do
  dpkg-deb -f "$deb" "$field" | grep -q . || { echo "package field $field is empty" >&2; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = devel ] || { echo "package section is not devel" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/hex-to-image" examples/blink.hex "$scratch/blink.bin" I 1 >/dev/null
cmp examples/blink.bin "$scratch/blink.bin"
"$scratch/root/usr/bin/image-to-hex" examples/blink.bin "$scratch/blink.s19" 1 0 >/dev/null
cmp examples/blink.s19 "$scratch/blink.s19"
man -l "$scratch/root/usr/share/man/man1/hex-to-image.1" >/dev/null
echo "package checked: contents, metadata, and a conversion with the extracted programs"
