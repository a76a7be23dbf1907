# Sourced by the bench scripts: from the project's root, installs what the
# benchmarks need, builds the release programs and names them.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
tools/install-dependencies.sh bench
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
to_image=$root/build/release/hex-to-image
to_hex=$root/build/release/image-to-hex
