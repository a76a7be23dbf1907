#!/usr/bin/env bash
# Fails when a C++ source of the project is not laid out as .clang-format
# says, and names the places; tools/check_format.sh --fix lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh format
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run -Werror "${sources[@]}"
  echo "format checked: ${#sources[@]} sources as .clang-format says"
fi
