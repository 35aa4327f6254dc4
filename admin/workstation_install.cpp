#include "admin/workstation_install.h"

#include "admin/next_start_summary.h"
#include "common/absorbing.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "concealed/concealed_values.h"
#include "concealed/masking.h"
#include "engine/db_engine.h"
#include "installation/active_installation.h"
#include "installation/program_file.h"
#include "launcher/find_access.h"
#include "launcher/messages.h"
#include "launcher/next_start.h"
#include "launcher/start_places.h"
#include "launcher/version_check.h"
#include "launcher/workgroup_header.h"

namespace zelmora::admin {
namespace {

constexpr char kLauncherName[] = "zelmora.exe";
constexpr char kToolName[] = "zelmora-admin.exe";
constexpr char kBeside[] = ".part";
// Programs are a few megabytes, workgroup files less: anything larger is
// not what the administrator meant.
constexpr size_t kMaxFileBytes = 256u << 20;

std::string Status(uint32_t error) {
  return "(error " + std::to_string(error) + ")";
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '\\' ? folder + name
                                                 : folder + "\\" + name;
}

// Paths compare as Windows compares them; a folder with or without its
// last backslash is the same folder.
bool SamePath(std::string a, std::string b) {
  while (a.size() > 3 && a.back() == '\\') a.pop_back();
  while (b.size() > 3 && b.back() == '\\') b.pop_back();
  return AsciiUpper(a) == AsciiUpper(b);
}

// Everything read before anything is written: a refusal changes nothing.
struct Sources {
  std::string launcher;
  std::string tool;
  std::string workgroup;
  BlockReading reading;
};

std::string ReadSources(Platform& platform, const InstallRequest& request,
                        Sources* sources) {
  ProgramFile launcher;
  const std::string problem =
      ReadProgramFile(platform, request.launcher, &launcher);
  if (!problem.empty()) return request.launcher + " " + problem;
  switch (launcher.reading.state) {
    case BlockState::kDamaged:
      return request.launcher + ": its installation block is damaged (" +
             launcher.reading.problem + "); configure it again";
    case BlockState::kUnconfigured:
      return request.launcher +
             " is not configured: configure it for the site first "
             "(zelmora-admin configure ... --master PATH)";
    case BlockState::kConfigured:
      break;
  }
  if (launcher.reading.block.site.master_path.empty()) {
    return request.launcher +
           " carries no master path, so users without \"pat\" could not "
           "start: configure it with --master PATH (--like keeps the rest)";
  }
  sources->launcher = std::move(launcher.bytes);
  sources->reading = launcher.reading;

  const std::string tool = platform.processes().ModulePath();
  if (const uint32_t error =
          ReadWholeFile(platform, tool, kMaxFileBytes, &sources->tool)) {
    return "this tool, " + tool + ", cannot be read " + Status(error);
  }
  // The path names the workgroup file, whose name is concealed: no message
  // repeats it.
  if (const uint32_t error =
          ReadWholeFile(platform, request.workgroup_file, kMaxFileBytes,
                        &sources->workgroup)) {
    return "the workgroup file cannot be read " + Status(error);
  }
  if (sources->workgroup.size() < kWorkgroupHeaderSize) {
    return "the workgroup file is shorter than 100 bytes: it is no "
           "workgroup file";
  }
  // Every start writes the launcher's header over the file's first 100
  // bytes: into another site's file, or another version of it, that would
  // damage it.
  const std::string tail = sources->workgroup.substr(
      kWorkgroupTailOffset, kWorkgroupHeaderSize - kWorkgroupTailOffset);
  if (Hex(tail) != AsciiUpper(sources->reading.block.site.header_tail)) {
    return "the workgroup file is not the one the launcher was configured "
           "with (its bytes 24-99 differ from the header every start writes "
           "back)";
  }
  return "";
}

class Installation {
 public:
  Installation(Platform& platform, const InstallRequest& request,
               const Sources& sources, InstallReport* report)
      : platform_(platform),
        request_(request),
        sources_(sources),
        report_(report) {}

  void Folder() {
    uint32_t attributes = 0;
    const std::string& folder = request_.folder;
    if (platform_.files().GetAttributes(folder, &attributes) == 0) {
      if (attributes & kAttrDirectory) {
        Add("folder " + folder, ItemState::kAlready, "");
      } else {
        Add("folder " + folder, ItemState::kFailed, "a file has that name");
      }
      return;
    }
    Write("folder " + folder, "created",
          [&] { return platform_.files().CreateFolder(folder); });
  }

  // A program in the folder, the same bytes as the one given.
  void Program(const char* what, const char* name, const std::string& bytes) {
    const std::string path = Joined(request_.folder, name);
    std::string there;
    if (ReadWholeFile(platform_, path, kMaxFileBytes, &there) == 0 &&
        there == bytes) {
      Add(std::string(what) + " " + path, ItemState::kAlready, "");
      return;
    }
    Write(std::string(what) + " " + path, "copied", [&] {
      return ReplaceWholeFile(platform_, path, bytes, kBeside, true);
    });
  }

  void Workgroup() {
    const std::string path = WorkgroupPath(platform_);
    std::string name =
        "workgroup file in " + platform_.system().SystemDirectory();
    if (!SamePath(platform_.system().ProgramsSystemDirectory(),
                  platform_.system().SystemDirectory())) {
      name = "workgroup file in " +
             platform_.system().ProgramsSystemDirectory() +
             " (the system folder of 32-bit programs)";
    }
    uint32_t attributes = 0;
    if (platform_.files().GetAttributes(path, &attributes) != 0) {
      Write(name, "copied under the launcher's name", [&] { return Copy(); });
      return;
    }
    if (attributes & kAttrDirectory) {
      Add(name, ItemState::kFailed, "a folder has the workgroup file's name");
      return;
    }
    std::string there;
    if (const uint32_t error =
            ReadWholeFile(platform_, path, kMaxFileBytes, &there)) {
      Add(name, ItemState::kFailed,
          "the one there cannot be read " + Status(error));
      return;
    }
    // Every start writes the first 100 bytes itself.
    const std::string& given = sources_.workgroup;
    const bool alike =
        there.size() == given.size() &&
        there.compare(kWorkgroupHeaderSize, std::string::npos, given,
                      kWorkgroupHeaderSize, std::string::npos) == 0;
    if (!alike && !request_.replace_workgroup) {
      Add(name, ItemState::kMissing,
          "the one there differs from the given file beyond its first 100 "
          "bytes; it is left alone (--replace-workgroup replaces it)");
      return;
    }
    if (!alike) {
      Write(name, "replaced", [&] {
        // A read-only file is not renamed over; the start clears the
        // attributes of this file anyway.
        platform_.files().SetAttributes(path, kAttrNormal);
        return Copy();
      });
      return;
    }
    const uint32_t unseen = attributes & (kAttrHidden | kAttrSystem);
    if (unseen == 0) {
      Add(name, ItemState::kAlready, "");
      return;
    }
    // A start does not see a hidden or system file (M1).
    Write(name,
          std::string("made visible: it was ") +
              (unseen & kAttrHidden ? "hidden" : "a system file"),
          [&] {
            const uint32_t kept = attributes & ~unseen;
            return platform_.files().SetAttributes(path,
                                                   kept ? kept : kAttrNormal);
          });
  }

  void Desktop() {
    if (!request_.shortcut) {
      Add("shortcut", ItemState::kSkipped, "--no-shortcut");
      return;
    }
    const std::string desktop = platform_.system().CommonDesktopDirectory();
    if (desktop.empty()) {
      Add("shortcut", ItemState::kFailed,
          "this Windows has no desktop of all users");
      return;
    }
    const std::string path =
        Joined(desktop, std::string(messages::kTitle) + ".lnk");
    zelmora::Shortcut wanted{Joined(request_.folder, kLauncherName),
                             request_.folder};
    zelmora::Shortcut there;
    if (platform_.desktop().ReadShortcut(path, &there) == 0 &&
        SamePath(there.target, wanted.target) &&
        SamePath(there.working_folder, wanted.working_folder)) {
      Add("shortcut " + path, ItemState::kAlready, "");
      return;
    }
    Write("shortcut " + path, "made", [&] {
      const std::string beside = path + kBeside;
      uint32_t error = platform_.desktop().WriteShortcut(beside, wanted);
      if (error == 0) error = platform_.files().MoveFile(beside, path, true);
      if (error != 0) platform_.files().DeleteFile(beside);
      return error;
    });
  }

  // What the start finds, or not, as it finds it.
  void Access() {
    const AccessLocation access = LocateAccess(platform_);
    const std::string path = TrimSpaces(access.path);
    uint32_t attributes = 0;
    if (path.empty()) {
      Add("Access 97", ItemState::kMissing,
          "not registered: install Access 97 (starts would show M2)");
    } else if (platform_.files().GetAttributes(path, &attributes) != 0 ||
               (attributes & kAttrDirectory)) {
      Add("Access 97", ItemState::kMissing,
          "registered as " + path + ", but there is no such program");
    } else {
      Add("Access 97", ItemState::kAlready, path);
    }
  }

  void Master() {
    const std::string path =
        StartPlacesFor("", sources_.reading.block.site.master_path)
            .copies.network;
    Absorbing absorbing;
    engine::DbEngine dao(platform_);
    SetUpEngine(platform_, dao, absorbing);
    VersionRecord record;
    if (absorbing.Attempt([&] { record = ReadVersionOf(dao, path); })) {
      Add("master " + path, ItemState::kAlready,
          "readable, version " + platform_.locale().NumberText(record.number));
    } else {
      Add("master " + path, ItemState::kMissing,
          "cannot be read: " + absorbing.description() + " (error " +
              std::to_string(absorbing.number()) + ")");
    }
  }

  void Prediction() {
    try {
      report_->next_start = NextStartSummary(
          PredictNextStart(platform_, Joined(request_.folder, "")));
    } catch (const Failure& failure) {
      report_->next_start = "cannot be told: " + failure.description();
    }
  }

 private:
  uint32_t Copy() {
    return ReplaceWholeFile(platform_, WorkgroupPath(platform_),
                            sources_.workgroup, kBeside, true);
  }

  void Add(const std::string& name, ItemState state,
           const std::string& detail) {
    report_->items.push_back({name, state, detail});
  }

  // Writes unless only checking, or a write before failed.
  template <typename Change>
  void Write(const std::string& name, const std::string& done,
             Change&& change) {
    if (request_.check_only) {
      Add(name, ItemState::kMissing, "not yet " + done);
    } else if (failed_) {
      Add(name, ItemState::kMissing,
          "not " + done + ": a step before it failed");
    } else if (const uint32_t error = change()) {
      failed_ = true;
      Add(name, ItemState::kFailed,
          "could not be " + done + " " + Status(error) +
              "; what was there is kept");
    } else {
      Add(name, ItemState::kDone, done);
    }
  }

  Platform& platform_;
  const InstallRequest& request_;
  const Sources& sources_;
  InstallReport* report_;
  bool failed_ = false;
};

std::string RightsRefusal(AdminRights rights) {
  switch (rights) {
    case AdminRights::kHeld:
      return "";
    case AdminRights::kNotElevated:
      return "install writes the system folder and needs an administrator's "
             "rights: run it from a command prompt opened as administrator "
             "(\"Run as administrator\"); nothing was changed";
    case AdminRights::kLacking:
      break;
  }
  return "install writes the system folder and needs an administrator's "
         "rights: run it as an administrator; nothing was changed";
}

}  // namespace

bool InstallReport::Ready() const {
  if (!refusal.empty()) return false;
  for (const InstallItem& item : items) {
    if (item.state == ItemState::kMissing || item.state == ItemState::kFailed) {
      return false;
    }
  }
  return true;
}

const char* ItemStateText(ItemState state) {
  switch (state) {
    case ItemState::kDone:
      return "done";
    case ItemState::kAlready:
      return "already so";
    case ItemState::kSkipped:
      return "skipped";
    case ItemState::kMissing:
      return "missing";
    case ItemState::kFailed:
      return "failed";
  }
  return "";
}

InstallReport InstallWorkstation(Platform& platform,
                                 const InstallRequest& request) {
  InstallReport report;
  // Before anything is read: without the rights, UAC would send the
  // workgroup file into this administrator's own VirtualStore, where no
  // user's launcher finds it.
  if (!request.check_only) {
    report.refusal = RightsRefusal(platform.system().AdministratorRights());
    if (!report.refusal.empty()) return report;
  }
  Sources sources;
  report.refusal = ReadSources(platform, request, &sources);
  if (!report.refusal.empty()) return report;

  const InstallationInUse in_use(sources.reading);
  Installation installation(platform, request, sources, &report);
  installation.Folder();
  installation.Workgroup();
  installation.Program("tool", kToolName, sources.tool);
  installation.Program("launcher", kLauncherName, sources.launcher);
  installation.Desktop();
  installation.Access();
  installation.Master();
  installation.Prediction();
  return report;
}

}  // namespace zelmora::admin
