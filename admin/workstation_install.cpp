#include "admin/workstation_install.h"

#include <algorithm>

#include "admin/kept_file.h"
#include "admin/launcher_choice.h"
#include "admin/next_start_summary.h"
#include "common/absorbing.h"
#include "common/failure.h"
#include "common/retry.h"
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

constexpr char kToolName[] = "zelmora-admin.exe";
constexpr char kBeside[] = ".part";
// How long a file the shell opened to show it may keep its removal or
// rename waiting.
constexpr uint32_t kShellHoldMs = 3000;
// Programs are a few megabytes, workgroup files less: anything larger is
// not what the administrator meant.
constexpr size_t kMaxFileBytes = 256u << 20;
constexpr char kNothingChanged[] = "; nothing was changed";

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
    return WithError("this tool, " + tool + ", cannot be read", error);
  }
  // The path names the workgroup file, whose name is concealed: no message
  // repeats it.
  if (const uint32_t error =
          ReadWholeFile(platform, request.workgroup_file, kMaxFileBytes,
                        &sources->workgroup)) {
    return WithError("the workgroup file cannot be read", error);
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

// One thing install sets up, looked at before anything is written: in
// place already (or left out), or a change with its undoing.
struct Step {
  std::string name;                       // "launcher C:\Zelmora\zelmora.exe"
  ItemState state = ItemState::kAlready;  // kDone: a change to make
  std::string detail;  // why it is in place, or what the change does
  // Leaves what it changes as it was when it fails.
  std::function<uint32_t()> change;
  std::function<uint32_t()> undo;
  // A file the change writes in a folder that is there already: written
  // and removed first, to learn whether the folder can be written.
  std::string trial;
};

Step Named(const std::string& name) {
  Step step;
  step.name = name;
  return step;
}

class Installation {
 public:
  Installation(Platform& platform, const InstallRequest& request,
               const Sources& sources)
      : platform_(platform), request_(request), sources_(sources) {}

  // Looks at everything and plans the changes; "" or the refusal.
  std::string Plan() {
    for (const auto& look : {&Installation::Folder, &Installation::Workgroup,
                             &Installation::Programs, &Installation::Desktop}) {
      const std::string refusal = (this->*look)();
      if (!refusal.empty()) return refusal + kNothingChanged;
    }
    return "";
  }

  // Writes and removes a working file in each folder a file is to be
  // written in.
  std::string TryFolders() {
    std::vector<std::string> tried;
    for (const Step& step : steps_) {
      if (step.state != ItemState::kDone || step.trial.empty()) continue;
      const std::string folder =
          step.trial.substr(0, step.trial.find_last_of('\\'));
      if (std::any_of(tried.begin(), tried.end(),
                      [&](const std::string& other) {
                        return SamePath(other, folder);
                      })) {
        continue;
      }
      tried.push_back(folder);
      if (const uint32_t error = TryWriting(step.trial)) {
        return WithError("cannot write in " + folder, error) + kNothingChanged;
      }
    }
    return "";
  }

  // Makes the changes in order; after a failure puts back what the ones
  // before it changed, last first. "" or the line that says so.
  std::string Apply() {
    for (size_t i = 0; i < steps_.size(); ++i) {
      Step& step = steps_[i];
      if (step.state != ItemState::kDone) continue;
      const uint32_t error = step.change();
      if (error == 0) continue;
      const std::string failed =
          WithError(step.name + " could not be " + step.detail, error);
      std::string not_put_back;
      for (size_t j = i; j-- > 0;) {
        const Step& done = steps_[j];
        if (done.state != ItemState::kDone) continue;
        if (const uint32_t undone = done.undo()) {
          not_put_back +=
              (not_put_back.empty() ? "" : ", ") + WithError(done.name, undone);
        }
      }
      if (not_put_back.empty()) {
        return failed + "; what install had changed before is put back" +
               kNothingChanged;
      }
      return failed + "; could not put back " + not_put_back +
             ": set the workstation up again, or put them back by hand";
    }
    return "";
  }

  // The lines of the report: what is in place, and what was done or (when
  // only checking) is not yet.
  void Report(InstallReport* report) const {
    for (const Step& step : steps_) {
      if (step.state != ItemState::kDone) {
        report->items.push_back({step.name, step.state, step.detail});
      } else if (request_.check_only) {
        report->items.push_back(
            {step.name, ItemState::kMissing, "not yet " + step.detail});
      } else {
        report->items.push_back({step.name, ItemState::kDone, step.detail});
      }
    }
  }

 private:
  std::string Folder() {
    const std::string& folder = request_.folder;
    Step step = Named("folder " + folder);
    uint32_t attributes = 0;
    if (platform_.files().GetAttributes(folder, &attributes) == 0) {
      if (!(attributes & kAttrDirectory)) {
        return "FOLDER " + folder + " is a file, not a folder";
      }
      folder_there_ = true;
    } else {
      Change(
          &step, "created",
          [this] { return platform_.files().CreateFolder(request_.folder); },
          [this] { return platform_.files().RemoveFolder(request_.folder); });
    }
    steps_.push_back(std::move(step));
    return "";
  }

  std::string Workgroup() {
    const std::string path = WorkgroupPath(platform_);
    std::string place = platform_.system().SystemDirectory();
    if (!SamePath(platform_.system().ProgramsSystemDirectory(), place)) {
      place = platform_.system().ProgramsSystemDirectory() +
              " (the system folder of 32-bit programs)";
    }
    Step step = Named("workgroup file in " + place);
    KeptFile& kept = Keep(path);
    if (const uint32_t error =
            KeepFile(platform_, path, kMaxFileBytes, &kept)) {
      if (error == kErrorNotAFile) {
        return "a folder has the workgroup file's name in " + place;
      }
      return WithError("the workgroup file in " + place + " cannot be read",
                       error);
    }
    const std::string& given = sources_.workgroup;
    if (!kept.existed) {
      Replace(&step, kept, given, "copied under the launcher's name");
      step.trial = path + kBeside;
      return Add(std::move(step));
    }
    // Every start writes the first 100 bytes itself.
    const std::string& there = kept.bytes;
    const bool alike =
        there.size() == given.size() &&
        there.compare(kWorkgroupHeaderSize, std::string::npos, given,
                      kWorkgroupHeaderSize, std::string::npos) == 0;
    if (!alike && !request_.replace_workgroup) {
      // Every start would write this site's header into it.
      return "the workgroup file in " + place +
             " differs from the given one beyond its first 100 bytes "
             "(another site's, or another version of it): it is left alone "
             "(--replace-workgroup replaces it)";
    }
    if (!alike) {
      Replace(&step, kept, given, "replaced");
      step.trial = path + kBeside;
      return Add(std::move(step));
    }
    const uint32_t unseen = kept.attributes & (kAttrHidden | kAttrSystem);
    if (unseen == 0) return Add(std::move(step));
    // A start does not see a hidden or system file (M1).
    const uint32_t visible = kept.attributes & ~unseen;
    Change(
        &step,
        std::string("made visible: it was ") +
            (unseen & kAttrHidden ? "hidden" : "a system file"),
        [this, path, visible] {
          return platform_.files().SetAttributes(
              path, visible ? visible : kAttrNormal);
        },
        [this, path, attributes = kept.attributes] {
          return platform_.files().SetAttributes(path, attributes);
        });
    return Add(std::move(step));
  }

  // The tool, then the launcher: the same bytes as the ones given.
  std::string Programs() {
    const struct {
      const char* what;
      const char* name;
      const std::string& bytes;
    } programs[] = {{"tool", kToolName, sources_.tool},
                    {"launcher", kLauncherName, sources_.launcher}};
    for (const auto& program : programs) {
      const std::string path = Joined(request_.folder, program.name);
      Step step = Named(std::string(program.what) + " " + path);
      KeptFile& kept = Keep(path);
      if (const uint32_t error =
              KeepFile(platform_, path, kMaxFileBytes, &kept)) {
        return CannotKeep(path, error);
      }
      if (!kept.existed || kept.bytes != program.bytes) {
        Replace(&step, kept, program.bytes, "copied");
        // A folder made by this run is written by it.
        if (folder_there_) step.trial = path + kBeside;
      }
      steps_.push_back(std::move(step));
    }
    return "";
  }

  std::string Desktop() {
    if (!request_.shortcut) {
      Step step = Named("shortcut");
      step.state = ItemState::kSkipped;
      step.detail = "--no-shortcut";
      steps_.push_back(std::move(step));
      return "";
    }
    const std::string desktop = platform_.system().CommonDesktopDirectory();
    if (desktop.empty()) {
      return "this Windows has no desktop of all users (--no-shortcut leaves "
             "the shortcut out)";
    }
    const std::string path =
        Joined(desktop, std::string(messages::kTitle) + ".lnk");
    Step step = Named("shortcut " + path);
    KeptFile& kept = Keep(path);
    if (const uint32_t error =
            KeepFile(platform_, path, kMaxFileBytes, &kept)) {
      return CannotKeep(path, error);
    }
    const zelmora::Shortcut wanted{Joined(request_.folder, kLauncherName),
                                   request_.folder};
    zelmora::Shortcut there;
    if (kept.existed && platform_.desktop().ReadShortcut(path, &there) == 0 &&
        SamePath(there.target, wanted.target) &&
        SamePath(there.working_folder, wanted.working_folder)) {
      return Add(std::move(step));
    }
    Change(
        &step, "made",
        [this, path, wanted] {
          const std::string beside = path + kBeside;
          uint32_t error = platform_.desktop().WriteShortcut(beside, wanted);
          if (error == 0) {
            error = RetryWhileInUse(platform_, kShellHoldMs, [&] {
              return platform_.files().MoveFile(beside, path, true);
            });
          }
          if (error != 0) RemoveSoon(beside);
          return error;
        },
        [this, &kept] { return PutBackFile(platform_, kept, kBeside); });
    step.trial = path + kBeside;
    return Add(std::move(step));
  }

  std::string Add(Step step) {
    steps_.push_back(std::move(step));
    return "";
  }

  static void Change(Step* step, const std::string& done,
                     std::function<uint32_t()> change,
                     std::function<uint32_t()> undo) {
    step->state = ItemState::kDone;
    step->detail = done;
    step->change = std::move(change);
    step->undo = std::move(undo);
  }

  // `kept.path` gets `bytes`, written beside and renamed; the undoing puts
  // back what was there. A read-only, hidden or system file is not renamed
  // over: its attributes are cleared first (a start clears the workgroup
  // file's anyway) and set again when the write fails.
  void Replace(Step* step, const KeptFile& kept, const std::string& bytes,
               const std::string& done) {
    Change(
        step, done,
        [this, &kept, &bytes] {
          const bool marked =
              kept.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem);
          if (marked) {
            if (const uint32_t error =
                    platform_.files().SetAttributes(kept.path, kAttrNormal)) {
              return error;
            }
          }
          const uint32_t error =
              ReplaceWholeFile(platform_, kept.path, bytes, kBeside, true);
          if (error != 0 && marked) {
            platform_.files().SetAttributes(kept.path, kept.attributes);
          }
          return error;
        },
        [this, &kept] { return PutBackFile(platform_, kept, kBeside); });
  }

  // What is at `path` is kept for as long as the installation runs.
  KeptFile& Keep(const std::string& path) {
    kept_.push_back(std::make_unique<KeptFile>());
    kept_.back()->path = path;
    return *kept_.back();
  }

  static std::string CannotKeep(const std::string& path, uint32_t error) {
    if (error == kErrorNotAFile) return "a folder has the name " + path;
    return WithError(path + " is there and cannot be read", error) +
           ": it could not be put back if install failed";
  }

  // Whether a file can be made at `path`: made anew and removed.
  uint32_t TryWriting(const std::string& path) {
    uint32_t error = 0;
    if (!CreateAnew(platform_, path, &error)) return error;
    return RemoveSoon(path);
  }

  // The shell watches a desktop and opens a file that appears there to
  // show it, for a moment: its removal waits for that.
  uint32_t RemoveSoon(const std::string& path) {
    return RetryWhileInUse(platform_, kShellHoldMs,
                           [&] { return platform_.files().DeleteFile(path); });
  }

  Platform& platform_;
  const InstallRequest& request_;
  const Sources& sources_;
  bool folder_there_ = false;
  std::vector<Step> steps_;
  // Stable: the steps' changes refer to them.
  std::vector<std::unique_ptr<KeptFile>> kept_;
};

// What the start finds, or not, as it finds it.
InstallItem AccessItem(Platform& platform) {
  const AccessLocation access = LocateAccess(platform);
  const std::string path = TrimSpaces(access.path);
  uint32_t attributes = 0;
  if (path.empty()) {
    return {"Access 97", ItemState::kMissing,
            "not registered: install Access 97 (starts would show M2)"};
  }
  if (platform.files().GetAttributes(path, &attributes) != 0 ||
      (attributes & kAttrDirectory)) {
    return {"Access 97", ItemState::kMissing,
            "registered as " + path + ", but there is no such program"};
  }
  return {"Access 97", ItemState::kAlready, path};
}

InstallItem MasterItem(Platform& platform, const Sources& sources) {
  const std::string path =
      StartPlacesFor("", sources.reading.block.site.master_path).copies.network;
  Absorbing absorbing;
  engine::DbEngine dao(platform);
  SetUpEngine(platform, dao, absorbing);
  VersionRecord record;
  if (absorbing.Attempt([&] { record = ReadVersionOf(dao, path); })) {
    return {"master " + path, ItemState::kAlready,
            "readable, version " + platform.locale().NumberText(record.number)};
  }
  return {"master " + path, ItemState::kMissing,
          "cannot be read: " +
              WithError(absorbing.description(),
                        static_cast<uint32_t>(absorbing.number()))};
}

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
    if (item.state == ItemState::kMissing) {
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
  Installation installation(platform, request, sources);
  report.refusal = installation.Plan();
  if (report.refusal.empty() && !request.check_only) {
    report.refusal = installation.TryFolders();
    if (report.refusal.empty()) report.refusal = installation.Apply();
  }
  if (!report.refusal.empty()) return report;
  installation.Report(&report);
  report.items.push_back(AccessItem(platform));
  report.items.push_back(MasterItem(platform, sources));
  try {
    report.next_start = NextStartSummary(
        PredictNextStart(platform, Joined(request.folder, "")));
  } catch (const Failure& failure) {
    report.next_start = "cannot be told: " + failure.description();
  }
  return report;
}

}  // namespace zelmora::admin
