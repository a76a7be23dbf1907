#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would get it: the files
# it holds, its metadata, Debian's own checker, and a conversion run with the
# programs extracted from it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh package-check

cmake --workflow --preset package >/dev/null
deb=$(ls build/release/hex-image-converters_*_*.deb)
echo "package: $deb"

contents=$(dpkg-deb -c "$deb")
doc=./usr/share/doc/hex-image-converters
for path in ./usr/bin/hex-to-image ./usr/bin/image-to-hex ./usr/share/man/man1/hex-to-image.1.gz \
            ./usr/share/man/man1/image-to-hex.1.gz $doc/README.md $doc/copyright $doc/changelog.gz; do
  grep -q " $path\$" <<< "$contents" || { echo "missing from the package: $path" >&2; exit 1; }
done
for field in Package Version Maintainer Description Section Architecture; do
  dpkg-deb -f "$deb" "$field" | grep -q . || { echo "package field $field is empty" >&2; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = devel ] || { echo "package section is not devel" >&2; exit 1; }

# Any error or warning fails. The one tag the package overrides, in its own
# lintian-overrides file with the reason, is statically-linked-binary: the
# programs are linked statically on purpose. Info tags are no failure; the
# one left, binary-has-unneeded-section .comment, cannot be mended by CPack,
# which strips without the options that would remove that section.
lintian_status=0
lintian_report=$(lintian --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
if [ "$lintian_status" -ne 0 ] || grep -q '^[EW]:' <<< "$lintian_report"; then
  echo "lintian finds fault with the package:" >&2
  echo "$lintian_report" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/hex-to-image" examples/blink.hex "$scratch/blink.bin" I 1 >/dev/null
cmp examples/blink.bin "$scratch/blink.bin"
"$scratch/root/usr/bin/image-to-hex" examples/blink.bin "$scratch/blink.s19" 1 0 >/dev/null
cmp examples/blink.s19 "$scratch/blink.s19"
[ "$("$scratch/root/usr/bin/hex-to-image" --version)" = "hex-to-image $(dpkg-deb -f "$deb" Version)" ]
man -l "$scratch/root/usr/share/man/man1/hex-to-image.1.gz" >/dev/null

# Installed into a prefix, not packaged: the programs and pages, no override.
cmake --install build/release --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/hex-to-image" ] || { echo "cmake --install left out the programs" >&2; exit 1; }
if find "$scratch/prefix" -path '*lintian*' | grep -q .; then
  echo "cmake --install into a prefix installs a lintian override" >&2
  exit 1
fi
echo "package checked: contents, metadata, lintian, a conversion with the extracted programs, an install into a prefix"
