#include "installation/active_installation.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "installation/block_for_tests.h"

namespace zelmora {
namespace {

BlockReading Reading(BlockState state) {
  BlockReading reading;
  reading.state = state;
  if (state != BlockState::kDamaged) reading.block = SiteBlockForTests();
  reading.block.configured = state == BlockState::kConfigured;
  return reading;
}

TEST(ActiveInstallation, AChosenBlockIsInUseForItsScopeOnly) {
  const std::string own_key = ActiveSite().key;
  {
    const InstallationInUse site(Reading(BlockState::kConfigured));
    EXPECT_EQ(ActiveSite().key, "2718");
    {
      const InstallationInUse none(Reading(BlockState::kUnconfigured));
      // A launcher without a site still has the release's request rule.
      EXPECT_EQ(ActiveRequestRule().fraction, "1.625");
      EXPECT_THROW(ActiveSite(), Failure);
    }
    EXPECT_EQ(ActiveSite().key, "2718");
  }
  EXPECT_EQ(ActiveSite().key, own_key);
}

TEST(ActiveInstallation, ADamagedBlockGivesNothing) {
  const InstallationInUse damaged(Reading(BlockState::kDamaged));
  EXPECT_THROW(ActiveRequestRule(), Failure);
  try {
    ActiveSite();
    FAIL() << "a damaged block gave its values";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.description(), "the launcher's installation is damaged");
  }
}

}  // namespace
}  // namespace zelmora
