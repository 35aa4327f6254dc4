#!/bin/sh
# Runs the installation block reader's fuzzer for a while, from the blocks
# kept in corpus/ (make_corpus.py):
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10000000
# BUILD_DIR is a build of the fuzz preset.
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../../tools/fuzz/run_fuzzer.sh" installation_block_fuzzer "$here/corpus" 8192 "$@"
