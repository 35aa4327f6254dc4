#include "installation/installation_block.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/failure.h"
#include "installation/active_installation.h"
#include "installation/block_for_tests.h"
#include "installation/own_block.h"

namespace zelmora {
namespace {

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(InstallationBlock, TheBuildsBlockIsWrittenAsTheToolWritesIt) {
  // CMake wrote this program's block from the build's settings; the tool
  // must write the very same bytes for the same values.
  const BlockReading& own = OwnBlock();
  ASSERT_EQ(own.state, BlockState::kConfigured) << own.problem;
  EXPECT_EQ(WriteInstallationBlock(own.block), OwnBlockBytes());
  EXPECT_EQ(FindInstallationBlocks(OwnBlockBytes()).size(), 1u);
}

TEST(InstallationBlock, ReadsBlocksAnotherWriterWrote) {
  // The fuzzer's starting inputs, written from the format's description by
  // tests/wine/launcher_block.py.
  for (const char* name : {"release", "demo", "arabic-site", "longest",
                           "master", "arabic-master", "longest-master"}) {
    std::ifstream file(std::string(ZELMORA_BLOCK_CORPUS) + "/" + name,
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const BlockReading reading = ReadInstallationBlock(bytes.str());
    EXPECT_EQ(reading.state, std::string(name) == "release"
                                 ? BlockState::kUnconfigured
                                 : BlockState::kConfigured)
        << name << ": " << reading.problem;
  }
}

TEST(InstallationBlock, ReadsWhatItWroteConfiguredOrNot) {
  InstallationBlock site = SiteBlockForTests();
  InstallationBlock release = site;
  release.configured = false;
  for (const InstallationBlock* block : {&site, &release}) {
    const std::string bytes = WriteInstallationBlock(*block);
    ASSERT_EQ(bytes.size(), kInstallationBlockSize);
    // A block is read where it lies: the rest of the program follows.
    const BlockReading reading = ReadInstallationBlock(bytes + "MZ rest");
    EXPECT_EQ(reading.state, block->configured ? BlockState::kConfigured
                                               : BlockState::kUnconfigured)
        << reading.problem;
    EXPECT_EQ(WriteInstallationBlock(reading.block), bytes);
    EXPECT_EQ(reading.block.request.fraction, "1.625");
    EXPECT_EQ(reading.block.shift_multiple, -9);
  }
}

TEST(InstallationBlock, EveryChangedOrMissingByteMakesItDamaged) {
  const std::string bytes = WriteInstallationBlock(SiteBlockForTests());
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    ASSERT_EQ(ReadInstallationBlock(changed).state, BlockState::kDamaged)
        << "byte " << at;
  }
  // Half written: whatever was there before follows the part written.
  const std::string before = WriteInstallationBlock(InstallationBlock{
      RequestRule{42, 4, "2.375", 6}, 7, false, SiteValues{}});
  for (size_t cut : {size_t{90}, size_t{600}, kBlockCheckOffset + 10}) {
    EXPECT_EQ(
        ReadInstallationBlock(bytes.substr(0, cut) + before.substr(cut)).state,
        BlockState::kDamaged)
        << cut;
    const BlockReading short_block =
        ReadInstallationBlock(bytes.substr(0, cut));
    EXPECT_EQ(short_block.state, BlockState::kDamaged);
    EXPECT_EQ(short_block.problem, "it is cut short");
  }
}

TEST(InstallationBlock, APassingCheckIsNotEnough) {
  // Blocks whose check holds but which no tool writes.
  const std::string good = WriteInstallationBlock(SiteBlockForTests());
  const std::string body = good.substr(0, kBlockCheckOffset);
  const struct {
    const char* name;
    std::string block;
    const char* problem;
  } cases[] = {
      {"a newer format",
       WithCheckForTests(Replaced(body, "ZELMORA_BLOCK_VERSION=1",
                                  "ZELMORA_BLOCK_VERSION=3")),
       "its format version 3 is not one this program knows"},
      {"a key that breaks its rule",
       WithCheckForTests(
           Replaced(body, "ZELMORA_MASK_KEY=2718", "ZELMORA_MASK_KEY=27a8")),
       "its ZELMORA_MASK_KEY breaks its rule"},
      {"a setting missing",
       WithCheckForTests(
           Replaced(body, "ZELMORA_MASKED_USER=525B574A5AABCD\n", "")),
       "it lacks ZELMORA_MASKED_USER"},
      {"site values in an unconfigured block",
       WithCheckForTests(Replaced(body, "ZELMORA_INSTALLATION=ON",
                                  "ZELMORA_INSTALLATION=OFF")),
       "it is not written the way blocks are written"},
      {"a line in the padding",
       WithCheckForTests(body.substr(0, body.find("  ")) + "EXTRA=1\n"),
       "it is not written the way blocks are written"},
      {"a header in lower case",
       WithCheckForTests(
           Replaced(body, std::string(152, 'C'), std::string(152, 'c'))),
       "it is not written the way blocks are written"},
  };
  for (const auto& c : cases) {
    const BlockReading reading = ReadInstallationBlock(c.block);
    EXPECT_EQ(reading.state, BlockState::kDamaged) << c.name;
    EXPECT_EQ(reading.problem, c.problem) << c.name;
  }
}

TEST(InstallationBlock, TheMasterPathMakesVersionTwoAndNothingElseDoes) {
  InstallationBlock block = SiteBlockForTests();
  const std::string without = WriteInstallationBlock(block);
  block.site.master_path = "\\\\SERVER\\zelmora\\zelmora.mde";
  block.site.branch = "فرع 12";
  const std::string with = WriteInstallationBlock(block);
  EXPECT_NE(without.find("ZELMORA_BLOCK_VERSION=1\n"), std::string::npos);
  EXPECT_EQ(without.find("ZELMORA_MASTER_PATH"), std::string::npos);
  EXPECT_NE(with.find("ZELMORA_BLOCK_VERSION=2\n"), std::string::npos);
  const BlockReading reading = ReadInstallationBlock(with);
  ASSERT_EQ(reading.state, BlockState::kConfigured) << reading.problem;
  EXPECT_EQ(reading.block.site.master_path, block.site.master_path);
  EXPECT_EQ(reading.block.site.branch, block.site.branch);
  // Without a branch the line stays, empty.
  block.site.branch.clear();
  const BlockReading no_branch =
      ReadInstallationBlock(WriteInstallationBlock(block));
  EXPECT_EQ(no_branch.block.site.master_path, block.site.master_path);
  EXPECT_EQ(no_branch.block.site.branch, "");

  const std::string body = with.substr(0, kBlockCheckOffset);
  const struct {
    const char* name;
    std::string block;
    const char* problem;
  } damaged[] = {
      {"the master's lines in version 1",
       WithCheckForTests(Replaced(body, "ZELMORA_BLOCK_VERSION=2",
                                  "ZELMORA_BLOCK_VERSION=1")),
       "it is not written the way blocks are written"},
      {"version 2 without them",
       WithCheckForTests(Replaced(without.substr(0, kBlockCheckOffset),
                                  "ZELMORA_BLOCK_VERSION=1",
                                  "ZELMORA_BLOCK_VERSION=2")),
       "it lacks ZELMORA_MASTER_PATH"},
      {"an empty master path",
       WithCheckForTests(
           Replaced(body, "=\\\\SERVER\\zelmora\\zelmora.mde", "=")),
       "its ZELMORA_MASTER_PATH breaks its rule"},
  };
  for (const auto& c : damaged) {
    const BlockReading read = ReadInstallationBlock(c.block);
    EXPECT_EQ(read.state, BlockState::kDamaged) << c.name;
    EXPECT_EQ(read.problem, c.problem) << c.name;
  }

  // A branch alone has nowhere to go: no start would write it.
  block.site.master_path.clear();
  block.site.branch = "12";
  EXPECT_THROW(WriteInstallationBlock(block), Failure);
}

TEST(InstallationBlock, WritingABadValueNamesTheSettingNotTheValue) {
  InstallationBlock block = SiteBlockForTests();
  block.site.masked_user = "525b574a5aabcd";
  try {
    WriteInstallationBlock(block);
    FAIL() << "a lower-case masked value was written";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.description().find("ZELMORA_MASKED_USER"),
              std::string::npos);
    EXPECT_EQ(failure.description().find("525b"), std::string::npos);
  }
}

TEST(InstallationBlock, FindsEveryMarkerInAProgram) {
  const std::string block = WriteInstallationBlock(SiteBlockForTests());
  EXPECT_TRUE(FindInstallationBlocks("MZ no block here").empty());
  EXPECT_EQ(FindInstallationBlocks("MZ" + block + "code"),
            std::vector<size_t>{2});
  EXPECT_EQ(FindInstallationBlocks(block + "x" + block).size(), 2u);
  // A marker alone is found too: the program then holds a damaged block.
  EXPECT_EQ(FindInstallationBlocks("MZ" + block.substr(0, 40)).size(), 1u);
}

}  // namespace
}  // namespace zelmora
