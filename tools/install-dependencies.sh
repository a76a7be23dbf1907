#!/bin/sh
# Installs the Debian packages that one job needs and the machine lacks.
# The one list of the project's packages: the README's commands, CI and the
# benchmark script all come here.
#
#   tools/install-dependencies.sh build     build the two programs and their manual pages
#   tools/install-dependencies.sh test      build, and run every test
#   tools/install-dependencies.sh package   build the Debian package
#   tools/install-dependencies.sh package-check   check it (tools/check_package.sh)
#   tools/install-dependencies.sh fuzz      build and run the fuzz targets
#   tools/install-dependencies.sh bench     run the benchmarks
#   tools/install-dependencies.sh windows   cross-build the Windows programs, test them under Wine
#   tools/install-dependencies.sh format    check that every source is laid out as .clang-format says
#   tools/install-dependencies.sh ci        everything CI runs
#
# Runs as root, or through sudo when it is there; asks apt for nothing when
# every package is installed already. Add a package with one line below.
set -eu

packages_of_role() {
  case "$1" in
    build)
      echo cmake
      echo g++
      echo make
      ;;
    test)
      packages_of_role build
      echo libgtest-dev
      echo srecord       # files written by an independent tool
      echo binutils      # GNU objcopy, the other independent tool
      echo groff-base    # the manual pages render without warnings
      echo time          # /usr/bin/time for the peak memory of an endless answer
      echo python3       # zlib's CRC-32, the judge of --info's
      echo man-db        # man -l build/release/man/hex-to-image.1, as the README shows
      ;;
    package)
      packages_of_role build
      echo dpkg-dev      # dpkg-shlibdeps finds the package's dependencies
      echo file          # which CPack needs to find the programs for it
      ;;
    package-check)
      packages_of_role package
      echo lintian
      echo man-db        # man -l on the packaged pages
      ;;
    fuzz)
      packages_of_role build
      echo clang
      echo libclang-rt-14-dev
      ;;
    bench)
      packages_of_role build
      echo hyperfine
      echo srecord
      echo binutils      # GNU objcopy
      echo time          # /usr/bin/time for the peak memory
      echo python3       # zlib's CRC-32, the check of --info's
      ;;
    windows)
      packages_of_role build
      echo g++-mingw-w64-x86-64-posix  # the cross compiler, POSIX threads variant
      echo mingw-w64     # its headers and libraries for the Windows API
      echo googletest    # GoogleTest's sources, built for Windows
      echo groff-base    # the manual pages as plain text
      echo wine          # runs the Windows programs and tests here
      echo wine64
      ;;
    format)
      echo clang-format
      ;;
    ci)
      packages_of_role format
      packages_of_role test
      packages_of_role package-check
      packages_of_role fuzz
      packages_of_role windows
      ;;
    *)
      return 1
      ;;
  esac
}

usage="usage: $0 build|test|package|package-check|fuzz|bench|windows|format|ci"
[ "$#" -eq 1 ] || { echo "$usage" >&2; exit 2; }
packages_of_role "$1" >/dev/null || { echo "$usage" >&2; exit 2; }
wanted=$(packages_of_role "$1" | sort -u)

missing=
for package in $wanted; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=
elif command -v sudo >/dev/null; then
  as_root=sudo
else
  echo "these packages are missing:$missing" >&2
  echo "install them as root (apt-get install$missing), or install sudo" >&2
  exit 1
fi

echo "installing:$missing"
$as_root apt-get update -qq
# shellcheck disable=SC2086 # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes apt-get install -y -qq --no-install-recommends $missing >/dev/null
