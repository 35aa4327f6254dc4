#include "shareguard/bounded_share.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/text.h"

namespace zelmora {
namespace {

// How often a copy from the share, or a step on it, is looked at while it
// runs.
constexpr uint32_t kSliceMs = 250;

bool Failed(const uint32_t& error) { return error != 0; }

// A file on the share. Its calls read into a buffer of their own: a read
// given up on may still write into it long after the caller's buffer has
// gone.
class BoundedFile : public File {
 public:
  BoundedFile(BoundedShare& share, std::unique_ptr<File> inner,
              const std::string& path)
      : share_(share), inner_(std::move(inner)), path_(path) {}

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    struct Read {
      uint32_t error = kErrorNetworkTimeout;
      size_t got = 0;
    };
    // Aligned as uncached reads need it.
    auto bytes = std::make_shared<std::vector<char>>(size + kUncachedAlignment);
    const std::shared_ptr<File> file = inner_;
    Read read;
    share_.NoteCall(path_);
    share_.Guard<Read>(
        [file, bytes, offset, size] {
          Read done;
          char* start = AlignedStart(*bytes);
          done.error = file->ReadAt(offset, start, size, &done.got);
          return done;
        },
        [](const Read& done) { return done.error != 0; }, &read);
    *got = 0;
    if (read.error == 0) {
      std::copy_n(AlignedStart(*bytes), read.got, static_cast<char*>(buffer));
      *got = read.got;
    }
    return read.error;
  }

  uint32_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    auto bytes =
        std::make_shared<std::string>(static_cast<const char*>(data), size);
    const std::shared_ptr<File> file = inner_;
    return Error([file, bytes, offset] {
      return file->WriteAt(offset, bytes->data(), bytes->size());
    });
  }

  uint32_t Size(uint64_t* size) override {
    auto seen = std::make_shared<uint64_t>(0);
    const std::shared_ptr<File> file = inner_;
    const uint32_t error =
        Error([file, seen] { return file->Size(seen.get()); });
    if (error == 0) *size = *seen;
    return error;
  }

  uint32_t Flush() override {
    const std::shared_ptr<File> file = inner_;
    return Error([file] { return file->Flush(); });
  }

  File& inner() { return *inner_; }

 private:
  static char* AlignedStart(std::vector<char>& bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t aligned =
        (at + kUncachedAlignment - 1) / kUncachedAlignment * kUncachedAlignment;
    return bytes.data() + (aligned - at);
  }

  uint32_t Error(std::function<uint32_t()> call) {
    share_.NoteCall(path_);
    uint32_t error = kErrorNetworkTimeout;
    share_.Guard<uint32_t>(std::move(call), Failed, &error);
    return error;
  }

  BoundedShare& share_;
  std::shared_ptr<File> inner_;
  std::string path_;
};

}  // namespace

BoundedShare::BoundedShare(Platform& inner, const std::string& folder,
                           uint32_t bound_ms)
    : inner_(inner),
      folder_upper_(AsciiUpper(folder)),
      remaining_ms_(bound_ms) {}

BoundedShare::BoundedShare(Platform& inner, const std::string& folder_upper,
                           std::shared_ptr<StepOnShare> step)
    : inner_(inner),
      folder_upper_(folder_upper),
      remaining_ms_(0),
      step_(std::move(step)) {}

std::unique_ptr<BoundedShare> BoundedShare::Patient(
    Platform& inner, std::function<void(const std::string& path)> on_waiting) {
  auto share = std::make_unique<BoundedShare>(inner, "");
  share->every_path_ = true;
  share->on_waiting_ = std::move(on_waiting);
  return share;
}

bool BoundedShare::OnShare(const std::string& path) const {
  const bool on_share =
      every_path_ ||
      (!folder_upper_.empty() &&
       AsciiUpper(path).compare(0, folder_upper_.size(), folder_upper_) == 0);
  if (on_share) noted_ = path;
  return on_share;
}

void BoundedShare::Charge(uint64_t since_ms) {
  Spend(inner_.Milliseconds() - since_ms);
}

void BoundedShare::Spend(uint64_t ms) {
  remaining_ms_ =
      ms >= remaining_ms_ ? 0 : remaining_ms_ - static_cast<uint32_t>(ms);
}

void BoundedShare::GiveUp() {
  remaining_ms_ = 0;
  given_up_ = true;
}

template <typename Result>
bool BoundedShare::Guard(std::function<Result()> call,
                         std::function<bool(const Result&)> failed,
                         Result* result) {
  if (step_) {
    // On a step's worker: the call is made here, for the step's waiter to
    // account.
    if (step_->given_up) return false;
    const uint64_t began = inner_.Milliseconds();
    step_->call_began = began + 1;
    *result = call();
    step_->call_began = 0;
    if (failed(*result)) {
      step_->failed_ms += inner_.Milliseconds() - began;
    } else {
      ++step_->answered;
    }
    return true;
  }
  if (given_up_) return false;
  const uint64_t began = inner_.Milliseconds();
  // The worker owns the slot: a call given up on still has somewhere to put
  // its answer.
  auto slot = std::make_shared<std::optional<Result>>();
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker =
      inner_.StartWorker([slot, call] { slot->emplace(call()); }, &error);
  if (!worker) {
    // No thread to spare: the call is made here, as it always was.
    *result = call();
    if (failed(*result)) Charge(began);
    return true;
  }
  if (every_path_) {
    // Patient: the wait goes on, and says once what it waits for.
    if (!worker->WaitDone(kShareBoundMs)) {
      if (on_waiting_) on_waiting_(noted_);
      on_waiting_ = nullptr;
      while (!worker->WaitDone(kShareBoundMs)) {
      }
    }
    *result = std::move(**slot);
    return true;
  }
  if (!worker->WaitDone(remaining_ms_) || !slot->has_value()) {
    GiveUp();
    return false;
  }
  *result = std::move(**slot);
  if (failed(*result)) Charge(began);
  if (remaining_ms_ == 0) given_up_ = true;
  return true;
}

bool BoundedShare::AtOnce(const std::function<void(Platform& share)>& step) {
  if (every_path_ || given_up_ || folder_upper_.empty()) {
    step(*this);
    return !given_up_;
  }
  auto state = std::make_shared<StepOnShare>();
  // Not std::make_shared: the worker's side has a private constructor.
  std::shared_ptr<BoundedShare> worker_side(
      new BoundedShare(inner_, folder_upper_, state));
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker =
      inner_.StartWorker([worker_side, step] { step(*worker_side); }, &error);
  if (!worker) {
    // No thread to spare: each call is bounded on its own, here.
    step(*this);
    return !given_up_;
  }
  // Time in which the worker neither answered nor was in a call: it had
  // stopped, as a fake's call that does not answer does.
  uint64_t stalled_ms = 0;
  const auto spent = [&](uint64_t now) {
    const uint64_t began = state->call_began;
    return state->failed_ms + stalled_ms + (began ? now - (began - 1) : 0);
  };
  for (;;) {
    const uint64_t slice_began = inner_.Milliseconds();
    const uint64_t answered = state->answered;
    const uint64_t used = spent(slice_began);
    if (used >= remaining_ms_) break;
    const uint32_t wait = static_cast<uint32_t>(
        std::min<uint64_t>(kSliceMs, remaining_ms_ - used));
    if (worker->WaitDone(wait)) {
      Spend(state->failed_ms + stalled_ms);
      if (remaining_ms_ == 0) given_up_ = true;
      return true;
    }
    const uint64_t now = inner_.Milliseconds();
    if (state->call_began == 0 && state->answered == answered) {
      stalled_ms += now - slice_began;
    }
  }
  state->given_up = true;
  GiveUp();
  return false;
}

bool OnShareAtOnce(Platform& platform,
                   const std::function<void(Platform& share)>& step) {
  if (auto* share = dynamic_cast<BoundedShare*>(&platform)) {
    return share->AtOnce(step);
  }
  step(platform);
  return true;
}

uint32_t BoundedShare::GuardError(std::function<uint32_t()> call) {
  uint32_t error = kErrorNetworkTimeout;
  Guard<uint32_t>(std::move(call), Failed, &error);
  return error;
}

template <typename T>
uint32_t BoundedShare::GuardOutput(std::function<uint32_t(T*)> call, T initial,
                                   T* out) {
  auto seen = std::make_shared<T>(std::move(initial));
  const uint32_t error = GuardError([call, seen] { return call(seen.get()); });
  if (error == 0) *out = *seen;
  return error;
}

template <typename T>
std::unique_ptr<T> BoundedShare::GuardObject(
    std::function<std::unique_ptr<T>(uint32_t*)> call, uint32_t* error) {
  struct Made {
    std::shared_ptr<std::unique_ptr<T>> object;
    uint32_t error = kErrorNetworkTimeout;
  };
  Made made;
  Guard<Made>(
      [call] {
        Made done;
        done.object = std::make_shared<std::unique_ptr<T>>(call(&done.error));
        return done;
      },
      [](const Made& done) { return !*done.object; }, &made);
  *error = made.error;
  if (!made.object) return nullptr;
  return std::move(*made.object);
}

std::string BoundedShare::FromAnsi(const std::string& ansi) {
  return inner_.FromAnsi(ansi);
}
std::string BoundedShare::ToAnsi(const std::string& text) {
  return inner_.ToAnsi(text);
}
bool BoundedShare::FromCodePage(uint32_t code_page, const std::string& bytes,
                                std::string* text) {
  return inner_.FromCodePage(code_page, bytes, text);
}
long BoundedShare::RegOpenKey(RegKey root, const std::string& subkey,
                              RegKey* key) {
  return inner_.RegOpenKey(root, subkey, key);
}
long BoundedShare::RegCreateKey(RegKey root, const std::string& subkey,
                                RegKey* key) {
  return inner_.RegCreateKey(root, subkey, key);
}
long BoundedShare::RegQueryValue(RegKey key, const std::string& name,
                                 std::string* data, uint32_t* size) {
  return inner_.RegQueryValue(key, name, data, size);
}
long BoundedShare::RegSetValue(RegKey key, const std::string& name,
                               uint32_t type, const std::string& data) {
  return inner_.RegSetValue(key, name, type, data);
}
long BoundedShare::RegDeleteValue(RegKey key, const std::string& name) {
  return inner_.RegDeleteValue(key, name);
}
long BoundedShare::RegDeleteKey(RegKey key, const std::string& subkey) {
  return inner_.RegDeleteKey(key, subkey);
}
long BoundedShare::RegCloseKey(RegKey key) { return inner_.RegCloseKey(key); }
std::string BoundedShare::SystemDirectory() { return inner_.SystemDirectory(); }
std::string BoundedShare::TempDirectory() { return inner_.TempDirectory(); }
std::string BoundedShare::ModulePath() { return inner_.ModulePath(); }
std::string BoundedShare::CommandArguments() {
  return inner_.CommandArguments();
}
Date BoundedShare::Today() { return inner_.Today(); }
std::string BoundedShare::NumberText(double number) {
  return inner_.NumberText(number);
}
std::string BoundedShare::DateText(double ole_date) {
  return inner_.DateText(ole_date);
}

std::vector<FileEntry> BoundedShare::FindFiles(const std::string& pattern) {
  if (!OnShare(pattern)) return inner_.FindFiles(pattern);
  Platform& inner = inner_;
  std::vector<FileEntry> found;
  // An empty answer is all a share that is not there gives.
  Guard<std::vector<FileEntry>>(
      [&inner, pattern] { return inner.FindFiles(pattern); },
      [](const std::vector<FileEntry>& entries) { return entries.empty(); },
      &found);
  return found;
}

uint32_t BoundedShare::GetAttributes(const std::string& path,
                                     uint32_t* attributes) {
  if (!OnShare(path)) return inner_.GetAttributes(path, attributes);
  Platform& inner = inner_;
  return GuardOutput<uint32_t>(
      [&inner, path](uint32_t* seen) {
        return inner.GetAttributes(path, seen);
      },
      0, attributes);
}

uint32_t BoundedShare::SetAttributes(const std::string& path,
                                     uint32_t attributes) {
  if (!OnShare(path)) return inner_.SetAttributes(path, attributes);
  Platform& inner = inner_;
  return GuardError([&inner, path, attributes] {
    return inner.SetAttributes(path, attributes);
  });
}

uint32_t BoundedShare::FileLength(const std::string& path, uint64_t* length) {
  if (!OnShare(path)) return inner_.FileLength(path, length);
  Platform& inner = inner_;
  return GuardOutput<uint64_t>(
      [&inner, path](uint64_t* seen) { return inner.FileLength(path, seen); },
      0, length);
}

uint32_t BoundedShare::GetFileStamp(const std::string& path, FileStamp* stamp) {
  if (!OnShare(path)) return inner_.GetFileStamp(path, stamp);
  Platform& inner = inner_;
  return GuardOutput<FileStamp>(
      [&inner, path](FileStamp* seen) {
        return inner.GetFileStamp(path, seen);
      },
      FileStamp{}, stamp);
}

std::unique_ptr<File> BoundedShare::OpenFile(const std::string& path,
                                             FileAccess access, FileShare share,
                                             FileCreation creation,
                                             uint32_t* error) {
  if (!OnShare(path)) {
    return inner_.OpenFile(path, access, share, creation, error);
  }
  Platform& inner = inner_;
  std::unique_ptr<File> file = GuardObject<File>(
      [&inner, path, access, share, creation](uint32_t* failed) {
        return inner.OpenFile(path, access, share, creation, failed);
      },
      error);
  if (!file) return nullptr;
  return std::make_unique<BoundedFile>(*this, std::move(file), path);
}

std::unique_ptr<File> BoundedShare::OpenUncached(const std::string& path,
                                                 FileShare share,
                                                 uint32_t* error) {
  if (!OnShare(path)) return inner_.OpenUncached(path, share, error);
  Platform& inner = inner_;
  std::unique_ptr<File> file = GuardObject<File>(
      [&inner, path, share](uint32_t* failed) {
        return inner.OpenUncached(path, share, failed);
      },
      error);
  if (!file) return nullptr;
  return std::make_unique<BoundedFile>(*this, std::move(file), path);
}

uint32_t BoundedShare::GetFileKind(const std::string& path, FileKind* kind) {
  if (!OnShare(path)) return inner_.GetFileKind(path, kind);
  Platform& inner = inner_;
  return GuardOutput<FileKind>(
      [&inner, path](FileKind* seen) { return inner.GetFileKind(path, seen); },
      FileKind::kOther, kind);
}

uint32_t BoundedShare::CopyPermissions(const std::string& from, File& file) {
  if (auto* bounded = dynamic_cast<BoundedFile*>(&file)) {
    return inner_.CopyPermissions(from, bounded->inner());
  }
  return inner_.CopyPermissions(from, file);
}

uint32_t BoundedShare::DeleteFile(const std::string& path) {
  if (!OnShare(path)) return inner_.DeleteFile(path);
  Platform& inner = inner_;
  return GuardError([&inner, path] { return inner.DeleteFile(path); });
}

uint32_t BoundedShare::MoveFile(const std::string& from, const std::string& to,
                                bool replace) {
  if (!OnShare(from) && !OnShare(to)) return inner_.MoveFile(from, to, replace);
  Platform& inner = inner_;
  return GuardError([&inner, from, to, replace] {
    return inner.MoveFile(from, to, replace);
  });
}

uint32_t BoundedShare::CreateHardLink(const std::string& existing,
                                      const std::string& link) {
  if (!OnShare(existing) && !OnShare(link)) {
    return inner_.CreateHardLink(existing, link);
  }
  Platform& inner = inner_;
  return GuardError([&inner, existing, link] {
    return inner.CreateHardLink(existing, link);
  });
}

std::unique_ptr<Lock> BoundedShare::TryLock(const std::string& name,
                                            uint32_t* error) {
  return inner_.TryLock(name, error);
}

std::unique_ptr<Lock> BoundedShare::LockFile(const std::string& path,
                                             uint32_t* error) {
  if (!OnShare(path)) return inner_.LockFile(path, error);
  Platform& inner = inner_;
  return GuardObject<Lock>(
      [&inner, path](uint32_t* failed) { return inner.LockFile(path, failed); },
      error);
}

std::unique_ptr<Worker> BoundedShare::StartWorker(std::function<void()> work,
                                                  uint32_t* error) {
  return inner_.StartWorker(std::move(work), error);
}

ShellOutcome BoundedShare::ShellFileOperation(const ShellOperation& op) {
  const bool on_share = OnShare(op.from) || (op.has_to && OnShare(op.to));
  // A step on the share makes no copies; were it to, the copy would go
  // unaccounted rather than wait on a worker of its own.
  if (!on_share || step_) return inner_.ShellFileOperation(op);
  if (every_path_) {
    Platform& inner = inner_;
    ShellOutcome outcome;
    Guard<ShellOutcome>([&inner, op] { return inner.ShellFileOperation(op); },
                        [](const ShellOutcome&) { return false; }, &outcome);
    return outcome;
  }
  const ShellOutcome timed_out{static_cast<int>(kErrorNetworkTimeout), false};
  if (given_up_) return timed_out;
  Platform& inner = inner_;
  auto slot = std::make_shared<std::optional<ShellOutcome>>();
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker = inner.StartWorker(
      [&inner, op, slot] { slot->emplace(inner.ShellFileOperation(op)); },
      &error);
  if (!worker) return inner.ShellFileOperation(op);
  // A copy whose destination still grows is receiving data, not waiting:
  // only the slices in which it stood still are charged.
  uint64_t length = 0;
  inner.FileLength(op.to, &length);
  for (;;) {
    const uint64_t began = inner.Milliseconds();
    const uint32_t slice = std::min(kSliceMs, remaining_ms_);
    if (worker->WaitDone(slice)) break;
    uint64_t now = 0;
    if (op.has_to && inner.FileLength(op.to, &now) == 0 && now != length) {
      length = now;
      continue;
    }
    Charge(began);
    if (remaining_ms_ == 0) {
      GiveUp();
      return timed_out;
    }
  }
  if (!slot->has_value()) {
    GiveUp();
    return timed_out;
  }
  return **slot;
}

uint32_t BoundedShare::GetProfileString(
    const std::string& file, const std::string& section, const std::string& key,
    const std::string& fallback, uint32_t buffer_size, std::string* text) {
  return inner_.GetProfileString(file, section, key, fallback, buffer_size,
                                 text);
}
bool BoundedShare::WriteProfileString(const std::string& file,
                                      const std::string& section,
                                      const std::string& key,
                                      const std::string& text) {
  return inner_.WriteProfileString(file, section, key, text);
}
int BoundedShare::MessageBox(const std::string& text, const std::string& title,
                             uint32_t flags) {
  return inner_.MessageBox(text, title, flags);
}
std::unique_ptr<Process> BoundedShare::StartProcess(
    const std::string& command_line, WindowMode mode, ProcessOutput output,
    uint32_t* error) {
  return inner_.StartProcess(command_line, mode, output, error);
}
void BoundedShare::ProcessPendingEvents() { inner_.ProcessPendingEvents(); }
void BoundedShare::ExitProcess(int code) { EndProcess(inner_, code); }
bool BoundedShare::ErrorIsTerminal() { return inner_.ErrorIsTerminal(); }
void BoundedShare::Sleep(uint32_t milliseconds) { inner_.Sleep(milliseconds); }
std::string BoundedShare::ComputerName() { return inner_.ComputerName(); }
std::string BoundedShare::WindowsUserName() { return inner_.WindowsUserName(); }
LocalTime BoundedShare::Now() { return inner_.Now(); }
uint64_t BoundedShare::Milliseconds() { return inner_.Milliseconds(); }
uint32_t BoundedShare::RandomBytes(void* buffer, size_t size) {
  return inner_.RandomBytes(buffer, size);
}
bool BoundedShare::InputIsTerminal() { return inner_.InputIsTerminal(); }
bool BoundedShare::ReadHiddenLine(const std::string& prompt,
                                  std::string* line) {
  return inner_.ReadHiddenLine(prompt, line);
}
bool BoundedShare::ReadInputLine(std::string* line) {
  return inner_.ReadInputLine(line);
}
std::string BoundedShare::ProgramsSystemDirectory() {
  return inner_.ProgramsSystemDirectory();
}
AdminRights BoundedShare::AdministratorRights() {
  return inner_.AdministratorRights();
}
uint32_t BoundedShare::CreateFolder(const std::string& path) {
  if (!OnShare(path)) return inner_.CreateFolder(path);
  Platform& inner = inner_;
  return GuardError([&inner, path] { return inner.CreateFolder(path); });
}
std::string BoundedShare::CommonDesktopDirectory() {
  return inner_.CommonDesktopDirectory();
}
uint32_t BoundedShare::ReadShortcut(const std::string& path,
                                    Shortcut* shortcut) {
  return inner_.ReadShortcut(path, shortcut);
}
uint32_t BoundedShare::WriteShortcut(const std::string& path,
                                     const Shortcut& shortcut) {
  return inner_.WriteShortcut(path, shortcut);
}

}  // namespace zelmora
