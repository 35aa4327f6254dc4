#include "registry/reg_strings.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\zelmora";

class RegStringsTest : public ::testing::Test {
 protected:
  // Whatever an operation did, it must not leave a key open.
  void TearDown() override { EXPECT_EQ(fake.open_key_count(), 0u); }
  FakePlatform fake;
};

TEST_F(RegStringsTest, SetStoresAnsiTextWithItsNulAndGetReadsItBack) {
  const struct {
    const char* key_path;
    const char* text;
    std::string stored;  // the raw bytes, code page 1256
  } cases[] = {
      {kKey, "Y", std::string("Y\0", 2)},
      {kKey, "", std::string(1, '\0')},
      {"hkey_current_user\\SOFTWARE\\ZAV\\zelmora", "C:\\a b\\zelmora.mde",
       std::string("C:\\a b\\zelmora.mde") + '\0'},
      {"HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\", "فرع",
       std::string("\xDD\xD1\xDA\0", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetRegString(fake, c.key_path, "Value", c.text), 0) << c.key_path;
    EXPECT_EQ(fake.RegData(c.key_path, "value"), c.stored) << c.key_path;
    EXPECT_EQ(GetRegString(fake, c.key_path, "VALUE"), c.text) << c.key_path;
  }
}

TEST_F(RegStringsTest, GetDropsOnlyATerminatingNul) {
  const struct {
    std::string stored;
    const char* read;
  } cases[] = {
      {std::string("abc\0", 4), "abc"},
      {"abc", "abc"},  // stored without its NUL: nothing real is lost
      {std::string(1, '\0'), ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    fake.PutRegValue(kKey, "pat", c.stored);
    EXPECT_EQ(GetRegString(fake, kKey, "Pat"), c.read);
  }
}

TEST_F(RegStringsTest, MissingKeysValuesAndRootsReadAsEmpty) {
  fake.PutRegValue(kKey, "OPE", std::string("1A\0", 3));
  EXPECT_EQ(GetRegString(fake, kKey, "OPE1"), "");
  EXPECT_EQ(GetRegString(fake, std::string(kKey) + "\\none", "OPE"), "");
  EXPECT_EQ(GetRegString(fake, "HKCU\\SOFTWARE\\ZAV\\zelmora", "OPE"), "");
  EXPECT_EQ(RegValueStatus(fake, kKey, "OPE"), 0);
  EXPECT_EQ(RegValueStatus(fake, kKey, "OPE1"), kErrorFileNotFound);
  EXPECT_EQ(RegValueStatus(fake, std::string(kKey) + "\\none", "OPE"),
            kErrorFileNotFound);
}

TEST_F(RegStringsTest, DeletesReportTheFailingStatus) {
  const std::string child = std::string(kKey) + "\\child";
  const struct {
    const char* name;
    std::function<long(FakePlatform&)> run;
    long status;
  } cases[] = {
      {"existing value",
       [](FakePlatform& f) { return DeleteRegValue(f, kKey, "ope"); }, 0},
      {"missing value",
       [](FakePlatform& f) { return DeleteRegValue(f, kKey, "OPE1"); },
       kErrorFileNotFound},
      {"value in missing key",
       [](FakePlatform& f) {
         return DeleteRegValue(f, "HKEY_CURRENT_USER\\SOFTWARE\\none", "OPE");
       },
       kErrorFileNotFound},
      {"value under unknown root",
       [](FakePlatform& f) { return DeleteRegValue(f, "HKCU\\SOFTWARE", "x"); },
       kErrorInvalidHandle},
      {"key with a child",
       [](FakePlatform& f) { return DeleteRegKey(f, kKey); },
       kErrorAccessDenied},
      {"leaf key", [&](FakePlatform& f) { return DeleteRegKey(f, child); }, 0},
      {"missing key", [&](FakePlatform& f) { return DeleteRegKey(f, child); },
       kErrorFileNotFound},
  };
  fake.PutRegValue(kKey, "OPE", std::string("1A\0", 3));
  fake.PutRegKey(child);
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(fake), c.status) << c.name;
  }
  EXPECT_FALSE(fake.HasRegValue(kKey, "OPE"));
  EXPECT_TRUE(fake.HasRegKey(kKey));
  EXPECT_FALSE(fake.HasRegKey(child));
}

TEST_F(RegStringsTest, SetUnderUnknownRootReportsThePlatformStatus) {
  EXPECT_NE(SetRegString(fake, "HKCU\\SOFTWARE\\ZAV", "x", "y"), 0);
}

TEST_F(RegStringsTest, KeyPathWithoutBackslashFailsNamingOnlyItsRoot) {
  const std::vector<std::function<void(FakePlatform&)>> operations = {
      [](FakePlatform& f) { GetRegString(f, "HKEY_CURRENT_USER", "OPE"); },
      [](FakePlatform& f) {
        SetRegString(f, "HKEY_CURRENT_USER", "OPE", "secret-data");
      },
      [](FakePlatform& f) { DeleteRegValue(f, "HKEY_CURRENT_USER", "OPE"); },
      [](FakePlatform& f) { DeleteRegKey(f, "HKEY_CURRENT_USER"); },
      [](FakePlatform& f) { RegValueStatus(f, "HKEY_CURRENT_USER", "OPE"); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    try {
      operations[i](fake);
      ADD_FAILURE() << "operation " << i << " did not fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kKeyPathInvalid) << i;
      EXPECT_NE(failure.description().find("HKEY_CURRENT_USER"),
                std::string::npos)
          << i;
      EXPECT_EQ(failure.description().find("secret-data"), std::string::npos);
    }
  }
  EXPECT_FALSE(fake.HasRegKey("HKEY_CURRENT_USER\\OPE"));
}

}  // namespace
}  // namespace zelmora
