#!/bin/sh
# Fuzzes the database reader for a bounded time: builds the fuzz preset,
# writes the starting databases with jetwrite and runs libFuzzer on them.
#
#   engine/fuzz/run_fuzz.sh [SECONDS]        (default 60)
#
# ZELMORA_FUZZ_BUILD chooses the build folder (default build/fuzz). Extra
# libFuzzer options can follow the seconds, e.g. -jobs=2. Exits non-zero
# when the fuzzer finds a crash, a leak, a sanitizer report or a timeout;
# the input that caused it is left in the build folder as engine-fuzz-*.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZELMORA_FUZZ_BUILD:-$root/build/fuzz}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target engine_fuzz jetwrite -j2 >/dev/null

seeds=$build/engine-fuzz-seeds
corpus=$build/engine-fuzz-corpus
mkdir -p "$seeds" "$corpus"
csv=$root/engine/fuzz/seeds
jetwrite=$build/jetwrite
for format in 3 4; do
  "$jetwrite" "$seeds/small-$format.mdb" --format "$format" \
    msysver="$csv/msysver.csv" types="$csv/types.csv"
  "$jetwrite" "$seeds/keyed-$format.mdb" --format "$format" \
    --page-key 5ee0c0de msysver="$csv/msysver.csv" offsets="$csv/offsets.csv"
  "$jetwrite" "$seeds/deleted-$format.mdb" --format "$format" \
    --deleted types msysver="$csv/msysver.csv" types="$csv/types.csv"
  "$jetwrite" "$seeds/long-$format.mdb" --format "$format" \
    long="$csv/long.csv" offsets="$csv/offsets.csv"
done

exec "$build/engine_fuzz" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/engine-fuzz-" "$@" "$corpus" "$seeds"
