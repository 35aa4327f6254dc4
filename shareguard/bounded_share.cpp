#include "shareguard/bounded_share.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"

namespace zelmora {
namespace {

// How often a copy from the share, or a step on it, is looked at while it
// runs.
constexpr uint32_t kSliceMs = 250;

// An error-returning call on the share: kErrorNetworkTimeout when given up
// on.
uint32_t GuardError(BoundedShare& share, const std::string& path,
                    std::function<uint32_t()> call) {
  uint32_t error = kErrorNetworkTimeout;
  share.Guard<uint32_t>(path, std::move(call), &error);
  return error;
}

// A call that answers through an out parameter: the worker writes into a
// value of its own (starting as `initial`), copied to `*out` only once the
// call has returned without an error.
template <typename T>
uint32_t GuardOutput(BoundedShare& share, const std::string& path,
                     std::function<uint32_t(T*)> call, T initial, T* out) {
  auto seen = std::make_shared<T>(std::move(initial));
  const uint32_t error =
      GuardError(share, path, [call, seen] { return call(seen.get()); });
  if (error == 0) *out = *seen;
  return error;
}

// A call that hands back an object (a file, a lock), or null and an error.
template <typename T>
std::unique_ptr<T> GuardObject(
    BoundedShare& share, const std::string& path,
    std::function<std::unique_ptr<T>(uint32_t*)> call, uint32_t* error) {
  struct Made {
    std::shared_ptr<std::unique_ptr<T>> object;
    uint32_t error = kErrorNetworkTimeout;
  };
  Made made;
  share.Guard<Made>(
      path,
      [call] {
        Made done;
        done.object = std::make_shared<std::unique_ptr<T>>(call(&done.error));
        return done;
      },
      &made);
  *error = made.error;
  if (!made.object) return nullptr;
  return std::move(*made.object);
}

// Bytes read on a worker before they reach the caller, aligned as
// uncached reads need them. Never filled: it is only read into.
class ReadBuffer {
 public:
  explicit ReadBuffer(size_t capacity)
      : capacity_(capacity),
        storage_(new char[capacity + kUncachedAlignment]) {}
  size_t capacity() const { return capacity_; }
  char* data() {
    const uintptr_t at = reinterpret_cast<uintptr_t>(storage_.get());
    return storage_.get() +
           (kUncachedAlignment - at % kUncachedAlignment) % kUncachedAlignment;
  }

 private:
  size_t capacity_;
  std::unique_ptr<char[]> storage_;
};

// A file on the share.
class BoundedFile final : public File {
 public:
  BoundedFile(BoundedShare& share, std::unique_ptr<File> inner,
              const std::string& path)
      : share_(share), inner_(std::move(inner)), path_(path) {}
  // A server that went away may hold a close as long as any other call.
  ~BoundedFile() override { share_.Close(path_, std::move(inner_)); }

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = 0;
    if (share_.patient()) {
      // Every call is waited for until it returns: the read goes straight
      // into the caller's buffer.
      File& file = *inner_;
      return Error([&file, offset, buffer, size, got] {
        return file.ReadAt(offset, buffer, size, got);
      });
    }
    // Otherwise into a buffer of the file's own: a read given up on may
    // still write into it long after the caller's buffer has gone. The
    // buffer is kept for the next read, unless a read was given up on.
    struct Read {
      uint32_t error = kErrorNetworkTimeout;
      size_t got = 0;
    };
    BufferSlot* slot = TakeSlot(size);
    const std::shared_ptr<ReadBuffer> bytes =
        slot ? slot->buffer : std::make_shared<ReadBuffer>(size);
    const std::shared_ptr<File> file = inner_;
    Read read;
    const bool answered = share_.Guard<Read>(
        path_,
        [file, bytes, offset, size] {
          Read done;
          done.error = file->ReadAt(offset, bytes->data(), size, &done.got);
          return done;
        },
        &read);
    if (read.error == 0) {
      std::copy_n(bytes->data(), read.got, static_cast<char*>(buffer));
      *got = read.got;
    }
    if (answered && slot) slot->taken = false;
    return read.error;
  }

  uint32_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (share_.patient()) {
      File& file = *inner_;
      return Error([&file, offset, data, size] {
        return file.WriteAt(offset, data, size);
      });
    }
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
  uint32_t Error(std::function<uint32_t()> call) {
    return GuardError(share_, path_, std::move(call));
  }

  // A buffer kept with the file; whoever sets `taken` has it to itself.
  // One that a read was given up on stays taken: the read may still be
  // writing into it, and holds it for as long as that lasts.
  struct BufferSlot {
    std::atomic<bool> taken{false};
    std::shared_ptr<ReadBuffer> buffer;
  };

  // A free slot whose buffer holds `size` bytes, or null when both are
  // taken (a third thread reading at once reads into a buffer of its own).
  BufferSlot* TakeSlot(size_t size) {
    for (BufferSlot& slot : slots_) {
      if (slot.taken.exchange(true)) continue;
      if (!slot.buffer || slot.buffer->capacity() < size) {
        slot.buffer = std::make_shared<ReadBuffer>(size);
      }
      return &slot;
    }
    return nullptr;
  }

  BoundedShare& share_;
  std::shared_ptr<File> inner_;
  std::string path_;
  // Two threads may read the file at once: one each.
  BufferSlot slots_[2];
};

}  // namespace

// Every call decides whether its path is on the share.
class BoundedShare::GuardedFiles final : public Files {
 public:
  explicit GuardedFiles(BoundedShare& share)
      : share_(share), inner_(share.inner_.files()) {}

  BoundedShare& share() { return share_; }

  std::vector<FileEntry> FindFiles(const std::string& pattern) override {
    if (!share_.OnShare(pattern)) return inner_.FindFiles(pattern);
    Files& inner = inner_;
    std::vector<FileEntry> found;
    share_.Guard<std::vector<FileEntry>>(
        pattern, [&inner, pattern] { return inner.FindFiles(pattern); },
        &found);
    return found;
  }
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    if (!share_.OnShare(path)) return inner_.GetAttributes(path, attributes);
    Files& inner = inner_;
    return GuardOutput<uint32_t>(
        share_, path,
        [&inner, path](uint32_t* seen) {
          return inner.GetAttributes(path, seen);
        },
        0, attributes);
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    if (!share_.OnShare(path)) return inner_.SetAttributes(path, attributes);
    Files& inner = inner_;
    return GuardError(share_, path, [&inner, path, attributes] {
      return inner.SetAttributes(path, attributes);
    });
  }
  uint32_t FileLength(const std::string& path, uint64_t* length) override {
    if (!share_.OnShare(path)) return inner_.FileLength(path, length);
    Files& inner = inner_;
    return GuardOutput<uint64_t>(
        share_, path,
        [&inner, path](uint64_t* seen) { return inner.FileLength(path, seen); },
        0, length);
  }
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override {
    if (!share_.OnShare(path)) return inner_.GetFileStamp(path, stamp);
    Files& inner = inner_;
    return GuardOutput<FileStamp>(
        share_, path,
        [&inner, path](FileStamp* seen) {
          return inner.GetFileStamp(path, seen);
        },
        FileStamp{}, stamp);
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override {
    if (!share_.OnShare(path)) {
      return inner_.OpenFile(path, access, share, creation, error);
    }
    Files& inner = inner_;
    return Bounded(
        path, GuardObject<File>(
                  share_, path,
                  [&inner, path, access, share, creation](uint32_t* failed) {
                    return inner.OpenFile(path, access, share, creation,
                                          failed);
                  },
                  error));
  }
  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override {
    if (!share_.OnShare(path)) return inner_.OpenUncached(path, share, error);
    Files& inner = inner_;
    return Bounded(path, GuardObject<File>(
                             share_, path,
                             [&inner, path, share](uint32_t* failed) {
                               return inner.OpenUncached(path, share, failed);
                             },
                             error));
  }
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override {
    if (!share_.OnShare(path)) return inner_.GetFileKind(path, kind);
    Files& inner = inner_;
    return GuardOutput<FileKind>(
        share_, path,
        [&inner, path](FileKind* seen) {
          return inner.GetFileKind(path, seen);
        },
        FileKind::kOther, kind);
  }
  // Not a call on the share: the file is open already.
  uint32_t CopyPermissions(const std::string& from, File& file) override {
    if (auto* bounded = dynamic_cast<BoundedFile*>(&file)) {
      return inner_.CopyPermissions(from, bounded->inner());
    }
    return inner_.CopyPermissions(from, file);
  }
  uint32_t DeleteFile(const std::string& path) override {
    if (!share_.OnShare(path)) return inner_.DeleteFile(path);
    Files& inner = inner_;
    return GuardError(share_, path,
                      [&inner, path] { return inner.DeleteFile(path); });
  }
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override {
    const bool from_share = share_.OnShare(from);
    if (!from_share && !share_.OnShare(to)) {
      return inner_.MoveFile(from, to, replace);
    }
    Files& inner = inner_;
    return GuardError(share_, from_share ? from : to,
                      [&inner, from, to, replace] {
                        return inner.MoveFile(from, to, replace);
                      });
  }
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override {
    const bool existing_share = share_.OnShare(existing);
    if (!existing_share && !share_.OnShare(link)) {
      return inner_.CreateHardLink(existing, link);
    }
    Files& inner = inner_;
    return GuardError(share_, existing_share ? existing : link,
                      [&inner, existing, link] {
                        return inner.CreateHardLink(existing, link);
                      });
  }
  uint32_t CreateFolder(const std::string& path) override {
    if (!share_.OnShare(path)) return inner_.CreateFolder(path);
    Files& inner = inner_;
    return GuardError(share_, path,
                      [&inner, path] { return inner.CreateFolder(path); });
  }
  uint32_t RemoveFolder(const std::string& path) override {
    if (!share_.OnShare(path)) return inner_.RemoveFolder(path);
    Files& inner = inner_;
    return GuardError(share_, path,
                      [&inner, path] { return inner.RemoveFolder(path); });
  }
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    if (!share_.OnShare(path)) return inner_.LockFile(path, error);
    Files& inner = inner_;
    return GuardObject<Lock>(
        share_, path,
        [&inner, path](uint32_t* failed) {
          return inner.LockFile(path, failed);
        },
        error);
  }

 private:
  std::unique_ptr<File> Bounded(const std::string& path,
                                std::unique_ptr<File> file) {
    if (!file) return nullptr;
    return std::make_unique<BoundedFile>(share_, std::move(file), path);
  }

  BoundedShare& share_;
  Files& inner_;
};

class BoundedShare::GuardedShellFiles final : public ShellFiles {
 public:
  explicit GuardedShellFiles(BoundedShare& share)
      : share_(share), inner_(share.inner_.shell_files()) {}

  ShellOutcome ShellFileOperation(const ShellOperation& op) override {
    const bool on_share =
        share_.OnShare(op.from) || (op.has_to && share_.OnShare(op.to));
    // A step on the share makes no copies; were it to, the copy would go
    // unaccounted rather than wait on a worker of its own.
    if (!on_share || share_.step_) return inner_.ShellFileOperation(op);
    return share_.ShellOperationOnShare(op);
  }
  // A profile file that cannot be reached reads as missing: the fallback.
  uint32_t GetProfileString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& fallback,
                            uint32_t buffer_size, std::string* text) override {
    if (!share_.OnShare(file)) {
      return inner_.GetProfileString(file, section, key, fallback, buffer_size,
                                     text);
    }
    struct Read {
      uint32_t count = 0;
      std::string text;
    };
    ShellFiles& inner = inner_;
    Read read;
    if (!share_.Guard<Read>(
            file,
            [&inner, file, section, key, fallback, buffer_size] {
              Read done;
              done.count = inner.GetProfileString(file, section, key, fallback,
                                                  buffer_size, &done.text);
              return done;
            },
            &read)) {
      read.text = fallback.substr(0, buffer_size ? buffer_size - 1 : 0);
      read.count = static_cast<uint32_t>(read.text.size());
    }
    *text = read.text;
    return read.count;
  }
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key,
                          const std::string& text) override {
    if (!share_.OnShare(file)) {
      return inner_.WriteProfileString(file, section, key, text);
    }
    ShellFiles& inner = inner_;
    bool written = false;
    share_.Guard<bool>(
        file,
        [&inner, file, section, key, text] {
          return inner.WriteProfileString(file, section, key, text);
        },
        &written);
    return written;
  }

 private:
  BoundedShare& share_;
  ShellFiles& inner_;
};

BoundedShare::BoundedShare(const Platform& inner, const std::string& folder,
                           uint32_t bound_ms)
    : inner_(inner),
      folder_upper_(AsciiUpper(folder)),
      remaining_ms_(bound_ms),
      files_(std::make_unique<GuardedFiles>(*this)),
      shell_files_(std::make_unique<GuardedShellFiles>(*this)),
      platform_(inner.WithFiles(*files_, *shell_files_)) {}

BoundedShare::BoundedShare(const Platform& inner,
                           const std::string& folder_upper,
                           std::shared_ptr<StepOnShare> step)
    : inner_(inner),
      folder_upper_(folder_upper),
      step_(std::move(step)),
      remaining_ms_(0),
      files_(std::make_unique<GuardedFiles>(*this)),
      shell_files_(std::make_unique<GuardedShellFiles>(*this)),
      platform_(inner.WithFiles(*files_, *shell_files_)) {}

BoundedShare::~BoundedShare() = default;

std::unique_ptr<BoundedShare> BoundedShare::Patient(
    const Platform& inner,
    std::function<void(const std::string& path)> on_waiting,
    uint32_t say_after_ms) {
  auto share = std::make_unique<BoundedShare>(inner, "");
  share->every_path_ = true;
  share->say_after_ms_ = say_after_ms;
  share->on_waiting_ = std::move(on_waiting);
  return share;
}

bool BoundedShare::OnShare(const std::string& path) const {
  return every_path_ || (!folder_upper_.empty() &&
                         AsciiUpper(path).compare(0, folder_upper_.size(),
                                                  folder_upper_) == 0);
}

uint32_t BoundedShare::Charge(uint64_t since_ms) {
  return Spend(inner_.clock().Milliseconds() - since_ms);
}

uint32_t BoundedShare::Spend(uint64_t ms) {
  uint32_t left = remaining_ms_;
  uint32_t after = 0;
  do {
    after = ms >= left ? 0 : left - static_cast<uint32_t>(ms);
  } while (!remaining_ms_.compare_exchange_weak(left, after));
  return after;
}

void BoundedShare::GiveUp() {
  remaining_ms_ = 0;
  given_up_ = true;
}

template <typename Result>
bool BoundedShare::Guard(const std::string& path, std::function<Result()> call,
                         Result* result) {
  Clock& clock = inner_.clock();
  if (step_) {
    // On a step's worker: the call is made here, for the step's waiter to
    // account.
    if (step_->given_up) return false;
    const uint64_t began = clock.Milliseconds();
    step_->call_began = began + 1;
    *result = call();
    step_->call_began = 0;
    step_->spent_ms += clock.Milliseconds() - began;
    ++step_->answered;
    return true;
  }
  if (given_up_) return false;
  const uint64_t began = clock.Milliseconds();
  // The worker owns the slot: a call given up on still has somewhere to put
  // its answer.
  auto slot = std::make_shared<std::optional<Result>>();
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker =
      clock.StartWorker([slot, call] { slot->emplace(call()); }, &error);
  if (!worker) {
    // No thread to spare: the call is made here, as it always was.
    *result = call();
    if (!every_path_ && Charge(began) == 0) GiveUp();
    return true;
  }
  if (every_path_) {
    // Patient: the wait goes on, and the first call that waits long says
    // once what it waits for.
    if (!worker->WaitDone(say_after_ms_)) {
      if (on_waiting_ && !said_.exchange(true)) on_waiting_(path);
      while (!worker->WaitDone(say_after_ms_)) {
      }
    }
    *result = std::move(**slot);
    return true;
  }
  if (!worker->WaitDone(remaining_ms()) || !slot->has_value()) {
    GiveUp();
    return false;
  }
  *result = std::move(**slot);
  if (Charge(began) == 0) GiveUp();
  return true;
}

void BoundedShare::Close(const std::string& path, std::shared_ptr<File> file) {
  // Whoever claims the file closes it: the call below, or, when that never
  // ran, a thread nobody waits for.
  struct Closing {
    std::atomic<bool> claimed{false};
    std::shared_ptr<File> file;
  };
  auto closing = std::make_shared<Closing>();
  closing->file = std::move(file);
  uint32_t ignored = 0;
  Guard<uint32_t>(
      path,
      [closing] {
        if (!closing->claimed.exchange(true)) closing->file.reset();
        return 0u;
      },
      &ignored);
  if (closing->claimed.exchange(true)) return;
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker =
      inner_.clock().StartWorker([closing] { closing->file.reset(); }, &error);
  // No thread to spare: the file stays open until the process ends.
  if (!worker) new std::shared_ptr<Closing>(closing);
}

bool BoundedShare::AtOnce(const std::function<void(Platform& share)>& step) {
  if (every_path_ || given_up_ || folder_upper_.empty()) {
    step(platform_);
    return !given_up_;
  }
  Clock& clock = inner_.clock();
  auto state = std::make_shared<StepOnShare>();
  // Not std::make_shared: the worker's side has a private constructor.
  std::shared_ptr<BoundedShare> worker_side(
      new BoundedShare(inner_, folder_upper_, state));
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker = clock.StartWorker(
      [worker_side, step] { step(worker_side->platform()); }, &error);
  if (!worker) {
    // No thread to spare: each call is bounded on its own, here.
    step(platform_);
    return !given_up_;
  }
  const uint32_t remaining = remaining_ms();
  // Time in which the worker neither answered nor was in a call: it had
  // stopped, as a fake's call that does not answer does.
  uint64_t stalled_ms = 0;
  const auto spent = [&](uint64_t now) {
    const uint64_t began = state->call_began;
    return state->spent_ms + stalled_ms + (began ? now - (began - 1) : 0);
  };
  for (;;) {
    const uint64_t slice_began = clock.Milliseconds();
    const uint64_t answered = state->answered;
    const uint64_t used = spent(slice_began);
    if (used >= remaining) break;
    const uint32_t wait =
        static_cast<uint32_t>(std::min<uint64_t>(kSliceMs, remaining - used));
    const bool done = worker->WaitDone(wait);
    const uint64_t now = clock.Milliseconds();
    if (state->call_began == 0 && state->answered == answered) {
      stalled_ms += now - slice_began;
    }
    if (done) {
      if (Spend(state->spent_ms + stalled_ms) == 0) GiveUp();
      return true;
    }
  }
  state->given_up = true;
  GiveUp();
  return false;
}

ShellOutcome BoundedShare::ShellOperationOnShare(const ShellOperation& op) {
  ShellFiles& inner = inner_.shell_files();
  const std::string& path = OnShare(op.from) ? op.from : op.to;
  if (every_path_) {
    ShellOutcome outcome;
    Guard<ShellOutcome>(
        path, [&inner, op] { return inner.ShellFileOperation(op); }, &outcome);
    return outcome;
  }
  const ShellOutcome timed_out{static_cast<int>(kErrorNetworkTimeout), false};
  if (given_up_) return timed_out;
  Clock& clock = inner_.clock();
  Files& files = inner_.files();
  Processes& processes = inner_.processes();
  // Data arriving shows as this process's transfer count moving (the
  // shell's copy engine reads in this process, whatever it does with the
  // new file's length) or as the new file growing (a copy that writes in
  // pieces, where the system counts nothing, as under Wine).
  // A new file on the share itself is not looked at: that would be a call
  // on it, unbounded.
  const bool watch_length = op.has_to && !OnShare(op.to);
  uint64_t moved = 0;
  uint64_t length = 0;
  const auto arrived = [&] {
    const uint64_t now_moved = processes.TransferredBytes();
    uint64_t now_length = 0;
    const bool grew = watch_length &&
                      files.FileLength(op.to, &now_length) == 0 &&
                      now_length != length;
    if (grew) length = now_length;
    const bool moving = now_moved != moved;
    moved = now_moved;
    return grew || moving;
  };
  uint64_t last_data = clock.Milliseconds();
  auto slot = std::make_shared<std::optional<ShellOutcome>>();
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker = clock.StartWorker(
      [&inner, op, slot] { slot->emplace(inner.ShellFileOperation(op)); },
      &error);
  if (!worker) return inner.ShellFileOperation(op);
  moved = processes.TransferredBytes();
  if (watch_length) files.FileLength(op.to, &length);
  for (;;) {
    // Nothing is charged until the copy has stood still for kCopyQuietMs;
    // from then on, each moment it stands still.
    const uint64_t began = clock.Milliseconds();
    const uint64_t charged_from = std::max(began, last_data + kCopyQuietMs);
    const uint64_t until = charged_from + remaining_ms();
    const uint32_t slice = static_cast<uint32_t>(
        std::min<uint64_t>(kSliceMs, until > began ? until - began : 0));
    if (worker->WaitDone(slice)) break;
    const uint64_t now = clock.Milliseconds();
    if (arrived()) {
      last_data = now;
      continue;
    }
    if (now > charged_from && Spend(now - charged_from) == 0) {
      GiveUp();
      return timed_out;
    }
    if (remaining_ms() == 0) {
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

bool OnShareAtOnce(Platform& platform,
                   const std::function<void(Platform& share)>& step) {
  if (auto* files =
          dynamic_cast<BoundedShare::GuardedFiles*>(&platform.files())) {
    return files->share().AtOnce(step);
  }
  step(platform);
  return true;
}

}  // namespace zelmora
