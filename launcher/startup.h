// The start of `zelmora.exe`: its steps (start_steps.h) run on the machine,
// making every change they ask for. Every path ends the process.
#pragma once

#include "launcher/start_end.h"
#include "launcher/start_steps.h"
#include "platform/platform.h"

namespace zelmora {

[[noreturn]] void FormLoad(Platform& platform);

// The steps' run on the machine: the header written, the update made, and
// the end through StartEnd, which leaves the record.
class StartOnMachine final : public StartRun {
 public:
  explicit StartOnMachine(Platform& system);

  Platform& platform() override { return system_; }
  void RestoreHeader(Platform& platform, const std::string& path) override;
  void RemoveLeftover(Platform& platform, const UpdatePaths& copies) override;
  void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                       const UpdatePaths& copies,
                       const NetworkCopySeen& seen) override;
  [[noreturn]] void End(const StartSeen& seen, BoundedShare& share) override;

 private:
  Platform& system_;
  StartEnd ending_;
};

}  // namespace zelmora
