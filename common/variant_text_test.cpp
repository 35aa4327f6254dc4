#include "common/variant_text.h"

#include <gtest/gtest.h>

namespace zelmora {
namespace {

TEST(VariantText, NumbersHaveNoTrailingZerosOrSeparators) {
  const std::pair<double, const char*> cases[] = {
      {3, "3"},   {3.5, "3.5"},         {0, "0"},        {-0.25, "-0.25"},
      {10, "10"}, {1234567, "1234567"}, {1e20, "1E+20"}, {0.1 + 0.2, "0.3"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(DefaultNumberText(number), text) << number;
  }
}

TEST(VariantText, DatesShowTheTimeOnlyWhenNotMidnight) {
  // 46004 is 2025-12-13.
  EXPECT_EQ(DefaultDateText(46004), "12/13/2025");
  EXPECT_EQ(DefaultDateText(46004.5), "12/13/2025 12:00:00 PM");
  EXPECT_EQ(DefaultDateText(2), "1/1/1900");
  EXPECT_EQ(DefaultDateText(0.25), "12/30/1899 6:00:00 AM");
}

}  // namespace
}  // namespace zelmora
