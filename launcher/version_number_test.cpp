#include "launcher/version_number.h"

#include <gtest/gtest.h>

namespace zelmora {
namespace {

TEST(LeadingNumber, ReadsTheLongestNumericPrefix) {
  const std::pair<const char*, double> cases[] = {
      {"10", 10},   {"9", 9},        {"2.5b", 2.5},  {"", 0},
      {"abc", 0},   {" 3 . 5", 3.5}, {"-1.5", -1.5}, {"1.2.3", 1.2},
      {"4e1x", 40}, {"7e", 7},       {".5", 0.5},    {"12,5", 12},
  };
  for (const auto& [text, number] : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(text), number) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zelmora
