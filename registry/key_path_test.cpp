#include "registry/key_path.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace zelmora {
namespace {

TEST(KeyPath, SplitsAtTheFirstBackslash) {
  const KeyPath split = SplitKeyPath("HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\");
  EXPECT_EQ(split.root_name, "HKEY_CURRENT_USER");
  EXPECT_EQ(split.subkey, "SOFTWARE\\ZAV\\");
  EXPECT_EQ(SplitKeyPath("HKEY_USERS\\").subkey, "");
}

TEST(KeyPath, WithoutBackslashFailsNamingOnlyTheRoot) {
  try {
    SplitKeyPath("HKEY_CURRENT_USER");
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), kKeyPathInvalid);
    EXPECT_NE(failure.description().find("HKEY_CURRENT_USER"),
              std::string::npos);
  }
}

TEST(KeyPath, RootNamesMatchInAnyCase) {
  EXPECT_EQ(RootKey("hkey_current_user"), kHkeyCurrentUser);
  EXPECT_EQ(RootKey("HKEY_DYN_DATA"), kHkeyDynData);
  EXPECT_EQ(RootKey("HKCU"), 0u);
}

}  // namespace
}  // namespace zelmora
