#include "common/file_presence.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

TEST(Exists, TellsOnlyWhatThePlatformKnows) {
  const struct {
    const char* name;
    uint32_t error;  // of the look at the file, 0 none
    bool present;
    bool raises;
  } cases[] = {
      {"there", 0, true, false},
      {"not there", 0, false, false},
      {"folder not there", kErrorPathNotFound, false, false},
      {"access denied", kErrorAccessDenied, true, true},
      {"share gone", 53, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    const std::string path = "N:\\share\\zelmora.mde";
    if (c.present) fake.PutFile(path, "x");
    fake.fault = [&](FakeOperation operation, const std::string&) {
      return operation == FakeOperation::kGetAttributes ? c.error : 0u;
    };
    if (c.raises) {
      try {
        Exists(fake, path);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), static_cast<long>(c.error));
      }
    } else {
      EXPECT_EQ(Exists(fake, path), c.present);
    }
  }
}

}  // namespace
}  // namespace zelmora
