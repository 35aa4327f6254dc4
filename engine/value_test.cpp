#include "engine/value.h"

#include <gtest/gtest.h>

namespace zelmora::engine {
namespace {

TEST(ValueTest, NumbersArePlainShortestDecimals) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123.456, "123.456"},
      {3.141592653589793, "3.141592653589793"},
      {-2.5e10, "-25000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.number), c.text);
}

TEST(ValueTest, OleDatesBothSidesOfTheEpoch) {
  struct Case {
    double ole;
    const char* text;
  } cases[] = {
      {0, "1899-12-30 00:00:00"},
      {2.5, "1900-01-01 12:00:00"},
      {-1.25, "1899-12-29 06:00:00"},
      {45351.0, "2024-02-29 00:00:00"},
      {36526.9999884, "2000-01-01 23:59:59"},
      {36526.999999, "2000-01-02 00:00:00"},  // rounds to the next day
  };
  for (const Case& c : cases) EXPECT_EQ(FormatOleDate(c.ole), c.text) << c.ole;
}

TEST(ValueTest, MakeOleDateRoundTripsAndRejectsImpossibleDates) {
  double ole = 0;
  ASSERT_TRUE(MakeOleDate(2024, 2, 29, 13, 45, 10, &ole));
  EXPECT_EQ(FormatOleDate(ole), "2024-02-29 13:45:10");
  ASSERT_TRUE(MakeOleDate(1850, 6, 1, 6, 0, 0, &ole));
  EXPECT_LT(ole, 0);
  EXPECT_EQ(FormatOleDate(ole), "1850-06-01 06:00:00");
  EXPECT_FALSE(MakeOleDate(2023, 2, 29, 0, 0, 0, &ole));
  EXPECT_FALSE(MakeOleDate(2024, 4, 31, 0, 0, 0, &ole));
  EXPECT_FALSE(MakeOleDate(2024, 1, 1, 24, 0, 0, &ole));
}

TEST(ValueTest, TextOfEachKind) {
  EXPECT_EQ(Value::Null().ToText(), "");
  EXPECT_EQ(Value::Text("2.5b").ToText(), "2.5b");
  EXPECT_EQ(Value::Number(12.5, false, "12.5").ToText(), "12.5");
  EXPECT_EQ(Value::Number(7, true).ToText(), "7");
  EXPECT_EQ(Value::Boolean(true).ToText(), "1");
  EXPECT_EQ(Value::Boolean(false).ToText(), "0");
  EXPECT_EQ(Value::Binary("\x01\x02").ToText(), "");
  EXPECT_EQ(Value::Date(2.5).ToText(), "1900-01-01 12:00:00");
}

}  // namespace
}  // namespace zelmora::engine
