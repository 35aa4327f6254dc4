#include "platform/dry_run.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/fake_platform.h"
#include "registry/reg_strings.h"

namespace zelmora {
namespace {

const char kKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\zelmora";
const char kNewKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\other";

std::string Sz(const std::string& text) { return text + '\0'; }

TEST(DryRun, RegistryChangesAreKeptAndReadBackButNeverMade) {
  FakePlatform machine;
  machine.PutRegValue(kKey, "pat", Sz("N:\\share\\zelmora.mde"));
  machine.PutRegValue(kKey, "OPE", Sz("1A2B"));
  {
    DryRun dry(machine, "C:\\Zelmora\\zelmora.exe", "");
    Platform& p = dry.platform();
    EXPECT_EQ(GetRegString(p, kKey, "pat"), "N:\\share\\zelmora.mde");

    EXPECT_EQ(SetRegString(p, kKey, "PAT", "Z:\\other.mde"), 0);
    EXPECT_EQ(SetRegString(p, kNewKey, "New", "Y"), 0);
    EXPECT_EQ(DeleteRegValue(p, kKey, "ope"), 0);
    EXPECT_NE(DeleteRegValue(p, kKey, "OPE1"), 0);  // never there
    EXPECT_NE(DeleteRegValue(p, kKey, "OPE"), 0);   // gone already

    EXPECT_EQ(GetRegString(p, kKey, "Pat"), "Z:\\other.mde");
    EXPECT_EQ(GetRegString(p, kNewKey, "new"), "Y");
    EXPECT_NE(RegValueStatus(p, kKey, "OPE"), 0);
    EXPECT_TRUE(dry.registry().AskedToRemove(
        kHkeyCurrentUser, "software\\zav\\ZELMORA\\", "ope1"));
    EXPECT_FALSE(dry.registry().AskedToRemove(kHkeyCurrentUser,
                                              "SOFTWARE\\ZAV\\zelmora", "pat"));

    EXPECT_EQ(DeleteRegKey(p, kNewKey), 0);
    EXPECT_NE(RegValueStatus(p, kNewKey, "New"), 0);
    EXPECT_EQ(machine.open_key_count(), 0u);
  }
  EXPECT_EQ(machine.RegData(kKey, "pat"), Sz("N:\\share\\zelmora.mde"));
  EXPECT_EQ(machine.RegData(kKey, "OPE"), Sz("1A2B"));
  EXPECT_FALSE(machine.HasRegKey(kNewKey));
  EXPECT_EQ(machine.open_key_count(), 0u);
}

TEST(DryRun, BoxesProgramsLocksAndTheEndStayInTheRun) {
  FakePlatform machine;
  machine.held_locks.insert("held by another");
  DryRun dry(machine, "D:\\Apps\\zelmora.exe", "");
  Platform& p = dry.platform();

  EXPECT_EQ(p.desktop().MessageBox("text", "title", 0x40), 1);
  p.desktop().ProcessPendingEvents();
  ASSERT_EQ(dry.boxes().size(), 1u);
  EXPECT_EQ(dry.boxes()[0].text, "text");
  EXPECT_EQ(dry.boxes()[0].flags, 0x40u);

  uint32_t error = 1;
  EXPECT_NE(p.processes().StartProcess("C:\\Access\\MSACCESS.EXE x",
                                       WindowMode::kNormalFocus,
                                       ProcessOutput::kShared, &error),
            nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(dry.programs_started(), 1u);

  // Taken and let go at once: the lock shows, and keeps nobody away.
  EXPECT_NE(p.processes().TryLock("free", &error), nullptr);
  EXPECT_TRUE(machine.held_locks.count("held by another"));
  EXPECT_FALSE(machine.held_locks.count("free"));
  EXPECT_EQ(p.processes().TryLock("held by another", &error), nullptr);
  EXPECT_EQ(error, kErrorLockViolation);

  EXPECT_EQ(p.processes().ModulePath(), "D:\\Apps\\zelmora.exe");
  EXPECT_EQ(p.processes().CommandArguments(), "");
  EXPECT_THROW(p.processes().ExitProcess(0), std::logic_error);

  EXPECT_TRUE(machine.messages.empty());
  EXPECT_TRUE(machine.starts.empty());
  EXPECT_EQ(machine.pending_event_rounds, 0);
}

}  // namespace
}  // namespace zelmora
