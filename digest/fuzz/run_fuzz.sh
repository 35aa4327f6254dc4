#!/bin/sh
# Runs the digest file reader's fuzzer for a while:
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10000000
# BUILD_DIR is a build of the fuzz preset. New inputs go to a scratch corpus;
# the run starts from the inputs kept in corpus/ (files the tool writes, each
# led by the byte that tells the fuzzer to add no check line of its own). A
# crash leaves its input in BUILD_DIR.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [LIBFUZZER OPTION...]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build_dir" --target digest_file_fuzzer -j2
work=$(mktemp -d "${TMPDIR:-/tmp}/digest-file-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$build_dir/digest-file-crashes"
"$build_dir/digest_file_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$build_dir/digest-file-crashes/" \
  -print_final_stats=1 "$@" "$work" "$here/corpus"
