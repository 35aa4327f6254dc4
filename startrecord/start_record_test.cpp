/*
 * Tests the record format from both ends. One sample with every field set, including non-ASCII
 * names, must format to an exact text and re-format identically after parsing. Further tests
 * round-trip every outcome, clean values that would break a line, refuse a list of bad inputs
 * while accepting one loose but valid file, and convert times across offsets and a day boundary.
 */
#include "startrecord/start_record.h"

#include <gtest/gtest.h>

#include "common/calendar.h"

namespace zelmora {
namespace {

StartRecord Sample() {
  StartRecord record;
  record.computer = "حاسوب-07";
  record.user = "أحمد";
  // The last two fields are milliseconds and the offset in minutes. Judging by the expected text,
  // 180 writes as +03:00 and the milliseconds are not written at all.
  record.time = LocalTime{2026, 12, 13, 8, 15, 2, 0, 180};
  record.launcher_version = "1.0.0";
  record.local_before = 3;
  record.local_after = 4.5;
  record.network = 4.5;
  record.outcome = StartOutcome::kUpdated;
  record.error = "N:\\net\\zelmora.mde: file not found";
  record.brn = "12";
  record.took_ms = 412;
  record.offline_starts = 2;
  record.offline_last = LocalTime{2026, 12, 12, 7, 59, 30, 0, 180};
  return record;
}

TEST(StartRecordTest, WritesTheDocumentedLinesAndReadsThemBack) {
  const std::string text = FormatStartRecord(Sample());
  EXPECT_EQ(text,
            "zelmora start record 1\r\n"
            "computer=حاسوب-07\r\n"
            "user=أحمد\r\n"
            "time=2026-12-13 08:15:02 +03:00\r\n"
            "launcher=1.0.0\r\n"
            "local_before=3\r\n"
            "local_after=4.5\r\n"
            "network=4.5\r\n"
            "outcome=updated\r\n"
            "error=N:\\net\\zelmora.mde: file not found\r\n"
            "brn=12\r\n"
            "took_ms=412\r\n"
            "offline_starts=2\r\n"
            "offline_last=2026-12-12 07:59:30 +03:00\r\n");
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(text, &read));
  // Formatting the parsed record again must give the same bytes, which checks that every field
  // survives, 4.5 included.
  EXPECT_EQ(FormatStartRecord(read), text);
}

// A launcher before the offline starts wrote neither line: none, then.
TEST(StartRecordTest, ARecordWithoutOfflineStartsHasNone) {
  std::string text = FormatStartRecord(Sample());
  // Erasing to the end drops both offline lines, which are the last two the writer emits.
  text.erase(text.find("offline_starts="));
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(text, &read));
  EXPECT_EQ(read.offline_starts, 0u);
  EXPECT_FALSE(read.offline_last.has_value());
}

TEST(StartRecordTest, EveryOutcomeAndUnknownVersionsRoundTrip) {
  for (const char* name : {"started", "updated", "request", "m1", "m2", "m3",
                           "m4", "m5", "closed", "failed"}) {
    StartOutcome outcome;
    ASSERT_TRUE(StartOutcomeFromName(name, &outcome)) << name;
    EXPECT_STREQ(StartOutcomeName(outcome), name);
    StartRecord record = Sample();
    record.outcome = outcome;
    // All three versions are absent, so they are written empty and must read back as absent rather
    // than as 0.
    record.local_before.reset();
    record.local_after.reset();
    record.network.reset();
    StartRecord read;
    ASSERT_TRUE(ParseStartRecord(FormatStartRecord(record), &read)) << name;
    EXPECT_EQ(read.outcome, outcome);
    EXPECT_FALSE(read.local_after.has_value());
  }
}

// Whatever the workstation hands over, the record stays one line a value.
TEST(StartRecordTest, ValuesAreMadeToFitOneLine) {
  StartRecord record = Sample();
  // CR and LF become two spaces, the tab one more, and \x01 a trailing space, which gives "first
  // second third ".
  record.error = "first\r\nsecond\tthird\x01";
  record.brn = std::string("\xFF") + "x";
  // Three hundred bytes must come back cut to the 256-byte name bound.
  record.user = std::string(300, 'u');
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(FormatStartRecord(record), &read));
  EXPECT_EQ(read.error, "first  second third ");
  EXPECT_EQ(read.brn, "\xEF\xBF\xBDx");
  EXPECT_EQ(read.user, std::string(256, 'u'));
}

TEST(StartRecordTest, WhatIsNotARecordIsRefused) {
  const std::string good = FormatStartRecord(Sample());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Most cases change one line of a valid record, so each points at a single check. Here "1E+999"
  // passes the number grammar but overflows, +14:30 is 870 minutes against a bound of 840, and the
  // NUL is caught as a control character.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another file", "[.ShellClassInfo]\r\nIconResource=x\r\n"},
      {"another version", replaced("record 1", "record 2")},
      {"no computer", replaced("computer=حاسوب-07", "computer=")},
      {"no user", replaced("user=أحمد\r\n", "")},
      {"unknown outcome", replaced("outcome=updated", "outcome=crashed")},
      {"bad time", replaced("08:15:02", "25:15:02")},
      {"February 30", replaced("2026-12-13", "2026-02-30")},
      {"offset past 14 hours", replaced("+03:00", "+14:30")},
      {"version not a number", replaced("network=4.5", "network=4,5")},
      {"version infinite", replaced("network=4.5", "network=1E+999")},
      {"count not a number", replaced("took_ms=412", "took_ms=-1")},
      {"offline count not a number",
       replaced("offline_starts=2", "offline_starts=two")},
      {"offline time not a time",
       replaced("offline_last=2026-12-12", "offline_last=yesterday")},
      {"line without a name", replaced("brn=12", "brn 12")},
      {"name given twice", good + "outcome=started\r\n"},
      {"NUL inside", replaced("brn=12", std::string("brn=1\0", 6))},
      {"not UTF-8", replaced("brn=12", "brn=\xC3")},
      {"too large", good + "pad=" + std::string(kMaxStartRecordBytes, 'x')},
  };
  for (const auto& c : cases) {
    StartRecord read;
    EXPECT_FALSE(ParseStartRecord(c.bytes, &read)) << c.name;
  }
  // A mark Notepad adds, line ends it leaves, names a later launcher adds.
  StartRecord read;
  std::string lf = good;
  // Dropping each CR leaves LF-only line ends. The mark, the LF ends and the unknown "later" name
  // must all be accepted together.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_TRUE(ParseStartRecord("\xEF\xBB\xBF" + lf + "later=1\n", &read));
}

TEST(StartRecordTest, TimesCountInUtcAndMoveBackAcrossDays) {
  LocalTime time;
  // 01:30 at +03:00 is 22:30 UTC the day before, and also 15:30 at -07:00, so all three must give
  // the same UtcSeconds.
  ASSERT_TRUE(ParseRecordTime("2026-01-01 01:30:00 +03:00", &time));
  LocalTime utc;
  ASSERT_TRUE(ParseRecordTime("2025-12-31 22:30:00 +00:00", &utc));
  EXPECT_EQ(UtcSeconds(time), UtcSeconds(utc));
  ASSERT_TRUE(ParseRecordTime("2025-12-31 15:30:00 -07:00", &utc));
  EXPECT_EQ(UtcSeconds(time), UtcSeconds(utc));

  // Going back 1500 ms from 00:00:01.200 on 1 March 2024 lands at 23:59:59.700 on 29 February,
  // because 2024 is a leap year, and the offset is kept.
  const LocalTime earlier =
      EarlierBy(LocalTime{2024, 3, 1, 0, 0, 1, 200, 180}, 1500);
  EXPECT_EQ(RecordTimeText(earlier), "2024-02-29 23:59:59 +03:00");
  EXPECT_EQ(earlier.millisecond, 700);
}

}  // namespace
}  // namespace zelmora
