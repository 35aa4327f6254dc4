#include "launcher/startup.h"

#include "launcher/installation_check.h"
#include "launcher/local_copy_update.h"
#include "launcher/workgroup_header.h"

namespace zelmora {

void FormLoad(Platform& system) {
  // A launcher without a site's data, or with damaged data, has nothing to
  // start with and no record to leave.
  RequireInstallation(system);
  StartOnMachine run(system);
  RunStart(run);
  // Step 8 ended the process.
  std::abort();
}

StartOnMachine::StartOnMachine(Platform& system)
    : system_(system), ending_(system) {}

void StartOnMachine::RestoreHeader(Platform& platform,
                                   const std::string& path) {
  Undo18(platform, path);
}

void StartOnMachine::RemoveLeftover(Platform& platform,
                                    const UpdatePaths& copies) {
  zelmora::RemoveLeftover(platform, copies);
}

void StartOnMachine::UpdateLocalCopy(Platform& platform,
                                     engine::DbEngine& engine,
                                     const UpdatePaths& copies,
                                     const NetworkCopySeen& seen) {
  zelmora::UpdateLocalCopy(platform, engine, copies, seen);
}

void StartOnMachine::End(const StartSeen& seen, BoundedShare& share) {
  ending_.Finish(seen, share);
}

}  // namespace zelmora
