#!/bin/sh
# Runs the closure reader's fuzzer for a while, from the closures kept in
# corpus/ (inputs a little larger than the largest closure):
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=5000000
# BUILD_DIR is a build of the fuzz preset.
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../../tools/fuzz/run_fuzzer.sh" closure_fuzzer "$here/corpus" 20000 "$@"
