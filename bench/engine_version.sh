#!/bin/sh
# Benchmark (not a test): reading the version of a database with our engine
# (zelmora-admin version) and with mdb-export FILE msysver, on a small
# database and on one that also holds 1 GB of other data, in Jet 3 (as
# Access 97 writes it) and in Jet 4; on Jet 3 copies whose catalog holds 400
# forms, reports, modules and queries ahead of msysver (plain, and with
# every other entry and the version's row moved); and on the file Access
# wrote with the largest catalog (../shared/jet-corpus), reading whole
# tables: the one whose entry stands last in the catalog and one whose entry
# Access moved. Prints whole-process times (median of RUNS runs, and their
# ratio) and the bytes each reads from the database file: ours counted
# through the platform seam (--stats) and, for both, by the system (strace
# on the file's descriptor). For the large catalogs it also prints the pages
# the catalog spans: reading the version costs those and six more.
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
access=${ZELMORA_JET_CORPUS:-$root/../shared/jet-corpus}
[ -d "$access" ] && access=$(cd "$access" && pwd)  # as strace names it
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
# shellcheck disable=SC2086
"$jetwrite" "$work/app-jet3.mdb" --format 3 --catalog-entries 400 $tables
# shellcheck disable=SC2086
"$jetwrite" "$work/moved-jet3.mdb" --format 3 --catalog-entries 400 \
  --moved MSysObjects --moved msysver $tables

# Median wall times in milliseconds of RUNS runs of two commands (given as
# OURS... -- THEIRS...), run in alternation so that both meet the same load
# on a shared machine.
paired_ms() {
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs = int(sys.argv[1]); args = sys.argv[2:]
split = args.index("--")
commands = (args[:split], args[split + 1:])
times = ([], [])
for _ in range(runs):
    for command, spent in zip(commands, times):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        spent.append((time.perf_counter() - start) * 1000)
print(" ".join("%.2f" % sorted(spent)[len(spent) // 2] for spent in times))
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

# Data pages of the catalog (those whose owner is page 2).
catalog_pages() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
size = 4096 if data[0x14] else 2048
print(sum(1 for at in range(size, len(data), size)
          if data[at] == 1 and data[at + 4:at + 8] == b"\x02\0\0\0"))
PY
}

# One row: LABEL FILE OUR-COMMAND... -- THEIR-COMMAND...
measure() {
  label=$1
  file=$2
  shift 2
  ours_cmd=""
  while [ "$1" != "--" ]; do ours_cmd="$ours_cmd $1"; shift; done
  shift
  size=$(( $(stat -c %s "$file") / 1048576 ))
  # shellcheck disable=SC2086
  $ours_cmd >/dev/null
  "$@" >/dev/null 2>&1
  # shellcheck disable=SC2086
  set -- $(paired_ms $ours_cmd -- "$@") "$@"
  ours=$1
  theirs=$2
  shift 2
  ratio=$(python3 -c "print('%.2f' % ($ours / $theirs))")
  # shellcheck disable=SC2086
  seam=$($ours_cmd --stats 2>&1 >/dev/null | sed -n 's/^bytes read: //p')
  # shellcheck disable=SC2086
  ours_sys=$(strace_bytes "$file" $ours_cmd)
  theirs_sys=$(strace_bytes "$file" "$@")
  printf '%-24s %7s %8s %8s %6s %10s %12s %11s %8s\n' "$label" "$size" "$ours" \
    "$theirs" "$ratio" "$seam" "$ours_sys" "$theirs_sys" "$pages"
}

printf '%-24s %7s %8s %8s %6s %10s %12s %11s %8s\n' database size_mb \
  ours_ms mdb_ms ratio ours_seam ours_strace mdb_strace catalog
export MDB_JET3_CHARSET=CP1256  # the code page jetwrite writes
for name in small-jet3 large-jet3 small-jet4 large-jet4 app-jet3 moved-jet3; do
  file=$(cd "$work" && pwd)/$name.mdb
  pages=-
  case $name in app-*|moved-*) pages=$(catalog_pages "$file") ;; esac
  measure "$name" "$file" "$admin" version "$file" -- \
    mdb-export "$file" msysver
done
corpus_file=$access/testIndexCodesV1997.mdb
if [ -f "$corpus_file" ]; then
  pages=$(catalog_pages "$corpus_file")
  export MDB_JET3_CHARSET=CP1252  # the code page the file declares
  for table in Table9_desc Table12_desc_desc; do
    measure "access:$table" "$corpus_file" \
      "$admin" rows "$corpus_file" "$table" -- mdb-export "$corpus_file" "$table"
  done
else
  echo "(no $corpus_file: the files Access wrote are missing)"
fi
echo "(times: median of $runs whole-process runs; ratio = ours / mdb-export;"
echo " bytes read from the database file; catalog: data pages the catalog spans)"
