#include "startrecord/offline_starts.h"

#include <gtest/gtest.h>

namespace zelmora {
namespace {

TEST(OfflineStartsTest, ReadsBackWhatItWritesAndNothingElse) {
  OfflineStarts starts;
  starts.count = 3;
  starts.last = LocalTime{2026, 12, 13, 8, 15, 2, 0, -90};
  const std::string text = FormatOfflineStarts(starts);
  EXPECT_EQ(text,
            "zelmora offline starts 1\r\ncount=3\r\nlast=2026-12-13 08:15:02 "
            "-01:30\r\n");
  const OfflineStarts read = ParseOfflineStarts(text);
  EXPECT_EQ(read.count, 3u);
  ASSERT_TRUE(read.last.has_value());
  EXPECT_EQ(FormatOfflineStarts(read), text);

  for (const std::string& damaged :
       {std::string(), text.substr(0, text.size() - 1),
        std::string("zelmora offline starts 1\r\ncount=x\r\nlast=\r\n"),
        std::string("zelmora offline starts 1\r\ncount=1\r\nlast=\r\n"),
        std::string("zelmora offline starts 2\r\ncount=1\r\n")}) {
    EXPECT_EQ(ParseOfflineStarts(damaged).count, 0u) << damaged;
  }
}

}  // namespace
}  // namespace zelmora
