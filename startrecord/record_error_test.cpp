#include "startrecord/record_error.h"

#include <gtest/gtest.h>

#include "common/failure_numbers.h"

namespace zelmora {
namespace {

TEST(RecordError, OldRecordsReadWithTodaysNumbersForTheProgramsOwn) {
  const std::string damaged = "the launcher's installation is damaged";
  const std::string held = "the workgroup file could not be opened for writing";
  const struct {
    const char* launcher;
    std::string error;
    std::string now;
  } cases[] = {
      {"1.0.0", "Error 5: " + damaged,
       "Error " + std::to_string(kInstallationDamaged) + ": " + damaged},
      {"0.9", "Error 5: mask key is empty",
       "Error " + std::to_string(kMaskedValueInvalid) + ": mask key is empty"},
      // Windows' "access denied" stays what it was.
      {"1.0.0", "Error 5: " + held, "Error 5: " + held},
      {"1.0.0", "Error 32: " + held, "Error 32: " + held},
      {"1.0.0", "Access did not start (error 5)",
       "Access did not start (error 5)"},
      // A later launcher never wrote the old numbers.
      {"1.0.1", "Error 5: " + damaged, "Error 5: " + damaged},
      {"1.0.0-x", "Error 5: " + damaged, "Error 5: " + damaged},
      {"", "Error 5: " + damaged, "Error 5: " + damaged},
  };
  for (const auto& c : cases) {
    StartRecord record;
    record.launcher_version = c.launcher;
    record.error = c.error;
    EXPECT_EQ(RecordErrorNow(record), c.now) << c.launcher << " " << c.error;
  }
}

}  // namespace
}  // namespace zelmora
