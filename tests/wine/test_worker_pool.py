"""The platform's worker pool under Wine, hammered from several threads:
with the waits Windows XP has (a critical section and an event per
thread, forced, since Wine exports the slim locks and condition variables
of Vista and later too) and with those.

Run:  python3 tests/wine/test_worker_pool.py WorkerPoolTests
Settings come from the environment (ctest sets them):
  ZELMORA_WIN32_DIR  the win32 build (worker-pool.exe, bench helpers)
  ZELMORA_BENCH_DIR  where the bench keeps its prefix
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, bench_dir  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
WIN32_DIR = Path(os.environ.get("ZELMORA_WIN32_DIR", ROOT / "build" / "win32"))

bench = None


def setUpModule():
    global bench
    bench = Bench(bench_dir(), WIN32_DIR,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()


def tearDownModule():
    if bench is not None:
        bench.close()


class WorkerPoolTests(unittest.TestCase):
    def hammer(self, mode):
        result_win, result_host = bench.scratch("worker-pool.txt")
        status = bench.run_host(
            ["wine", bench.TOOLS_WIN + r"\worker-pool.exe", mode, result_win],
            timeout=120, what="worker-pool.exe " + mode)
        line = result_host.read_text() if result_host.exists() else ""
        print("worker-pool %s: %s" % (mode, line.strip()), file=sys.stderr)
        self.assertEqual(status, 0, "worker-pool.exe %s: %r" % (mode, line))
        waits, runs, failures, _ = line.split()
        self.assertEqual((waits, failures), (mode, "0"))
        # Four threads of 300 rounds: 2 pieces each, 1 more every 50th
        # round, 2 more every 10th.
        self.assertEqual(int(runs), 4 * (300 * 2 + 6 + 30 * 2))

    def test_the_waits_of_windows_xp(self):
        self.hammer("events")

    def test_slim_locks_and_condition_variables(self):
        self.hammer("slim")


def main():
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
