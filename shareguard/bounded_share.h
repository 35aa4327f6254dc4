// A platform that gives the network folder a bounded time. A file server
// that went away does not fail fast: every call on its share waits for the
// network's time-out, and the next call waits again. Calls on paths inside
// the network folder run on a worker here, and the calls that do not answer
// (they fail, or have not returned) share one budget of waiting. A call
// still running when the budget is spent is given up on; from then on every
// call on the network folder fails at once with kErrorNetworkTimeout, so the
// rest of the work treats the network copy as not reachable.
//
// A call that succeeds costs nothing, however long it took, and a copy
// from the share whose destination still grows is not waiting: a slow
// line still delivers. A call given up on keeps running in its thread with
// its own copies of what it needs; it may end with the process.
//
// Everything else goes to the wrapped platform unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelmora {

// The waiting a start allows the share, in all.
inline constexpr uint32_t kShareBoundMs = 5000;

// How a step handed to one worker (BoundedShare::AtOnce) stands, shared by
// the worker and whoever waits for it.
struct StepOnShare {
  std::atomic<uint64_t> answered{0};   // calls that answered
  std::atomic<uint64_t> failed_ms{0};  // time spent in calls that failed
  // When the call running now began, plus one; 0 between calls.
  std::atomic<uint64_t> call_began{0};
  std::atomic<bool> given_up{false};
};

class BoundedShare : public Platform {
 public:
  // `folder` is the network folder, ending with a backslash; "" bounds
  // nothing.
  BoundedShare(Platform& inner, const std::string& folder,
               uint32_t bound_ms = kShareBoundMs);

  // For the administrator's commands, which must wait for the share: no
  // call is given up on, and once one has waited the bound `on_waiting`
  // is told, once, the path it waits for. Every path counts as the share.
  static std::unique_ptr<BoundedShare> Patient(
      Platform& inner, std::function<void(const std::string& path)> on_waiting);

  // The platform underneath, unbounded: for work that already runs on a
  // worker with a wait of its own.
  Platform& inner() const { return inner_; }
  // True once a call has been given up on.
  bool given_up() const { return given_up_; }
  // What is left of the budget.
  uint32_t remaining_ms() const { return remaining_ms_; }
  bool OnShare(const std::string& path) const;
  // The path the next guarded call is made on, for a patient share's word.
  void NoteCall(const std::string& path) const { noted_ = path; }

  // Runs `step` on one worker, its calls on the share made there one after
  // another: one hand-over for a whole step instead of one per call. The
  // calls are bounded as they would be one by one (one that answers costs
  // nothing, the time of one that fails or has not returned is charged).
  // False when the step was given up on; from then on its calls on the
  // share fail at once. `step` must own what it uses: given up on, it may
  // still run. A patient share, or one given up on already, runs `step`
  // here, each call bounded on its own.
  bool AtOnce(const std::function<void(Platform& share)>& step);

  // Runs `call` on a worker within what is left of the budget; `failed`
  // tells an answer from a call that did not answer. False, with `*result`
  // untouched, when the call was given up on or the share had been already.
  template <typename Result>
  bool Guard(std::function<Result()> call,
             std::function<bool(const Result&)> failed, Result* result);

  // --- Platform ---
  std::string FromAnsi(const std::string& ansi) override;
  std::string ToAnsi(const std::string& text) override;
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override;
  long RegOpenKey(RegKey root, const std::string& subkey, RegKey* key) override;
  long RegCreateKey(RegKey root, const std::string& subkey,
                    RegKey* key) override;
  long RegQueryValue(RegKey key, const std::string& name, std::string* data,
                     uint32_t* size) override;
  long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                   const std::string& data) override;
  long RegDeleteValue(RegKey key, const std::string& name) override;
  long RegDeleteKey(RegKey key, const std::string& subkey) override;
  long RegCloseKey(RegKey key) override;
  std::string SystemDirectory() override;
  std::string TempDirectory() override;
  std::string ModulePath() override;
  std::string CommandArguments() override;
  Date Today() override;
  std::string NumberText(double number) override;
  std::string DateText(double ole_date) override;
  std::vector<FileEntry> FindFiles(const std::string& pattern) override;
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override;
  uint32_t SetAttributes(const std::string& path, uint32_t attributes) override;
  uint32_t FileLength(const std::string& path, uint64_t* length) override;
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override;
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override;
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override;
  uint32_t CopyPermissions(const std::string& from, File& file) override;
  uint32_t DeleteFile(const std::string& path) override;
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override;
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override;
  std::unique_ptr<Lock> TryLock(const std::string& name,
                                uint32_t* error) override;
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override;
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override;
  ShellOutcome ShellFileOperation(const ShellOperation& op) override;
  uint32_t GetProfileString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& fallback,
                            uint32_t buffer_size, std::string* text) override;
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key,
                          const std::string& text) override;
  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t flags) override;
  std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                        WindowMode mode, ProcessOutput output,
                                        uint32_t* error) override;
  void ProcessPendingEvents() override;
  [[noreturn]] void ExitProcess(int code) override;
  bool ErrorIsTerminal() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ComputerName() override;
  std::string WindowsUserName() override;
  LocalTime Now() override;
  uint64_t Milliseconds() override;
  uint32_t RandomBytes(void* buffer, size_t size) override;
  bool InputIsTerminal() override;
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override;
  bool ReadInputLine(std::string* line) override;
  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override;
  std::string ProgramsSystemDirectory() override;
  AdminRights AdministratorRights() override;
  uint32_t CreateFolder(const std::string& path) override;
  std::string CommonDesktopDirectory() override;
  uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) override;
  uint32_t WriteShortcut(const std::string& path,
                         const Shortcut& shortcut) override;

 private:
  // The worker's side of a step: calls are made where they are asked for,
  // and accounted in `step`.
  BoundedShare(Platform& inner, const std::string& folder_upper,
               std::shared_ptr<StepOnShare> step);

  // An error-returning call on the share: kErrorNetworkTimeout when given
  // up on.
  uint32_t GuardError(std::function<uint32_t()> call);
  // A call that answers through an out parameter: the worker writes into a
  // value of its own (starting as `initial`), copied to `*out` only once the
  // call has returned without an error.
  template <typename T>
  uint32_t GuardOutput(std::function<uint32_t(T*)> call, T initial, T* out);
  // A call that hands back an object (a file, a lock), or null and an error.
  template <typename T>
  std::unique_ptr<T> GuardObject(
      std::function<std::unique_ptr<T>(uint32_t*)> call, uint32_t* error);
  void GiveUp();
  // Takes the time waited since `since_ms` from the budget.
  void Charge(uint64_t since_ms);
  void Spend(uint64_t ms);

  Platform& inner_;
  std::string folder_upper_;
  uint32_t remaining_ms_;
  bool given_up_ = false;
  bool every_path_ = false;  // and patient
  std::function<void(const std::string& path)> on_waiting_;
  // The path of the call being made, for `on_waiting_`.
  mutable std::string noted_;
  std::shared_ptr<StepOnShare> step_;  // on a step's worker only
};

// `step` on the platform's share at once when it is a bounded share (see
// AtOnce), otherwise simply run. False when it was given up on.
bool OnShareAtOnce(Platform& platform,
                   const std::function<void(Platform& share)>& step);

}  // namespace zelmora
