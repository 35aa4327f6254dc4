#!/bin/sh
# Fuzzes the database reader for a bounded time: builds the fuzz preset,
# writes the starting databases with jetwrite, adds the files Access wrote
# (../shared/jet-corpus, read in place through links) and runs libFuzzer.
#
#   engine/fuzz/run_fuzz.sh [SECONDS]        (default 60)
#
# ZELMORA_FUZZ_BUILD chooses the build folder (default build/fuzz) and
# ZELMORA_JET_CORPUS the folder of Access's files. Extra libFuzzer options
# can follow the seconds, e.g. -jobs=2. Exits non-zero when the fuzzer finds
# a crash, a leak, a sanitizer report or a timeout; the input that caused it
# is left in the build folder as engine-fuzz-*.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZELMORA_FUZZ_BUILD:-$root/build/fuzz}
access=${ZELMORA_JET_CORPUS:-$root/../shared/jet-corpus}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target engine_fuzz jetwrite -j2 >/dev/null

start=$build/engine-fuzz-start
corpus=$build/engine-fuzz-corpus
mkdir -p "$start" "$corpus"
csv=$root/engine/fuzz/tables
jetwrite=$build/jetwrite
for format in 3 4; do
  "$jetwrite" "$start/small-$format.mdb" --format "$format" \
    msysver="$csv/msysver.csv" types="$csv/types.csv"
  "$jetwrite" "$start/keyed-$format.mdb" --format "$format" \
    --page-key 5ee0c0de msysver="$csv/msysver.csv" offsets="$csv/offsets.csv"
  "$jetwrite" "$start/deleted-$format.mdb" --format "$format" \
    --deleted types msysver="$csv/msysver.csv" types="$csv/types.csv"
  "$jetwrite" "$start/long-$format.mdb" --format "$format" \
    long="$csv/long.csv" offsets="$csv/offsets.csv"
  "$jetwrite" "$start/application-$format.mdb" --format "$format" \
    --catalog-entries 60 --moved MSysObjects --moved msysver --moved types \
    msysver="$csv/msysver.csv" types="$csv/types.csv"
done
"$jetwrite" "$start/western-3.mdb" --format 3 --code-page 1252 \
  msysver="$csv/msysver.csv" offsets="$csv/offsets.csv"

# Access's own files, whole: the longest input is the largest of them.
if [ -d "$access" ]; then
  for file in "$access"/*.mdb; do ln -sf "$file" "$start/access-$(basename "$file")"; done
else
  echo "run_fuzz.sh: no files written by Access in $access" >&2
  exit 1
fi
max_len=$(find -L "$start" -type f -printf '%s\n' | sort -n | tail -n 1)
[ "$max_len" -lt 65536 ] && max_len=65536

# Every kept input once, whatever the seconds, then new inputs for that long.
"$build/engine_fuzz" -runs=0 -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/engine-fuzz-" "$corpus" "$start"
exec "$build/engine_fuzz" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/engine-fuzz-" "$@" "$corpus" "$start"
