// Files through their ANSI entry points.
#include "platform/win32_internal.h"

namespace zelmora {
namespace win32 {
namespace {

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &read, &at)) {
      const DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF) return error;
    }
    *got = read;
    return 0;
  }

  uint32_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, &at)) {
      return GetLastError();
    }
    return written == size ? 0 : ERROR_WRITE_FAULT;
  }

  uint32_t Size(uint64_t* size) override {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_, &length)) return GetLastError();
    *size = static_cast<uint64_t>(length.QuadPart);
    return 0;
  }

  uint32_t Flush() override {
    return FlushFileBuffers(handle_) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

// A lock held by keeping a file open with no sharing.
class Win32FileLock final : public Lock {
 public:
  explicit Win32FileLock(HANDLE file) : file_(file) {}
  ~Win32FileLock() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

// CreateFileA kept to regular files on a disk: a device, a pipe, a folder
// or (opened with FILE_FLAG_OPEN_REPARSE_POINT) a link is closed again and
// refused.
HANDLE OpenDiskFile(const std::string& ansi_path, DWORD desired, DWORD sharing,
                    DWORD disposition, DWORD flags, uint32_t* error) {
  HANDLE handle = CreateFileA(ansi_path.c_str(), desired, sharing, nullptr,
                              disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular =
      GetFileType(handle) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(handle, &information) &&
      !(information.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (!regular) {
    CloseHandle(handle);
    *error = kErrorNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  *error = 0;
  return handle;
}

DWORD Sharing(FileShare share) {
  return share == FileShare::kNone   ? 0
         : share == FileShare::kRead ? FILE_SHARE_READ
                                     : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

class Win32Files final : public Files {
 public:
  std::vector<FileEntry> FindFiles(const std::string& pattern) override {
    std::vector<FileEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(ToAnsi(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      entries.push_back({FromAnsi(found.cFileName), found.dwFileAttributes});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return entries;
  }
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    const DWORD got = GetFileAttributesA(ToAnsi(path).c_str());
    if (got == INVALID_FILE_ATTRIBUTES) return GetLastError();
    *attributes = got;
    return 0;
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    return SetFileAttributesA(ToAnsi(path).c_str(), attributes)
               ? 0
               : GetLastError();
  }
  uint32_t FileLength(const std::string& path, uint64_t* length) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(ToAnsi(path).c_str(), GetFileExInfoStandard,
                              &data)) {
      return GetLastError();
    }
    *length =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
  }
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(ToAnsi(path).c_str(), GetFileExInfoStandard,
                              &data)) {
      return GetLastError();
    }
    stamp->length =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->last_write =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    return 0;
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override {
    const DWORD desired = access == FileAccess::kRead
                              ? GENERIC_READ
                              : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition =
        creation == FileCreation::kOpenExisting ? OPEN_EXISTING
        : creation == FileCreation::kCreateNew  ? CREATE_NEW
                                                : CREATE_ALWAYS;
    // Written, a link at the name is opened itself, and refused.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL |
        (access == FileAccess::kRead ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = OpenDiskFile(ToAnsi(path), desired, Sharing(share),
                                 disposition, flags, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }
  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override {
    HANDLE handle = OpenDiskFile(ToAnsi(path), GENERIC_READ, Sharing(share),
                                 OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override {
    const std::string ansi = ToAnsi(path);
    const DWORD attributes = GetFileAttributesA(ansi.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      *kind = FileKind::kLink;
      return 0;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *kind = FileKind::kFolder;
      return 0;
    }
    *kind = FileKind::kFile;
    // Devices ("NUL", "COM1") and pipes answer to attributes too.
    HANDLE handle = CreateFileA(
        ansi.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(handle);
      *kind = type == FILE_TYPE_CHAR   ? FileKind::kDevice
              : type == FILE_TYPE_PIPE ? FileKind::kPipe
                                       : FileKind::kFile;
      CloseHandle(handle);
    }
    return 0;
  }
  uint32_t CopyPermissions(const std::string&, File&) override { return 0; }
  uint32_t DeleteFile(const std::string& path) override {
    return DeleteFileA(ToAnsi(path).c_str()) ? 0 : GetLastError();
  }
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override {
    const DWORD flags =
        replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0;
    return MoveFileExA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), flags)
               ? 0
               : GetLastError();
  }
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override {
    return CreateHardLinkA(ToAnsi(link).c_str(), ToAnsi(existing).c_str(),
                           nullptr)
               ? 0
               : GetLastError();
  }
  uint32_t CreateFolder(const std::string& path) override {
    return CreateDirectoryA(ToAnsi(path).c_str(), nullptr) ? 0 : GetLastError();
  }
  uint32_t RemoveFolder(const std::string& path) override {
    return RemoveDirectoryA(ToAnsi(path).c_str()) ? 0 : GetLastError();
  }
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    HANDLE file = OpenDiskFile(
        ToAnsi(path), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, error);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // No sharing keeps other Windows programs out; the lock of the first
    // byte keeps out the tool on the file server too, where Samba (or
    // Wine) maps it to the server's own locks.
    OVERLAPPED first_byte{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &first_byte)) {
      *error = GetLastError();
      CloseHandle(file);
      return nullptr;
    }
    return std::make_unique<Win32FileLock>(file);
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Files> concerns::MakeFiles() {
  return std::make_unique<win32::Win32Files>();
}

}  // namespace zelmora
