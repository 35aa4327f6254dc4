#include "platform/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "common/variant_text.h"

namespace zelmora {
namespace {

const std::map<RegKey, std::string>& RootNames() {
  static const std::map<RegKey, std::string> names = {
      {kHkeyClassesRoot, "HKEY_CLASSES_ROOT"},
      {kHkeyCurrentUser, "HKEY_CURRENT_USER"},
      {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE"},
      {kHkeyUsers, "HKEY_USERS"},
      {kHkeyPerformanceData, "HKEY_PERFORMANCE_DATA"},
      {kHkeyCurrentConfig, "HKEY_CURRENT_CONFIG"},
      {kHkeyDynData, "HKEY_DYN_DATA"}};
  return names;
}

std::string TrimBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

class FakeFile : public File {
 public:
  FakeFile(FakePlatform& platform, std::string path, bool writable)
      : platform_(platform), path_(std::move(path)), writable_(writable) {}
  ~FakeFile() override {
    if (platform_.on_close) platform_.on_close(path_);
  }

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = 0;
    if (platform_.fault) {
      if (uint32_t error = platform_.fault(FakeOperation::kRead, path_))
        return error;
    }
    FakePlatform::FileData* data = platform_.FindFile(path_);
    if (!data) return kErrorInvalidHandle;
    if (offset >= data->bytes.size()) return 0;
    const size_t n = std::min<uint64_t>(
        size, data->bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, data->bytes.data() + offset, n);
    if (platform_.on_read) {
      platform_.on_read(path_, offset, static_cast<char*>(buffer), n);
    }
    *got = n;
    platform_.bytes_read += n;
    platform_.transferred_bytes += n;
    return 0;
  }

  uint32_t WriteAt(uint64_t offset, const void* bytes, size_t size) override {
    if (!writable_) return kErrorAccessDenied;
    if (platform_.fault) {
      if (uint32_t error = platform_.fault(FakeOperation::kWrite, path_))
        return error;
    }
    FakePlatform::FileData* data = platform_.FindFile(path_);
    if (!data) return kErrorInvalidHandle;
    if (data->bytes.size() < offset + size) data->bytes.resize(offset + size);
    std::memcpy(&data->bytes[offset], bytes, size);
    platform_.Touch(path_);
    platform_.transferred_bytes += size;
    return 0;
  }

  uint32_t Size(uint64_t* size) override {
    FakePlatform::FileData* data = platform_.FindFile(path_);
    if (!data) return kErrorInvalidHandle;
    *size = data->bytes.size();
    return 0;
  }

  uint32_t Flush() override {
    if (!writable_) return kErrorAccessDenied;
    if (platform_.fault) {
      if (uint32_t error = platform_.fault(FakeOperation::kFlush, path_))
        return error;
    }
    if (!platform_.FindFile(path_)) return kErrorInvalidHandle;
    return 0;
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  bool writable_;
};

class FakeLock : public Lock {
 public:
  FakeLock(FakePlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {}
  ~FakeLock() override { platform_.held_locks.erase(name_); }

 private:
  FakePlatform& platform_;
  std::string name_;
};

class FakeWorker : public Worker {
 public:
  // `takes_ms`: how much longer by the clock work that answers slowly
  // takes.
  FakeWorker(FakePlatform& platform, bool done, bool hung = false,
             uint64_t takes_ms = 0)
      : platform_(platform), done_(done), hung_(hung), takes_ms_(takes_ms) {}
  bool WaitDone(uint32_t milliseconds) override {
    platform_.worker_waits.push_back(milliseconds);
    if (hung_ && platform_.hung_work_ends) return true;
    if (hung_) {
      platform_.clock_ms += milliseconds;
      platform_.CopyArrives();
      return false;
    }
    if (takes_ms_ > 0) {
      const uint64_t waited = std::min<uint64_t>(milliseconds, takes_ms_);
      platform_.clock_ms += waited;
      takes_ms_ -= waited;
      platform_.CopyArrives();
      return takes_ms_ == 0;
    }
    return done_;
  }

 private:
  FakePlatform& platform_;
  bool done_;
  bool hung_;
  uint64_t takes_ms_;
};

class FakeProcess : public Process {
 public:
  bool WaitEnded(uint32_t) override { return true; }
  void Terminate() override {}
};

}  // namespace

FakePlatform::FakePlatform()
    : Platform(*this, *this, *this, *this, *this, *this, *this, *this, *this) {
  AddDirectory("C:\\");
  AddDirectory(system_directory);
  AddDirectory(temp_directory);
  AddDirectory("C:\\Zelmora");
}

std::string FakePlatform::NormalPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  if (out.size() > 3) out = TrimBackslashes(out);
  return AsciiUpper(out);
}

std::string FakePlatform::Parent(const std::string& normal_path) {
  const size_t slash = normal_path.find_last_of('\\');
  if (slash == std::string::npos) return "";
  std::string parent = normal_path.substr(0, slash);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  return parent;
}

const char* FakeOperationName(FakeOperation operation) {
  switch (operation) {
    case FakeOperation::kOpen:
      return "open";
    case FakeOperation::kOpenUncached:
      return "open-uncached";
    case FakeOperation::kRead:
      return "read";
    case FakeOperation::kWrite:
      return "write";
    case FakeOperation::kFlush:
      return "flush";
    case FakeOperation::kDelete:
      return "delete";
    case FakeOperation::kMove:
      return "move";
    case FakeOperation::kLink:
      return "link";
    case FakeOperation::kGetAttributes:
      return "getattr";
    case FakeOperation::kSetAttributes:
      return "setattr";
    case FakeOperation::kLength:
      return "length";
    case FakeOperation::kStamp:
      return "stamp";
    case FakeOperation::kFind:
      return "find";
    case FakeOperation::kLock:
      return "lock";
  }
  return "";
}

uint32_t FakePlatform::Fault(FakeOperation operation, const std::string& path) {
  return fault ? fault(operation, path) : 0;
}

void FakePlatform::PutFile(const std::string& path, const std::string& bytes,
                           uint32_t attributes) {
  FileData& data = files_[NormalPath(path)];
  data.bytes = bytes;
  data.attributes = attributes;
  data.last_write = ++write_clock_;
}

void FakePlatform::Touch(const std::string& path) {
  if (FileData* data = FindFile(path)) data->last_write = ++write_clock_;
}

bool FakePlatform::HasFile(const std::string& path) const {
  return files_.count(NormalPath(path)) != 0;
}

FakePlatform::FileData* FakePlatform::FindFile(const std::string& path) {
  auto it = files_.find(NormalPath(path));
  return it == files_.end() ? nullptr : &it->second;
}

std::string FakePlatform::FileBytes(const std::string& path) const {
  auto it = files_.find(NormalPath(path));
  return it == files_.end() ? std::string() : it->second.bytes;
}

void FakePlatform::AddDirectory(const std::string& path) {
  directories_.insert(NormalPath(path));
}

// --- registry ---

std::string FakePlatform::KeyPathOf(RegKey root,
                                    const std::string& subkey) const {
  std::string base;
  auto named = RootNames().find(root);
  if (named != RootNames().end()) {
    base = named->second;
  } else {
    auto open = open_keys_.find(root);
    if (open == open_keys_.end()) return "";
    base = open->second;
  }
  const std::string sub = TrimBackslashes(subkey);
  return AsciiUpper(sub.empty() ? base : base + "\\" + sub);
}

void FakePlatform::PutRegKey(const std::string& key_path) {
  std::string path = AsciiUpper(TrimBackslashes(key_path));
  while (!path.empty()) {
    keys_[path];
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) break;
    path.resize(slash);
  }
}

void FakePlatform::PutRegValue(const std::string& key_path,
                               const std::string& name, const std::string& data,
                               uint32_t type) {
  PutRegKey(key_path);
  keys_[AsciiUpper(TrimBackslashes(key_path))].values[AsciiUpper(name)] =
      RegValue{name, type, data};
}

bool FakePlatform::HasRegKey(const std::string& key_path) const {
  return keys_.count(AsciiUpper(TrimBackslashes(key_path))) != 0;
}

bool FakePlatform::HasRegValue(const std::string& key_path,
                               const std::string& name) const {
  auto key = keys_.find(AsciiUpper(TrimBackslashes(key_path)));
  return key != keys_.end() && key->second.values.count(AsciiUpper(name));
}

std::string FakePlatform::RegData(const std::string& key_path,
                                  const std::string& name) const {
  auto key = keys_.find(AsciiUpper(TrimBackslashes(key_path)));
  if (key == keys_.end()) return "";
  auto value = key->second.values.find(AsciiUpper(name));
  return value == key->second.values.end() ? "" : value->second.data;
}

long FakePlatform::RegOpenKey(RegKey root, const std::string& subkey,
                              RegKey* key) {
  const std::string path = KeyPathOf(root, subkey);
  const bool is_root =
      RootNames().count(root) && TrimBackslashes(subkey).empty();
  if (path.empty()) return kErrorInvalidHandle;
  if (!is_root && !keys_.count(path)) return kErrorFileNotFound;
  *key = next_key_++;
  open_keys_[*key] = path;
  return 0;
}

long FakePlatform::RegCreateKey(RegKey root, const std::string& subkey,
                                RegKey* key) {
  const std::string path = KeyPathOf(root, subkey);
  if (path.empty()) return kErrorInvalidHandle;
  PutRegKey(path);
  *key = next_key_++;
  open_keys_[*key] = path;
  return 0;
}

long FakePlatform::RegQueryValue(RegKey key, const std::string& name,
                                 std::string* data, uint32_t* size) {
  const std::string path = KeyPathOf(key, "");
  if (path.empty()) return kErrorInvalidHandle;
  auto k = keys_.find(path);
  if (k == keys_.end()) return kErrorFileNotFound;
  auto v = k->second.values.find(AsciiUpper(name));
  if (v == k->second.values.end()) return kErrorFileNotFound;
  const std::string& stored = v->second.data;
  if (data == nullptr) {
    *size = static_cast<uint32_t>(stored.size());
    return 0;
  }
  if (*size < stored.size()) {
    *size = static_cast<uint32_t>(stored.size());
    return kErrorMoreData;
  }
  data->replace(0, stored.size(), stored);
  *size = static_cast<uint32_t>(stored.size());
  return 0;
}

long FakePlatform::RegSetValue(RegKey key, const std::string& name,
                               uint32_t type, const std::string& data) {
  const std::string path = KeyPathOf(key, "");
  if (path.empty()) return kErrorInvalidHandle;
  PutRegValue(path, name, data, type);
  return 0;
}

long FakePlatform::RegDeleteValue(RegKey key, const std::string& name) {
  const std::string path = KeyPathOf(key, "");
  auto k = keys_.find(path);
  if (path.empty() || k == keys_.end()) return kErrorInvalidHandle;
  return k->second.values.erase(AsciiUpper(name)) ? 0L
                                                  : long{kErrorFileNotFound};
}

long FakePlatform::RegDeleteKey(RegKey key, const std::string& subkey) {
  const std::string path = KeyPathOf(key, subkey);
  if (path.empty()) return kErrorInvalidHandle;
  if (!keys_.count(path)) return kErrorFileNotFound;
  const std::string prefix = path + "\\";
  for (const auto& entry : keys_) {
    if (entry.first.compare(0, prefix.size(), prefix) == 0) {
      return kErrorAccessDenied;  // the platform refuses keys with children
    }
  }
  keys_.erase(path);
  return 0;
}

long FakePlatform::RegCloseKey(RegKey key) {
  return open_keys_.erase(key) ? 0L : long{kErrorInvalidHandle};
}

// --- files ---

std::vector<FileEntry> FakePlatform::FindFiles(const std::string& pattern) {
  if (Fault(FakeOperation::kFind, pattern)) return {};
  const std::string path = NormalPath(pattern);
  const size_t slash = pattern.find_last_of("\\/");
  const std::string name =
      slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name == "*") {
    // A folder's entries, as the system lists them (names upper-cased here,
    // since paths are kept so).
    const std::string folder = NormalPath(pattern.substr(0, slash));
    std::vector<FileEntry> entries;
    for (const auto& [path, data] : files_) {
      if (Parent(path) == folder) {
        entries.push_back(
            {path.substr(path.find_last_of('\\') + 1), data.attributes});
      }
    }
    for (const std::string& path : directories_) {
      if (path != folder && Parent(path) == folder) {
        entries.push_back(
            {path.substr(path.find_last_of('\\') + 1), kAttrDirectory});
      }
    }
    return entries;
  }
  if (auto it = files_.find(path); it != files_.end()) {
    return {FileEntry{name, it->second.attributes}};
  }
  if (directories_.count(path) && !name.empty()) {
    return {FileEntry{name, kAttrDirectory}};
  }
  return {};
}

uint32_t FakePlatform::GetAttributes(const std::string& path,
                                     uint32_t* attributes) {
  if (uint32_t error = Fault(FakeOperation::kGetAttributes, path)) return error;
  if (FileData* data = FindFile(path)) {
    *attributes = data->attributes;
    return 0;
  }
  if (directories_.count(NormalPath(path))) {
    *attributes = kAttrDirectory;
    return 0;
  }
  return kErrorFileNotFound;
}

uint32_t FakePlatform::SetAttributes(const std::string& path,
                                     uint32_t attributes) {
  if (uint32_t error = Fault(FakeOperation::kSetAttributes, path)) return error;
  FileData* data = FindFile(path);
  if (!data) return kErrorFileNotFound;
  data->attributes = attributes == kAttrNormal ? 0 : attributes;
  return 0;
}

uint32_t FakePlatform::GetFileStamp(const std::string& path, FileStamp* stamp) {
  CopyArrives();
  if (uint32_t error = Fault(FakeOperation::kStamp, path)) return error;
  FileData* data = FindFile(path);
  if (!data) return kErrorFileNotFound;
  stamp->length = data->bytes.size();
  stamp->last_write = data->last_write;
  return 0;
}

uint32_t FakePlatform::FileLength(const std::string& path, uint64_t* length) {
  CopyArrives();
  if (uint32_t error = Fault(FakeOperation::kLength, path)) return error;
  FileData* data = FindFile(path);
  if (!data) return kErrorFileNotFound;
  *length = data->bytes.size();
  return 0;
}

std::unique_ptr<File> FakePlatform::OpenFile(const std::string& path,
                                             FileAccess access, FileShare share,
                                             FileCreation creation,
                                             uint32_t* error) {
  CopyArrives();
  *error = Fault(FakeOperation::kOpen, path);
  if (*error) return nullptr;
  const std::string normal = NormalPath(path);
  if (!directories_.count(Parent(normal))) {
    *error = kErrorPathNotFound;
    return nullptr;
  }
  if (directories_.count(normal)) {
    *error = kErrorAccessDenied;
    return nullptr;
  }
  FileData* data = FindFile(path);
  const bool writable = access == FileAccess::kReadWrite;
  if (data && (data->held_exclusively ||
               (data->held_for_writing && share != FileShare::kReadWrite) ||
               (data->held_denying_writers && writable))) {
    *error = kErrorSharingViolation;
    return nullptr;
  }
  if (creation == FileCreation::kCreateNew && data) {
    *error = kErrorFileExists;
    return nullptr;
  }
  if (creation != FileCreation::kOpenExisting) {
    if (data &&
        (data->attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem))) {
      *error = kErrorAccessDenied;
      return nullptr;
    }
    files_[normal] = FileData{};
    files_[normal].last_write = ++write_clock_;
  } else if (!data) {
    *error = kErrorFileNotFound;
    return nullptr;
  } else if (writable && (data->attributes & kAttrReadOnly)) {
    *error = kErrorAccessDenied;
    return nullptr;
  }
  return std::make_unique<FakeFile>(*this, path, writable);
}

std::unique_ptr<File> FakePlatform::OpenUncached(const std::string& path,
                                                 FileShare share,
                                                 uint32_t* error) {
  *error = Fault(FakeOperation::kOpenUncached, path);
  if (*error) return nullptr;
  return OpenFile(path, FileAccess::kRead, share, FileCreation::kOpenExisting,
                  error);
}

uint32_t FakePlatform::GetFileKind(const std::string& path, FileKind* kind) {
  for (const auto& [special, special_kind] : kinds) {
    if (NormalPath(special) == NormalPath(path)) {
      *kind = special_kind;
      return 0;
    }
  }
  if (directories_.count(NormalPath(path))) {
    *kind = FileKind::kFolder;
    return 0;
  }
  if (!FindFile(path)) return kErrorFileNotFound;
  *kind = FileKind::kFile;
  return 0;
}

uint32_t FakePlatform::DeleteFile(const std::string& path) {
  if (uint32_t error = Fault(FakeOperation::kDelete, path)) return error;
  FileData* data = FindFile(path);
  if (!data) return kErrorFileNotFound;
  if (data->held_exclusively) return kErrorSharingViolation;
  if (data->attributes & kAttrReadOnly) return kErrorAccessDenied;
  files_.erase(NormalPath(path));
  return 0;
}

uint32_t FakePlatform::MoveFile(const std::string& from, const std::string& to,
                                bool replace) {
  if (uint32_t error = Fault(FakeOperation::kMove, from)) return error;
  FileData* source = FindFile(from);
  if (!source) return kErrorFileNotFound;
  if (!directories_.count(Parent(NormalPath(to)))) return kErrorPathNotFound;
  if (FileData* target = FindFile(to)) {
    if (!replace) return kErrorAlreadyExists;
    if (target->held_exclusively) return kErrorSharingViolation;
    if (target->attributes & kAttrReadOnly) return kErrorAccessDenied;
  }
  FileData moved = *source;
  files_.erase(NormalPath(from));
  files_[NormalPath(to)] = moved;
  return 0;
}

std::unique_ptr<Lock> FakePlatform::TryLock(const std::string& name,
                                            uint32_t* error) {
  *error = Fault(FakeOperation::kLock, name);
  if (*error) return nullptr;
  if (!held_locks.insert(name).second) {
    *error = kErrorLockViolation;
    return nullptr;
  }
  return std::make_unique<FakeLock>(*this, name);
}

std::unique_ptr<Worker> FakePlatform::StartWorker(std::function<void()> work,
                                                  uint32_t* error) {
  *error = worker_error;
  if (*error) return nullptr;
  if (workers_hang) return std::make_unique<FakeWorker>(*this, false);
  const bool outer_hang = hang_this_work;
  const uint64_t outer_takes_ms = this_work_takes_ms;
  hang_this_work = false;
  this_work_takes_ms = 0;
  work();
  const bool hung = hang_this_work;
  const uint64_t takes_ms = this_work_takes_ms;
  hang_this_work = outer_hang;
  this_work_takes_ms = outer_takes_ms;
  return std::make_unique<FakeWorker>(*this, !hung, hung, takes_ms);
}

uint32_t FakePlatform::CreateHardLink(const std::string& existing,
                                      const std::string& link) {
  if (uint32_t error = Fault(FakeOperation::kLink, existing)) return error;
  if (!hard_links) return kErrorNotSupported;
  FileData* source = FindFile(existing);
  if (!source) return kErrorFileNotFound;
  if (!directories_.count(Parent(NormalPath(link)))) return kErrorPathNotFound;
  if (FindFile(link) || directories_.count(NormalPath(link))) {
    return kErrorAlreadyExists;
  }
  FileData linked = *source;
  files_[NormalPath(link)] = linked;
  return 0;
}

// --- shell and profiles ---

ShellOutcome FakePlatform::ShellFileOperation(const ShellOperation& op) {
  if (shell) return shell(op);
  // The shell's own codes for a missing source and a refused operation.
  constexpr int kShellSourceMissing = 0x402;
  uint32_t error = 0;
  switch (op.function) {
    case 1:  // move
    case 4:  // rename
      if (!HasFile(op.from)) return {kShellSourceMissing, false};
      error = MoveFile(op.from, op.to, false);
      break;
    case 2: {  // copy
      FileData* source = FindFile(op.from);
      if (!source) return {kShellSourceMissing, false};
      if (HasFile(op.to)) {
        // The shell asks before replacing; the scripted answer decides.
        const int answer = MessageBox("Confirm File Replace", "", 0x34);
        if (answer != 6) return {static_cast<int>(kErrorCancelled), true};
      }
      if (!directories_.count(Parent(NormalPath(op.to)))) {
        return {static_cast<int>(kErrorPathNotFound), false};
      }
      // A copy keeps the source's last-write time, as the shell's does.
      FileData copy = *source;
      copy.held_exclusively = false;
      copy.held_for_writing = false;
      copy.held_denying_writers = false;
      if (copy_pace.ms > 0) {
        copy_under_way_ =
            CopyUnderWay{NormalPath(op.to), copy.bytes, clock_ms, 0};
        copy.bytes.assign(copy_pace.sets_length_first ? copy.bytes.size() : 0,
                          '\0');
        if (copy_pace.stalls_at < copy_under_way_->bytes.size()) {
          hang_this_work = true;
        } else {
          this_work_takes_ms = copy_pace.ms;
        }
      }
      files_[NormalPath(op.to)] = copy;
      break;
    }
    case 3:  // delete
      if (!HasFile(op.from)) return {kShellSourceMissing, false};
      error = DeleteFile(op.from);
      break;
    default:
      return {static_cast<int>(kErrorInvalidParameter), false};
  }
  return {static_cast<int>(error), false};
}

uint32_t FakePlatform::GetProfileString(
    const std::string& file, const std::string& section, const std::string& key,
    const std::string& fallback, uint32_t buffer_size, std::string* text) {
  std::string found = fallback;
  auto f = profiles_.find(NormalPath(file));
  if (f != profiles_.end()) {
    auto s = f->second.find(AsciiUpper(section));
    if (s != f->second.end()) {
      auto k = s->second.find(AsciiUpper(key));
      if (k != s->second.end()) found = k->second;
    }
  }
  if (buffer_size == 0) {
    text->clear();
    return 0;
  }
  if (found.size() > buffer_size - 1) found.resize(buffer_size - 1);
  *text = found;
  return static_cast<uint32_t>(found.size());
}

bool FakePlatform::WriteProfileString(const std::string& file,
                                      const std::string& section,
                                      const std::string& key,
                                      const std::string& text) {
  profiles_[NormalPath(file)][AsciiUpper(section)][AsciiUpper(key)] = text;
  return true;
}

// --- user interface and processes ---

std::string FakePlatform::FromAnsi(const std::string& ansi) {
  return Cp1256ToUtf8(ansi);
}

std::string FakePlatform::ToAnsi(const std::string& text) {
  return Utf8ToCp1256(text);
}

int FakePlatform::MessageBox(const std::string& text, const std::string& title,
                             uint32_t flags) {
  messages.push_back({text, title, flags});
  if (answers.empty()) return 1;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

std::unique_ptr<Process> FakePlatform::StartProcess(
    const std::string& command_line, WindowMode mode, ProcessOutput output,
    uint32_t* error) {
  *error = start_error;
  if (start_error) return nullptr;
  starts.push_back({command_line, mode, output});
  if (on_start) on_start(command_line);
  return std::make_unique<FakeProcess>();
}

uint64_t FakePlatform::TransferredBytes() {
  CopyArrives();
  return transferred_bytes;
}

void FakePlatform::CopyArrives() {
  if (!copy_under_way_) return;
  CopyUnderWay& copy = *copy_under_way_;
  const uint64_t size = copy.bytes.size();
  const uint64_t elapsed =
      std::min<uint64_t>(clock_ms - copy.began_ms, copy_pace.ms);
  const uint64_t due = std::min(size * elapsed / copy_pace.ms,
                                std::min(size, copy_pace.stalls_at));
  FileData* data = FindFile(copy.to);
  if (!data) {
    copy_under_way_.reset();
    return;
  }
  if (due > copy.arrived) {
    if (data->bytes.size() < due) data->bytes.resize(due);
    std::copy(copy.bytes.begin() + static_cast<std::ptrdiff_t>(copy.arrived),
              copy.bytes.begin() + static_cast<std::ptrdiff_t>(due),
              data->bytes.begin() + static_cast<std::ptrdiff_t>(copy.arrived));
    transferred_bytes += due - copy.arrived;
    copy.arrived = due;
  }
  if (copy.arrived == size) copy_under_way_.reset();
}

std::string FakePlatform::NumberText(double number) {
  return DefaultNumberText(number);
}

std::string FakePlatform::DateText(double ole_date) {
  return DefaultDateText(ole_date);
}

void FakePlatform::ExitProcess(int code) { throw FakeExit{code}; }

void FakePlatform::Sleep(uint32_t milliseconds) {
  slept_ms += milliseconds;
  clock_ms += milliseconds;
  if (on_sleep) on_sleep(slept_ms);
}

uint32_t FakePlatform::RandomBytes(void* buffer, size_t size) {
  if (random_error) return random_error;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (size_t i = 0; i < size; ++i) {
    // xorshift32: plenty for tests that only need bytes to differ.
    random_state_ ^= random_state_ << 13;
    random_state_ ^= random_state_ >> 17;
    random_state_ ^= random_state_ << 5;
    bytes[i] = static_cast<unsigned char>(random_state_ >> 24);
  }
  return 0;
}

bool FakePlatform::ReadHiddenLine(const std::string& prompt,
                                  std::string* line) {
  prompts.push_back(prompt);
  return ReadInputLine(line);
}

bool FakePlatform::ReadInputLine(std::string* line) {
  if (input_lines.empty()) return false;
  *line = input_lines.front();
  input_lines.pop_front();
  return true;
}

uint32_t FakePlatform::ReadShortcut(const std::string& path,
                                    Shortcut* shortcut) {
  if (const uint32_t error = Fault(FakeOperation::kOpen, path)) return error;
  const FileData* file = FindFile(path);
  if (!file) return kErrorFileNotFound;
  const std::string& bytes = file->bytes;
  const size_t first = bytes.find('\n');
  const size_t second = bytes.find('\n', first + 1);
  if (bytes.compare(0, first, "shortcut") != 0 || second == std::string::npos) {
    return kErrorInvalidParameter;
  }
  shortcut->target = bytes.substr(first + 1, second - first - 1);
  shortcut->working_folder = bytes.substr(second + 1);
  return 0;
}

uint32_t FakePlatform::WriteShortcut(const std::string& path,
                                     const Shortcut& shortcut) {
  if (const uint32_t error = Fault(FakeOperation::kWrite, path)) return error;
  if (!directories_.count(Parent(NormalPath(path)))) return kErrorPathNotFound;
  PutFile(path,
          "shortcut\n" + shortcut.target + "\n" + shortcut.working_folder);
  return 0;
}

uint32_t FakePlatform::CreateFolder(const std::string& path) {
  if (const uint32_t error = Fault(FakeOperation::kWrite, path)) return error;
  const std::string normal = NormalPath(path);
  if (!directories_.count(Parent(normal))) return kErrorPathNotFound;
  if (directories_.count(normal) || files_.count(normal)) {
    return kErrorAlreadyExists;
  }
  directories_.insert(normal);
  return 0;
}

uint32_t FakePlatform::RemoveFolder(const std::string& path) {
  if (const uint32_t error = Fault(FakeOperation::kDelete, path)) return error;
  const std::string normal = NormalPath(path);
  if (!directories_.count(normal)) {
    return files_.count(normal) ? kErrorInvalidName : kErrorFileNotFound;
  }
  for (const auto& file : files_) {
    if (Parent(file.first) == normal) return kErrorDirNotEmpty;
  }
  for (const std::string& directory : directories_) {
    if (Parent(directory) == normal) return kErrorDirNotEmpty;
  }
  directories_.erase(normal);
  return 0;
}

}  // namespace zelmora
