#include "concealed/site_configuration.h"

#include <gtest/gtest.h>

#include "concealed/masking.h"
#include "installation/block_for_tests.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

// What the archive's launcher carries: the release's constants, no site.
InstallationBlock Release() {
  InstallationBlock block;
  block.request = RequestRule{42, 4, "2.375", 6};
  block.shift_multiple = 7;
  return block;
}

SiteChoice NewSite() {
  SiteChoice choice;
  choice.workgroup_name = "\xD3\xED\xD1.MDW";  // Arabic letters, cp1256
  choice.user = "\xE3\xCD\xC7\xD3\xC8";
  choice.password = "pass word";
  choice.header_tail = std::string(152, 'D');
  return choice;
}

std::string Plain(const SiteValues& site, const std::string& masked) {
  return Unmask(masked, site.key, site.filler);
}

TEST(SiteConfiguration, ANewSiteGetsARandomKeyAndKeepsTheReleasesConstants) {
  FakePlatform fake;
  InstallationBlock first, second;
  ASSERT_EQ(ConfigureSite(fake, Release(), nullptr, NewSite(), &first), "");
  ASSERT_EQ(ConfigureSite(fake, Release(), nullptr, NewSite(), &second), "");
  for (const InstallationBlock* block : {&first, &second}) {
    EXPECT_TRUE(block->configured);
    EXPECT_EQ(block->request.fraction, "2.375");
    EXPECT_EQ(block->request.addend, 42);
    EXPECT_EQ(block->shift_multiple, 7);
    EXPECT_GE(block->site.filler, 2);
    EXPECT_LE(block->site.filler, 8);
    EXPECT_EQ(Plain(block->site, block->site.masked_user),
              "\xE3\xCD\xC7\xD3\xC8");
    EXPECT_EQ(Plain(block->site, block->site.masked_workgroup),
              "\xD3\xED\xD1.MDW");
    EXPECT_EQ(Plain(block->site, block->site.masked_password), "pass word");
    EXPECT_EQ(block->site.masked_extra, "");
  }
  // Drawn anew each time (the fake's bytes differ from call to call).
  EXPECT_NE(first.site.masked_password, second.site.masked_password);
}

TEST(SiteConfiguration, GivenConstantsReplaceTheLaunchers) {
  FakePlatform fake;
  SiteChoice choice = NewSite();
  choice.key = "0042";
  choice.filler = 0;
  choice.request_width = 9;
  choice.request_fraction = "0.5";
  choice.shift_multiple = 3;
  InstallationBlock out;
  ASSERT_EQ(ConfigureSite(fake, Release(), nullptr, choice, &out), "");
  EXPECT_EQ(out.site.key, "0042");
  EXPECT_EQ(out.site.masked_password, Mask("pass word", "0042", ""));
  EXPECT_EQ(out.request.width, 9);
  EXPECT_EQ(out.request.fraction, "0.5");
  EXPECT_EQ(out.request.addend, 42);
  EXPECT_EQ(out.shift_multiple, 3);
}

TEST(SiteConfiguration, LikeCarriesEveryValueByteForByte) {
  FakePlatform fake;
  const InstallationBlock like = SiteBlockForTests();
  InstallationBlock out;
  ASSERT_EQ(ConfigureSite(fake, Release(), &like, SiteChoice{}, &out), "");
  EXPECT_EQ(WriteInstallationBlock(out), WriteInstallationBlock(like));
}

TEST(SiteConfiguration, LikeWithOptionsReplacesOnlyThose) {
  FakePlatform fake;
  InstallationBlock like = SiteBlockForTests();
  like.site.masked_extra = Mask("extra", like.site.key, "\x01\x02");
  SiteChoice choice;
  choice.user = "other";
  choice.request_prefix = 8;
  InstallationBlock out;
  ASSERT_EQ(ConfigureSite(fake, Release(), &like, choice, &out), "");
  EXPECT_EQ(Plain(out.site, out.site.masked_user), "other");
  EXPECT_EQ(out.site.masked_password, like.site.masked_password);
  EXPECT_EQ(out.request.prefix_length, 8);
  EXPECT_EQ(out.request.fraction, like.request.fraction);

  // A new key masks every value again, the further one too.
  choice = SiteChoice{};
  choice.key = "9999";
  ASSERT_EQ(ConfigureSite(fake, Release(), &like, choice, &out), "");
  EXPECT_NE(out.site.masked_user, like.site.masked_user);
  EXPECT_EQ(Plain(out.site, out.site.masked_user), "clerk");
  EXPECT_EQ(Plain(out.site, out.site.masked_password), "pass word");
  EXPECT_EQ(Plain(out.site, out.site.masked_workgroup), "SITE.MDW");
  EXPECT_EQ(Plain(out.site, out.site.masked_extra), "extra");
  EXPECT_EQ(out.site.shifted_extra1, like.site.shifted_extra1);
  EXPECT_EQ(out.site.header_tail, like.site.header_tail);
}

TEST(SiteConfiguration, AValueTooLongForTheBlockNamesItsSetting) {
  FakePlatform fake;
  SiteChoice choice = NewSite();
  choice.user = std::string(300, 'u');
  InstallationBlock out;
  const std::string error =
      ConfigureSite(fake, Release(), nullptr, choice, &out);
  EXPECT_NE(error.find("--user (ZELMORA_MASKED_USER)"), std::string::npos)
      << error;
  EXPECT_NE(error.find("at most 512"), std::string::npos) << error;
  EXPECT_EQ(error.find("uuuu"), std::string::npos);
}

}  // namespace
}  // namespace zelmora
