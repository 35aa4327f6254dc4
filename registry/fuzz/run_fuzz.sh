#!/bin/sh
# Runs the export parser's fuzzer for a while, from the inputs kept in
# corpus/ (some written by Wine's own Registry Editor: make_corpus.py):
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10000000
# BUILD_DIR is a build of the fuzz preset.
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../../tools/fuzz/run_fuzzer.sh" export_parser_fuzzer "$here/corpus" 65536 "$@"
