"""Prints the slowest tests of a ctest run from its JUnit file, then the
run's count of passed and failed tests as its last line:
    python3 tests/slowest_tests.py FILE [COUNT]
so that the next test that makes `./run test` slow is seen when it comes."""

import sys
import xml.etree.ElementTree as ElementTree


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print("no test times to show: %s" % error, file=sys.stderr)
        return 1
    times = sorted(((float(case.get("time", "0")), case.get("name", "?"))
                    for case in root.iter("testcase")), reverse=True)
    print("The %d slowest tests:" % min(count, len(times)))
    for seconds, name in times[:count]:
        print("  %8.1f s  %s" % (seconds, name))
    cases = list(root.iter("testcase"))
    failed = sum(1 for case in cases if case.find("failure") is not None
                 or case.find("error") is not None)
    skipped = sum(1 for case in cases if case.find("skipped") is not None)
    print("ctest: %d passed, %d failed, %d skipped"
          % (len(cases) - failed - skipped, failed, skipped))
    return 0


if __name__ == "__main__":
    sys.exit(main())
