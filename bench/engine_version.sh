#!/bin/sh
# Benchmark (not a test): reading the version of a database with our engine
# (zelmora-admin version) and with mdb-export FILE msysver, on a small
# database and on one that also holds 1 GB of other data, in Jet 3 (as
# Access 97 writes it) and in Jet 4. Prints whole-process
# times (median of RUNS runs, and their ratio) and the bytes each reads from
# the database file: ours counted through the platform seam (--stats) and,
# for both, by the system (strace on the file's descriptor).
#
#   bench/engine_version.sh [FILLER_MB] [RUNS]     (defaults: 1024, 15)
#
# Builds an optimised, statically linked native build in build/engine-bench
# (static like the Win32 build: no dynamic loader work at start); the
# databases are written by jetwrite into a temporary folder and removed
# afterwards. Needs mdbtools, strace and python3.
set -eu
filler_mb=${1:-1024}
runs=${2:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELMORA_BENCH_BUILD:-$root/build/engine-bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/zelmora-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$build" --target zelmora-admin jetwrite -j2 >/dev/null
admin=$build/zelmora-admin
jetwrite=$build/jetwrite

# The version table and a few ordinary tables, about 3 MB in all.
printf 'ver:text,ver_date:datetime\n2.5b,2024-01-31\n' > "$work/msysver.csv"
python3 - "$work" <<'PY'
import sys, random
random = random.Random(1)  # the same data in every run
work = sys.argv[1]
with open(work + "/customers.csv", "w") as f:
    f.write("id:long,name:text,city:text,since:datetime,balance:currency,notes:memo\n")
    for i in range(12000):
        f.write('%d,"Customer %d","City %d",2001-%02d-%02d,%d.%02d,"%s"\n' % (
            i, i, i % 97, i % 12 + 1, i % 28 + 1, random.randint(0, 99999),
            random.randint(0, 99), "note " * random.randint(1, 40)))
with open(work + "/orders.csv", "w") as f:
    f.write("id:long,customer:long,amount:double,paid:boolean\n")
    for i in range(30000):
        f.write("%d,%d,%f,%d\n" % (i, i % 12000, random.random() * 1000, i % 2))
PY
tables="orders=$work/orders.csv customers=$work/customers.csv msysver=$work/msysver.csv"
for format in 3 4; do
  # shellcheck disable=SC2086
  "$jetwrite" "$work/small-jet$format.mdb" --format $format $tables
  # shellcheck disable=SC2086
  "$jetwrite" "$work/large-jet$format.mdb" --format $format $tables \
    --filler-mb "$filler_mb"
done

# Median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs = int(sys.argv[1]); command = sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append((time.perf_counter() - start) * 1000)
times.sort()
print("%.2f" % times[len(times) // 2])
PY
}

# Bytes the command reads from FILE, as the system saw them.
strace_bytes() {
  file=$1
  shift
  strace -f -y -e trace=read,pread64,readv,preadv -o "$work/trace" "$@" \
    >/dev/null 2>&1
  grep -F "<$file>" "$work/trace" |
    sed -n 's/.*= \([0-9][0-9]*\)$/\1/p' | awk '{s += $1} END {print s + 0}'
}

printf '%-11s %8s %9s %9s %6s %10s %12s %11s\n' database size_mb \
  ours_ms mdb_ms ratio ours_seam ours_strace mdb_strace
for name in small-jet3 large-jet3 small-jet4 large-jet4; do
  file=$(cd "$work" && pwd)/$name.mdb
  size=$(( $(stat -c %s "$file") / 1048576 ))
  "$admin" version "$file" >/dev/null
  mdb-export "$file" msysver >/dev/null
  ours=$(median_ms "$admin" version "$file")
  theirs=$(median_ms mdb-export "$file" msysver)
  ratio=$(python3 -c "print('%.2f' % ($ours / $theirs))")
  seam=$("$admin" version --stats "$file" 2>&1 >/dev/null |
    sed -n 's/^bytes read: //p')
  ours_sys=$(strace_bytes "$file" "$admin" version "$file")
  theirs_sys=$(strace_bytes "$file" mdb-export "$file" msysver)
  printf '%-11s %8s %9s %9s %6s %10s %12s %11s\n' "$name" "$size" "$ours" \
    "$theirs" "$ratio" "$seam" "$ours_sys" "$theirs_sys"
done
echo "(times: median of $runs whole-process runs; ratio = ours / mdb-export;"
echo " bytes read from the database file)"
