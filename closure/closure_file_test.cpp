#include "closure/closure_file.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kPath[] = "N:\\net\\zelmora.closed";

Closure Sample() {
  Closure closure;
  closure.message = "المنظومة مغلقة للجرد\r\nنعود غدا";
  closure.has_until = true;
  closure.until = ClosureUntil{2026, 12, 14, 7, 30};
  return closure;
}

TEST(ClosureFileTest, WritesTheDocumentedFormAndReadsItBack) {
  const std::string text = FormatClosure(Sample());
  EXPECT_EQ(text,
            "zelmora closure 1\r\nuntil=2026-12-14 07:30\r\n\r\n"
            "المنظومة مغلقة للجرد\r\nنعود غدا\r\n");
  Closure read;
  ASSERT_TRUE(ParseClosure(text, &read));
  EXPECT_EQ(read.message, Sample().message);
  EXPECT_TRUE(read.has_until);
  EXPECT_EQ(ClosureUntilText(read.until), "2026-12-14 07:30");

  // A message typed with bare line feeds, saved by Notepad with its mark.
  Closure lf;
  lf.message = "one\ntwo\n\n";
  ASSERT_TRUE(ParseClosure("\xEF\xBB\xBF" + FormatClosure(lf), &read));
  EXPECT_EQ(read.message, "one\r\ntwo");
  EXPECT_FALSE(read.has_until);
}

TEST(ClosureFileTest, WhatIsNotAClosureIsRefused) {
  const std::string good = FormatClosure(Sample());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"first line only", "zelmora closure 1\r\n"},
      {"no message", "zelmora closure 1\r\nuntil=2026-12-14 07:30\r\n\r\n"},
      {"blank message", "zelmora closure 1\r\n\r\n  \r\n\t\r\n"},
      {"another file", "closed\r\n\r\nmessage\r\n"},
      {"bad until", replaced("07:30", "7:30")},
      {"31 November", replaced("2026-12-14", "2026-11-31")},
      {"until twice",
       replaced("\r\n\r\n", "\r\nuntil=2026-12-15 07:30\r\n\r\n")},
      {"header without a name", replaced("until=", "until ")},
      {"control character", replaced("غدا", "\x1b[2J")},
      {"not UTF-8", replaced("غدا", "\xD8")},
      {"too large", good + std::string(kMaxClosureBytes, 'x')},
      // Within the file's bound, but longer than `close` takes once its
      // line feeds are CR LF: written back it would no longer fit.
      {"message too long", "zelmora closure 1\n\n" +
                               std::string(kMaxClosureMessageBytes, '\n') +
                               "x"},
  };
  for (const auto& c : cases) {
    Closure read;
    EXPECT_FALSE(ParseClosure(c.bytes, &read)) << c.name;
  }
}

TEST(ClosureFileTest, ExpiresAtItsMinuteByTheGivenClock) {
  const Closure closure = Sample();
  EXPECT_FALSE(ClosureExpired(closure, LocalTime{2026, 12, 14, 7, 29, 59}));
  EXPECT_TRUE(ClosureExpired(closure, LocalTime{2026, 12, 14, 7, 30, 0}));
  EXPECT_TRUE(ClosureExpired(closure, LocalTime{2027, 1, 1, 0, 0, 0}));
  Closure open_ended = closure;
  open_ended.has_until = false;
  EXPECT_FALSE(ClosureExpired(open_ended, LocalTime{2099, 1, 1, 0, 0, 0}));
}

TEST(ClosureFileTest, MessagesCloseAccepts) {
  EXPECT_EQ(ClosureMessageProblem("مغلق\nللصيانة\tاليوم"), "");
  EXPECT_NE(ClosureMessageProblem(" \r\n"), "");
  EXPECT_NE(ClosureMessageProblem("a\x07"), "");
  EXPECT_NE(ClosureMessageProblem("\xFF"), "");
  EXPECT_NE(
      ClosureMessageProblem(std::string(kMaxClosureMessageBytes + 1, 'a')), "");
}

// Only a file that is not there opens the application; one that is there
// and cannot be read keeps it closed.
TEST(ClosureFileTest, ReadingTellsNoneFromUnreadable) {
  FakePlatform fake;
  fake.AddDirectory("N:\\net");
  EXPECT_EQ(ReadClosureFile(fake, kPath).state, ClosureRead::State::kNone);
  EXPECT_EQ(ReadClosureFile(fake, "Q:\\gone\\zelmora.closed").state,
            ClosureRead::State::kNone);

  ASSERT_EQ(WriteClosureFile(fake, kPath, Sample()), 0u);
  EXPECT_FALSE(fake.HasFile(std::string(kPath) + kClosureWorkingSuffix));
  ClosureRead read = ReadClosureFile(fake, kPath);
  EXPECT_EQ(read.state, ClosureRead::State::kReadable);
  EXPECT_EQ(read.closure.message, Sample().message);

  for (const std::string& bytes : {std::string(), std::string("garbage"),
                                   std::string(kMaxClosureBytes + 1, 'z')}) {
    fake.PutFile(kPath, bytes);
    EXPECT_EQ(ReadClosureFile(fake, kPath).state,
              ClosureRead::State::kUnreadable);
  }
  fake.PutFile(kPath, FormatClosure(Sample()));
  fake.FindFile(kPath)->held_exclusively = true;
  EXPECT_EQ(ReadClosureFile(fake, kPath).state,
            ClosureRead::State::kUnreadable);
  fake.DeleteFile(kPath);
  // Denied, an I/O error, a link loop, a FIFO or a device: there, unread.
  for (const uint32_t error :
       {uint32_t{kErrorAccessDenied}, uint32_t{kErrorIoDevice},
        uint32_t{kErrorLinkLoop}, uint32_t{kErrorNotAFile}}) {
    SCOPED_TRACE(error);
    fake.fault = [error](FakeOperation op, const std::string&) {
      return op == FakeOperation::kGetAttributes ? error : 0u;
    };
    EXPECT_EQ(ReadClosureFile(fake, kPath).state,
              ClosureRead::State::kUnreadable);
  }
}

// The limit holds for the message as written, each line feed made CR LF,
// so that whatever close accepts reads back whole.
TEST(ClosureFileTest, TheMessageIsMeasuredAsWritten) {
  const std::string line(99, 'y');
  std::string forty_lines = line;
  for (int n = 1; n < 40; ++n) forty_lines += "\n" + line;
  ASSERT_EQ(forty_lines.size(), kMaxClosureMessageBytes - 1);
  EXPECT_NE(ClosureMessageProblem(forty_lines).find("as written"),
            std::string::npos);

  std::string at_limit(98, 'z');
  for (int n = 1; n < 40; ++n) at_limit += "\n" + std::string(98, 'z');
  at_limit += std::string(kMaxClosureMessageBytes - 3998, 'z');
  ASSERT_EQ(ClosureMessageProblem(at_limit), "");
  FakePlatform fake;
  fake.AddDirectory("N:\\net");
  Closure closure;
  closure.message = at_limit;
  ASSERT_EQ(WriteClosureFile(fake, kPath, closure), 0u);
  const ClosureRead read = ReadClosureFile(fake, kPath);
  ASSERT_EQ(read.state, ClosureRead::State::kReadable);
  EXPECT_EQ(read.closure.message.size(), kMaxClosureMessageBytes);
}

TEST(ClosureFileTest, AFailedWriteLeavesTheClosureAsItWas) {
  FakePlatform fake;
  fake.AddDirectory("N:\\net");
  ASSERT_EQ(WriteClosureFile(fake, kPath, Sample()), 0u);
  const std::string before = fake.FileBytes(kPath);
  fake.fault = [](FakeOperation op, const std::string&) {
    return op == FakeOperation::kFlush ? 112u : 0u;  // the disk is full
  };
  Closure other = Sample();
  other.message = "other";
  EXPECT_EQ(WriteClosureFile(fake, kPath, other), 112u);
  EXPECT_EQ(fake.FileBytes(kPath), before);
  EXPECT_FALSE(fake.HasFile(std::string(kPath) + kClosureWorkingSuffix));
}

}  // namespace
}  // namespace zelmora
