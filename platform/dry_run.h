// The platform of a dry run: code that must tell what it would do without
// doing it runs on this bundle, which answers reads from another platform
// (the machine) and keeps the changes it is asked for to itself.
//
// Kept here: the registry's changes (KeptRegistry: later reads see them);
// message boxes, recorded and answered with OK; programs, counted and not
// started; the session's named locks, taken and let go at once, so that a
// lock another process holds still shows and nobody is kept away; the
// process, never ended (asking is a fault of the caller). This program's
// path and arguments are the ones the run is given. Files and the shell's
// file operations pass through: whoever runs dry keeps their changes
// itself (launcher/start_steps.h), and names the files its work would have
// made (AssumeFile), which later looks through the run then find.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kept_registry.h"
#include "platform/platform.h"

namespace zelmora {

class DryRun {
 public:
  struct Box {
    std::string text;
    uint32_t flags = 0;
  };

  // `module_path` and `arguments` are what the run's program answers for
  // its own path and command-line arguments.
  DryRun(const Platform& machine, const std::string& module_path,
         const std::string& arguments);
  ~DryRun();
  // Its platform points into it.
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  Platform& platform() { return platform_; }
  // A plain file the run's own work would have put at `path`: a directory
  // search or a look at its attributes through the run finds it.
  void AssumeFile(const std::string& path);
  const KeptRegistry& registry() const { return registry_; }
  // The message boxes shown, in order.
  const std::vector<Box>& boxes() const;
  // How many programs were started.
  size_t programs_started() const;

 private:
  class AssumingFiles;
  class RecordedDesktop;
  class QuietProcesses;

  KeptRegistry registry_;
  const std::unique_ptr<AssumingFiles> files_;
  const std::unique_ptr<RecordedDesktop> desktop_;
  const std::unique_ptr<QuietProcesses> processes_;
  Platform platform_;
};

}  // namespace zelmora
