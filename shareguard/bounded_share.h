// Files that give the network folder a bounded time. A file server that
// went away does not fail fast: every call on its share waits for the
// network's time-out, and the next call waits again; a server or a line
// that answers slowly makes each call cost a little, and a start makes
// many. Calls on paths inside the network folder run on a worker here, and
// the time they take, whether they answer, fail or have not returned,
// comes out of one budget. A call still running when the budget is spent
// is given up on; from then on every call on the network folder fails at
// once with kErrorNetworkTimeout, so the rest of the work treats the
// network copy as not reachable. Closing a file on the share is such a
// call too.
//
// A copy from the share costs nothing while it receives data: only once
// nothing has arrived for kCopyQuietMs does its time come out of the
// budget, so a slow but live line still delivers. A call given up on
// keeps running in its thread with its own copies of what it needs; it may
// end with the process.
//
// Only the files and the shell's file operations are guarded: the share
// hands out the platform it was given with those two replaced
// (`platform()`). It may be called from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// The time a start allows the share, in all, outside a copy's data.
inline constexpr uint32_t kShareBoundMs = 5000;

// How long a copy from the share may receive nothing and still count as
// receiving data. Its data shows only as each of the copy engine's reads
// completes, and on a slow branch line one read can take many seconds (a
// megabyte at 512 kbit/s: 16 s); only a copy that has stood still longer
// spends the budget.
inline constexpr uint32_t kCopyQuietMs = 20000;

// How a step handed to one worker (BoundedShare::AtOnce) stands, shared by
// the worker and whoever waits for it.
struct StepOnShare {
  std::atomic<uint64_t> answered{0};  // calls that returned
  std::atomic<uint64_t> spent_ms{0};  // time spent in calls that returned
  // When the call running now began, plus one; 0 between calls.
  std::atomic<uint64_t> call_began{0};
  std::atomic<bool> given_up{false};
};

class BoundedShare {
 public:
  // `folder` is the network folder, ending with a backslash; "" bounds
  // nothing.
  BoundedShare(const Platform& inner, const std::string& folder,
               uint32_t bound_ms = kShareBoundMs);
  ~BoundedShare();
  // Its platform points into it, and the files it opens close through it:
  // it outlives them.
  BoundedShare(const BoundedShare&) = delete;
  BoundedShare& operator=(const BoundedShare&) = delete;

  // For the administrator's commands, which must wait for the share: no
  // call is given up on, and once one has waited `say_after_ms`
  // `on_waiting` is told, once, the path it waits for. Every path counts
  // as the share.
  static std::unique_ptr<BoundedShare> Patient(
      const Platform& inner,
      std::function<void(const std::string& path)> on_waiting,
      uint32_t say_after_ms = kShareBoundMs);

  // The platform it was given, its files and the shell's file operations
  // guarded.
  Platform& platform() { return platform_; }
  // The platform underneath, unbounded: for work that already runs on a
  // worker with a wait of its own.
  const Platform& inner() const { return inner_; }
  // True once a call has been given up on.
  bool given_up() const { return given_up_; }
  // True for a patient share: every call is waited for until it returns.
  bool patient() const { return every_path_; }
  // What is left of the budget.
  uint32_t remaining_ms() const { return remaining_ms_; }
  bool OnShare(const std::string& path) const;

  // Runs `step` on one worker, its calls on the share made there one after
  // another: one hand-over for a whole step instead of one per call. The
  // calls are bounded as they would be one by one (the time of each comes
  // out of the budget). False when the step was given up on; from then on
  // its calls on the share fail at once. `step` must own what it uses:
  // given up on, it may still run. A patient share, or one given up on
  // already, runs `step` here, each call bounded on its own.
  bool AtOnce(const std::function<void(Platform& share)>& step);

  // Runs `call` (on `path`) on a worker within what is left of the budget,
  // which its time comes out of. False, with `*result` untouched, when the
  // call was given up on or the share had been already.
  template <typename Result>
  bool Guard(const std::string& path, std::function<Result()> call,
             Result* result);

  // Closes `file`, opened on the share at `path`, as a call on the share.
  // Once the share has been given up on, the close goes to a thread of its
  // own and is not waited for.
  void Close(const std::string& path, std::shared_ptr<File> file);

 private:
  class GuardedFiles;
  class GuardedShellFiles;
  friend bool OnShareAtOnce(Platform& platform,
                            const std::function<void(Platform& share)>& step);

  // The worker's side of a step: calls are made where they are asked for,
  // and accounted in `step`.
  BoundedShare(const Platform& inner, const std::string& folder_upper,
               std::shared_ptr<StepOnShare> step);

  // Takes the time waited since `since_ms`, or `ms`, from the budget;
  // returns what is left.
  uint32_t Charge(uint64_t since_ms);
  uint32_t Spend(uint64_t ms);
  void GiveUp();
  // A shell operation on the share: a copy from it costs nothing while it
  // receives data.
  ShellOutcome ShellOperationOnShare(const ShellOperation& op);

  const Platform inner_;
  const std::string folder_upper_;
  bool every_path_ = false;  // and patient
  uint32_t say_after_ms_ = kShareBoundMs;
  const std::shared_ptr<StepOnShare> step_;  // on a step's worker only

  std::function<void(const std::string& path)> on_waiting_;
  // What the calls of several threads share.
  std::atomic<uint32_t> remaining_ms_;
  std::atomic<bool> given_up_{false};
  std::atomic<bool> said_{false};  // on_waiting_ has been told

  const std::unique_ptr<Files> files_;
  const std::unique_ptr<ShellFiles> shell_files_;
  Platform platform_;
};

// `step` on the platform's share at once when its files are a bounded
// share's (see AtOnce), otherwise simply run. False when it was given up
// on.
bool OnShareAtOnce(Platform& platform,
                   const std::function<void(Platform& share)>& step);

}  // namespace zelmora
