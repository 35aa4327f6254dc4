#!/bin/sh
# Runs the closure reader's fuzzer for a while:
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10000000
# BUILD_DIR is a build of the fuzz preset. New inputs go to a scratch corpus;
# the run starts from the closures kept in corpus/. A crash leaves its input
# in BUILD_DIR.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [LIBFUZZER OPTION...]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build_dir" --target closure_fuzzer -j2
work=$(mktemp -d "${TMPDIR:-/tmp}/closure-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$build_dir/closure-crashes"
"$build_dir/closure_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 \
  -artifact_prefix="$build_dir/closure-crashes/" \
  -print_final_stats=1 "$@" "$work" "$here/corpus"
