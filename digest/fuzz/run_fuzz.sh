#!/bin/sh
# Runs the digest file reader's fuzzer for a while, from the files the tool
# writes kept in corpus/ (each led by the byte that tells the fuzzer to add
# no check line of its own; inputs up to twice the largest digest file):
#   run_fuzz.sh BUILD_DIR SECONDS [LIBFUZZER OPTION...]   e.g. -runs=10000000
# BUILD_DIR is a build of the fuzz preset.
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../../tools/fuzz/run_fuzzer.sh" digest_file_fuzzer "$here/corpus" 8192 "$@"
