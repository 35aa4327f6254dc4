#include "launcher/request_code.h"

#include <gtest/gtest.h>

#include "common/failure.h"

namespace zelmora {
namespace {

// A rule of the tests' own, so they hold whatever an installation chose:
// the prefix (3) cuts inside the month of two-digit days, and the fraction
// 0.7 has no exact binary form, so binary arithmetic would miss its halves.
const RequestRule kRule{3, 3, "0.7", 4};

TEST(RequestCode, FollowsEveryStageAcrossTheYear) {
  const struct {
    Date date;
    const char* joined;
    const char* prefix;
    uint64_t number;
    const char* product;
    uint64_t rounded;
    const char* code;
  } cases[] = {
      // One-digit day and month; the prefix is longer than the text.
      {{2025, 1, 5}, "84", "84", 0x84, "92.4", 92, "005C"},
      // Halves: 59.5 goes up to 60, 94.5 down to 94, 227.5 up to 228.
      {{2025, 2, 2}, "55", "55", 0x55, "59.5", 60, "003C"},
      {{2025, 4, 5}, "87", "87", 0x87, "94.5", 94, "005E"},
      {{2025, 2, 11}, "145", "145", 0x145, "227.5", 228, "00E4"},
      {{2024, 2, 29}, "325", "325", 0x325, "563.5", 564, "0234"},
      // One-digit day, two-digit month: the prefix takes the whole text.
      {{2025, 11, 2}, "514", "514", 0x514, "910.0", 910, "038E"},
      // Two-digit day and month: the prefix cuts inside the month.
      {{2025, 7, 16}, "1910", "191", 0x191, "280.7", 281, "0119"},
      {{2025, 9, 9}, "1212", "121", 0x121, "202.3", 202, "00CA"},
      {{2025, 10, 20}, "2313", "231", 0x231, "392.7", 393, "0189"},
      {{2025, 12, 31}, "3415", "341", 0x341, "583.1", 583, "0247"},
  };
  for (const auto& c : cases) {
    const RequestStages stages = RequestCodeStages(c.date, kRule);
    const std::string at =
        std::to_string(c.date.month) + "/" + std::to_string(c.date.day);
    EXPECT_EQ(stages.joined, c.joined) << at;
    EXPECT_EQ(stages.prefix, c.prefix) << at;
    EXPECT_EQ(stages.number, c.number) << at;
    EXPECT_EQ(stages.product, c.product) << at;
    EXPECT_EQ(stages.rounded, c.rounded) << at;
    EXPECT_EQ(stages.code, c.code) << at;
    EXPECT_EQ(RequestCode(c.date, kRule), c.code) << at;
  }
}

TEST(RequestCode, WidthPadsButNeverShortens) {
  const Date date{2025, 12, 31};  // 583 = 0x247
  const struct {
    int width;
    const char* code;
  } cases[] = {{0, "247"}, {2, "247"}, {3, "247"}, {6, "000247"}};
  for (const auto& c : cases) {
    RequestRule rule = kRule;
    rule.width = c.width;
    EXPECT_EQ(RequestCode(date, rule), c.code) << c.width;
  }
}

TEST(RequestCode, FractionsAreExactDecimals) {
  const Date date{2025, 1, 1};  // addend 0: "11", 0x11 = 17
  const struct {
    const char* fraction;
    const char* product;
    const char* code;
  } cases[] = {
      {"1", "17", "11"},
      {"0.5", "8.5", "8"},
      {"1.5", "25.5", "1A"},
      {"2.375", "40.375", "28"},
      {"0.05", "0.85", "1"},
      {"123456789", "2098765413", "7D189E65"},
      {"0.00000001", "0.00000017", "0"},
  };
  for (const auto& c : cases) {
    const RequestStages stages =
        RequestCodeStages(date, RequestRule{0, 8, c.fraction, 0});
    EXPECT_EQ(stages.product, c.product) << c.fraction;
    EXPECT_EQ(stages.code, c.code) << c.fraction;
  }
}

TEST(RequestCode, RulesOutOfRangeFail) {
  const RequestRule rules[] = {
      {-1, 3, "0.7", 4}, {1000000, 3, "0.7", 4}, {3, 0, "0.7", 4},
      {3, 9, "0.7", 4},  {3, 3, "0.7", -1},      {3, 3, "0.7", 17},
      {3, 3, "", 4},     {3, 3, "0", 4},         {3, 3, "0.000", 4},
      {3, 3, ".5", 4},   {3, 3, "5.", 4},        {3, 3, "1.2.3", 4},
      {3, 3, "-0.5", 4}, {3, 3, "1e3", 4},       {3, 3, "1234567890", 4},
  };
  for (const RequestRule& rule : rules) {
    EXPECT_THROW(RequestCode({2025, 1, 1}, rule), Failure)
        << rule.addend << " " << rule.prefix_length << " [" << rule.fraction
        << "] " << rule.width;
  }
  EXPECT_THROW(RequestCode({2025, 13, 1}, kRule), Failure);
  EXPECT_THROW(RequestCode({2025, 1, 0}, kRule), Failure);
}

TEST(RequestCode, InstalledRuleGivesUpperCaseHexOfAtLeastItsWidth) {
  const RequestRule rule = InstalledRequestRule();
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 31; ++day) {
      const std::string code = RequestCode(Date{2028, month, day});
      EXPECT_GE(code.size(), static_cast<size_t>(rule.width));
      EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF"), std::string::npos)
          << code;
    }
  }
}

TEST(RequestCode, CalendarDates) {
  EXPECT_TRUE(IsCalendarDate({2024, 2, 29}));
  EXPECT_TRUE(IsCalendarDate({2000, 2, 29}));
  EXPECT_FALSE(IsCalendarDate({1900, 2, 29}));
  EXPECT_FALSE(IsCalendarDate({2025, 2, 29}));
  EXPECT_FALSE(IsCalendarDate({2025, 4, 31}));
  EXPECT_TRUE(IsCalendarDate({2025, 12, 31}));
  EXPECT_FALSE(IsCalendarDate({2025, 0, 1}));
  EXPECT_FALSE(IsCalendarDate({0, 1, 1}));
}

}  // namespace
}  // namespace zelmora
