#!/bin/sh
# Runs one libFuzzer target of a fuzz preset build for a while:
#   run_fuzzer.sh TARGET STARTING_INPUTS MAX_LEN BUILD_DIR SECONDS [LIBFUZZER OPTION...]
# First every kept input (STARTING_INPUTS: the starting inputs and every
# input that once found a fault) runs once, whatever SECONDS is; then new
# inputs are tried for SECONDS. New inputs go to a scratch folder.
# A crash leaves its input in BUILD_DIR/TARGET-crashes.
set -eu
if [ $# -lt 5 ]; then
  echo "usage: $0 TARGET STARTING_INPUTS MAX_LEN BUILD_DIR SECONDS [LIBFUZZER OPTION...]" >&2
  exit 2
fi
target=$1
inputs=$2
max_len=$3
build_dir=$4
seconds=$5
shift 5
cmake --build "$build_dir" --target "$target" -j2
work=$(mktemp -d "${TMPDIR:-/tmp}/$target.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$build_dir/$target-crashes"
"$build_dir/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
  -artifact_prefix="$build_dir/$target-crashes/" "$inputs"
"$build_dir/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
  -artifact_prefix="$build_dir/$target-crashes/" \
  -print_final_stats=1 "$@" "$work" "$inputs"
