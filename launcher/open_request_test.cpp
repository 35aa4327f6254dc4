#include "launcher/open_request.h"

#include <gtest/gtest.h>

#include <cctype>

#include "common/registry_text.h"
#include "launcher/request_code.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

std::string Stored(const std::string& text) { return text + '\0'; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

class OpenRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A day whose code holds a letter, so a lower-case copy differs.
    for (int day = 2; day <= 28; ++day) {
      fake.today = Date{2026, 3, day};
      if (Lower(Today()) != Today()) break;
    }
    fake.PutRegValue(kSettingsKey, "OPE1", Stored("anything"));
    fake.PutRegValue(kSettingsKey, "Pat", Stored("N:\\zelmora.mde"));
  }
  void TearDown() override { EXPECT_EQ(fake.open_key_count(), 0u); }

  std::string Today() { return RequestCode(fake.today); }
  std::string Yesterday() {
    return RequestCode(Date{2026, 3, fake.today.day - 1});
  }
  bool RequestLeft() {
    return fake.HasRegValue(kSettingsKey, "OPE") ||
           fake.HasRegValue(kSettingsKey, "OPE1");
  }

  FakePlatform fake;
};

TEST_F(OpenRequestTest, OnlyTodaysExactCodeIsValidAndEveryRequestIsRemoved) {
  ASSERT_NE(Lower(Today()), Today());
  const struct {
    const char* name;
    std::string stored;  // raw data of "OPE"
    bool present;
    bool valid;
  } cases[] = {
      {"today's code", Stored(Today()), true, true},
      {"today's code stored without its NUL", Today(), true, true},
      {"lower case", Stored(Lower(Today())), true, false},
      {"yesterday's code", Stored(Yesterday()), true, Yesterday() == Today()},
      {"trailing space", Stored(Today() + " "), true, false},
      {"empty", Stored(""), true, false},
      {"missing", "", false, false},
  };
  for (const auto& c : cases) {
    if (c.present) fake.PutRegValue(kSettingsKey, "OPE", c.stored);
    fake.PutRegValue(kSettingsKey, "OPE1", Stored("1"));
    // Looking first, as support's status does, removes nothing.
    EXPECT_EQ(OpenRequestValid(fake), c.valid) << c.name;
    EXPECT_EQ(fake.HasRegValue(kSettingsKey, "OPE"), c.present) << c.name;
    EXPECT_TRUE(fake.HasRegValue(kSettingsKey, "OPE1")) << c.name;
    EXPECT_EQ(CheckOpenRequest(fake), c.valid) << c.name;
    EXPECT_FALSE(RequestLeft()) << c.name;
    // Served or not, the request is gone: the next start is a normal one.
    EXPECT_FALSE(CheckOpenRequest(fake)) << c.name;
  }
  EXPECT_TRUE(fake.HasRegValue(kSettingsKey, "Pat"));
}

TEST_F(OpenRequestTest, ClearRemovesBothValuesWhicheverExists) {
  const struct {
    bool ope;
    bool ope1;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    if (c.ope) fake.PutRegValue(kSettingsKey, "OPE", Stored(Today()));
    if (c.ope1) fake.PutRegValue(kSettingsKey, "OPE1", Stored("x"));
    ClearOpenRequest(fake);
    EXPECT_FALSE(RequestLeft()) << c.ope << c.ope1;
  }
}

TEST_F(OpenRequestTest, MissingSettingsKeyIsNoRequest) {
  FakePlatform bare;
  EXPECT_FALSE(CheckOpenRequest(bare));
  ClearOpenRequest(bare);
  EXPECT_EQ(DbPath(bare), "");
  EXPECT_EQ(bare.open_key_count(), 0u);
}

TEST_F(OpenRequestTest, DbPathIsPatAsStored) {
  EXPECT_EQ(DbPath(fake), "N:\\zelmora.mde");
  fake.PutRegValue(kSettingsKey, "Pat", Stored("\\\\server\\a b\\other.mdb"));
  EXPECT_EQ(DbPath(fake), "\\\\server\\a b\\other.mdb");
}

}  // namespace
}  // namespace zelmora
