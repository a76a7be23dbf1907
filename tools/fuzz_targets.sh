# The fuzz targets, for tools/fuzz.sh and tools/refresh_fuzz_seeds.sh
# (sourced after the fuzz build): the list that fuzz/CMakeLists.txt writes,
# one reader target for each row of the format table and the writers.
mapfile -t fuzz_targets <build/fuzz/fuzz/fuzz_targets.txt
