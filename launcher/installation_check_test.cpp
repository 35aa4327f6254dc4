// A launcher without a site's values, or with a damaged block, starts
// nothing and changes nothing.
#include "launcher/installation_check.h"

#include <gtest/gtest.h>

#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "installation/active_installation.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "launcher/request_code.h"
#include "launcher/startup.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";

TEST(InstallationCheck, UnconfiguredOrDamagedShowsOneBoxAndStartsNothing) {
  const struct {
    const char* name;
    BlockState state;
    const char* message;
  } cases[] = {
      {"unconfigured", BlockState::kUnconfigured, messages::kNotConfigured},
      {"damaged", BlockState::kDamaged, messages::kInstallationDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // Everything a start needs is there, a request too: none of it is
    // looked at or changed.
    const std::string workgroup = WorkgroupPath(fake);
    fake.PutFile(workgroup, std::string(4096, 'w'));
    fake.PutRegValue(kAccessKey, "Path",
                     std::string("C:\\Access\\MSACCESS.EXE") + '\0');
    fake.PutFile("C:\\Zelmora\\zelmora.mde", "database");
    fake.PutRegValue(kSettingsKey, "OPE", RequestCode(fake.today) + '\0');
    fake.fault = [](FakeOperation operation, const std::string&) {
      ADD_FAILURE() << "the launcher went on to "
                    << FakeOperationName(operation);
      return 0u;
    };
    BlockReading reading = OwnBlock();
    reading.state = c.state;
    const InstallationInUse in_use(reading);
    EXPECT_EQ(RunFormLoad(fake), 0);
    fake.fault = nullptr;
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, c.message);
    EXPECT_EQ(fake.messages[0].title, messages::kTitle);
    EXPECT_EQ(fake.messages[0].flags, messages::kOkOnly);
    EXPECT_TRUE(fake.starts.empty());
    EXPECT_EQ(fake.FileBytes(workgroup), std::string(4096, 'w'));
    EXPECT_TRUE(fake.HasRegValue(kSettingsKey, "OPE"));
  }
}

TEST(InstallationCheck, AConfiguredLauncherGoesOn) {
  FakePlatform fake;
  RequireInstallation(fake);
  EXPECT_TRUE(fake.messages.empty());
}

}  // namespace
}  // namespace zelmora
