#include "platform/dry_run.h"

#include <set>
#include <stdexcept>

#include "common/text.h"

namespace zelmora {
namespace {

// What the system's message box answers for its OK button.
constexpr int kPressedOk = 1;

class NoProcess : public Process {
 public:
  bool WaitEnded(uint32_t) override { return true; }
  void Terminate() override {}
};

class NoLock : public Lock {};

// Paths ignore the case of their letters and doubled backslashes past a
// network path's two.
std::string Normal(const std::string& path) {
  std::string normal = AsciiUpper(path.substr(0, 2));
  for (size_t at = 2; at < path.size(); ++at) {
    if (path[at] == '\\' && normal.back() == '\\') continue;
    normal += AsciiUpper(path.substr(at, 1));
  }
  return normal;
}

}  // namespace

class DryRun::AssumingFiles : public Files {
 public:
  explicit AssumingFiles(Files& machine) : machine_(machine) {}

  void Assume(const std::string& path) { assumed_.insert(Normal(path)); }

  std::vector<FileEntry> FindFiles(const std::string& pattern) override {
    if (!assumed_.count(Normal(pattern))) return machine_.FindFiles(pattern);
    return {{pattern.substr(pattern.find_last_of('\\') + 1), kAttrNormal}};
  }
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    if (!assumed_.count(Normal(path))) {
      return machine_.GetAttributes(path, attributes);
    }
    *attributes = kAttrNormal;
    return 0;
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    return machine_.SetAttributes(path, attributes);
  }
  uint32_t FileLength(const std::string& path, uint64_t* length) override {
    return machine_.FileLength(path, length);
  }
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override {
    return machine_.GetFileStamp(path, stamp);
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override {
    return machine_.OpenFile(path, access, share, creation, error);
  }
  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override {
    return machine_.OpenUncached(path, share, error);
  }
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override {
    return machine_.GetFileKind(path, kind);
  }
  uint32_t CopyPermissions(const std::string& from, File& file) override {
    return machine_.CopyPermissions(from, file);
  }
  uint32_t DeleteFile(const std::string& path) override {
    return machine_.DeleteFile(path);
  }
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override {
    return machine_.MoveFile(from, to, replace);
  }
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override {
    return machine_.CreateHardLink(existing, link);
  }
  uint32_t CreateFolder(const std::string& path) override {
    return machine_.CreateFolder(path);
  }
  uint32_t RemoveFolder(const std::string& path) override {
    return machine_.RemoveFolder(path);
  }
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    return machine_.LockFile(path, error);
  }

 private:
  Files& machine_;
  std::set<std::string> assumed_;
};

class DryRun::RecordedDesktop : public Desktop {
 public:
  explicit RecordedDesktop(Desktop& machine) : machine_(machine) {}

  int MessageBox(const std::string& text, const std::string&,
                 uint32_t flags) override {
    boxes.push_back({text, flags});
    return kPressedOk;
  }
  void ProcessPendingEvents() override {}
  uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) override {
    return machine_.ReadShortcut(path, shortcut);
  }
  uint32_t WriteShortcut(const std::string&, const Shortcut&) override {
    return 0;
  }

  std::vector<Box> boxes;

 private:
  Desktop& machine_;
};

class DryRun::QuietProcesses : public Processes {
 public:
  QuietProcesses(Processes& machine, std::string module_path,
                 std::string arguments)
      : machine_(machine),
        module_path_(std::move(module_path)),
        arguments_(std::move(arguments)) {}

  std::unique_ptr<Process> StartProcess(const std::string&, WindowMode,
                                        ProcessOutput,
                                        uint32_t* error) override {
    ++started;
    *error = 0;
    return std::make_unique<NoProcess>();
  }
  [[noreturn]] void ExitProcess(int) override {
    throw std::logic_error("a dry run does not end the process");
  }
  std::unique_ptr<Lock> TryLock(const std::string& name,
                                uint32_t* error) override {
    if (!machine_.TryLock(name, error)) return nullptr;
    return std::make_unique<NoLock>();
  }
  std::string ModulePath() override { return module_path_; }
  std::string CommandArguments() override { return arguments_; }
  // The prediction's reads are this program's own.
  uint64_t TransferredBytes() override { return machine_.TransferredBytes(); }

  size_t started = 0;

 private:
  Processes& machine_;
  const std::string module_path_;
  const std::string arguments_;
};

DryRun::DryRun(const Platform& machine, const std::string& module_path,
               const std::string& arguments)
    : registry_(machine.registry()),
      files_(std::make_unique<AssumingFiles>(machine.files())),
      desktop_(std::make_unique<RecordedDesktop>(machine.desktop())),
      processes_(std::make_unique<QuietProcesses>(machine.processes(),
                                                  module_path, arguments)),
      platform_(machine.locale(), registry_, *files_, machine.shell_files(),
                *desktop_, *processes_, machine.console(), machine.clock(),
                machine.system()) {}

DryRun::~DryRun() = default;

void DryRun::AssumeFile(const std::string& path) { files_->Assume(path); }

const std::vector<DryRun::Box>& DryRun::boxes() const {
  return desktop_->boxes;
}

size_t DryRun::programs_started() const { return processes_->started; }

}  // namespace zelmora
