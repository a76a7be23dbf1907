# The fuzz targets, for tools/fuzz.sh and tools/refresh_fuzz_seeds.sh (sourced).
fuzz_targets=(read_intel read_motorola_s1 read_tektronix read_ti_tagged read_straight read_zk40 writers)
