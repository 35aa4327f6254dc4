#include "installation/program_file.h"

#include <gtest/gtest.h>

#include <optional>

#include "installation/block_for_tests.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kProgram[] = "C:\\Release\\zelmora.exe";

TEST(ProgramFile, ReadsTheOneBlockOfAProgram) {
  FakePlatform fake;
  fake.AddDirectory("C:\\Release");
  const std::string block = WriteInstallationBlock(SiteBlockForTests());
  fake.PutFile(kProgram, "MZ code" + block + "more code");
  ProgramFile program;
  ASSERT_EQ(ReadProgramFile(fake, kProgram, &program), "");
  EXPECT_EQ(program.block_offset, 7u);
  EXPECT_EQ(program.reading.state, BlockState::kConfigured);
  EXPECT_EQ(program.bytes.size(), 7 + block.size() + 9);
}

TEST(ProgramFile, RefusesFilesWithoutExactlyOneBlock) {
  const std::string block = WriteInstallationBlock(SiteBlockForTests());
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"no block", "MZ just code", "holds no installation block"},
      {"two blocks", "MZ" + block + block, "holds 2 installation blocks"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.AddDirectory("C:\\Release");
    fake.PutFile(kProgram, c.bytes);
    ProgramFile program;
    EXPECT_NE(ReadProgramFile(fake, kProgram, &program).find(c.reason),
              std::string::npos)
        << c.name;
  }
  FakePlatform fake;
  fake.AddDirectory("C:\\Release");
  ProgramFile program;
  EXPECT_EQ(ReadProgramFile(fake, kProgram, &program),
            "cannot be opened (error 2)");
}

TEST(ProgramFile, WritesAllOrNothing) {
  const char kOut[] = "C:\\Site\\zelmora.exe";
  const std::optional<FakeOperation> failings[] = {
      std::nullopt, FakeOperation::kWrite, FakeOperation::kFlush,
      FakeOperation::kMove};
  for (const std::optional<FakeOperation>& failing : failings) {
    SCOPED_TRACE(failing ? FakeOperationName(*failing) : "none");
    FakePlatform fake;
    fake.AddDirectory("C:\\Site");
    fake.PutFile(kOut, "old program");
    fake.fault = [&](FakeOperation operation, const std::string&) {
      return operation == failing ? kErrorAccessDenied : 0u;
    };
    const uint32_t error = WriteWholeFile(fake, kOut, "new program", "");
    EXPECT_EQ(error, failing ? kErrorAccessDenied : 0u);
    EXPECT_EQ(fake.FileBytes(kOut), failing ? "old program" : "new program");
    EXPECT_FALSE(fake.HasFile(FileBeside(kOut)));
  }
}

}  // namespace
}  // namespace zelmora
