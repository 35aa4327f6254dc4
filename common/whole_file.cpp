#include "common/whole_file.h"

namespace zelmora {

uint32_t ReadWholeFile(Platform& platform, const std::string& path,
                       size_t max_bytes, std::string* bytes) {
  bytes->clear();
  uint32_t error = 0;
  std::unique_ptr<File> file =
      platform.files().OpenFile(path, FileAccess::kRead, FileShare::kReadWrite,
                                FileCreation::kOpenExisting, &error);
  if (!file) return error ? error : kErrorFileNotFound;
  uint64_t size = 0;
  if (uint32_t failed = file->Size(&size)) return failed;
  if (size > max_bytes) return kErrorFileTooLarge;
  // One byte more than the size: a file that grew meanwhile shows.
  std::string buffer(static_cast<size_t>(size) + 1, '\0');
  size_t got = 0;
  if (uint32_t failed = file->ReadAt(0, &buffer[0], buffer.size(), &got)) {
    return failed;
  }
  if (got > max_bytes) return kErrorFileTooLarge;
  buffer.resize(got);
  *bytes = std::move(buffer);
  return 0;
}

std::unique_ptr<File> CreateAnew(Platform& platform, const std::string& path,
                                 uint32_t* error) {
  const auto create = [&] {
    return platform.files().OpenFile(path, FileAccess::kReadWrite,
                                     FileShare::kNone, FileCreation::kCreateNew,
                                     error);
  };
  std::unique_ptr<File> file = create();
  if (!file && (*error == kErrorFileExists || *error == kErrorAlreadyExists)) {
    platform.files().DeleteFile(path);
    file = create();
  }
  if (!file && *error == 0) *error = kErrorAccessDenied;
  return file;
}

uint32_t ReplaceWholeFile(Platform& platform, const std::string& path,
                          const std::string& bytes,
                          const std::string& working_suffix, bool flush,
                          const std::string& permissions_from) {
  const std::string working = path + working_suffix;
  uint32_t error = 0;
  {
    std::unique_ptr<File> file = CreateAnew(platform, working, &error);
    if (!file) return error;
    if (!permissions_from.empty()) {
      error = platform.files().CopyPermissions(permissions_from, *file);
    }
    if (error == 0) error = file->WriteAt(0, bytes.data(), bytes.size());
    if (error == 0 && flush) error = file->Flush();
  }
  if (error == 0) error = platform.files().MoveFile(working, path, true);
  if (error != 0) platform.files().DeleteFile(working);
  return error;
}

}  // namespace zelmora
