#!/bin/sh
# Runs the start record reader's fuzzer for a while, from the records kept
# in corpus/ (inputs a little larger than the largest record):
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10500000
# BUILD_DIR is a build of the fuzz preset.
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../../tools/fuzz/run_fuzzer.sh" start_record_fuzzer "$here/corpus" 20000 "$@"
