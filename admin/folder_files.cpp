#include "admin/folder_files.h"

#include "common/failure.h"

namespace zelmora::admin {

namespace {

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFile:
      return "a regular file";
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kLink:
      return "a symbolic link";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kPipe:
      return "a FIFO";
    case FileKind::kOther:
      break;
  }
  return "a special file";
}

}  // namespace

std::string NotAFileProblem(Platform& platform, const std::string& path,
                            const std::string& what) {
  FileKind kind = FileKind::kFile;
  if (platform.files().GetFileKind(path, &kind) != 0 ||
      kind == FileKind::kFile) {
    return "";
  }
  return what + " is " + KindName(kind) + ", not a regular file";
}

void RequireFileOrNothing(Platform& platform, const std::string& path,
                          const std::string& what) {
  const std::string problem = NotAFileProblem(platform, path, what);
  if (!problem.empty()) throw Failure(kErrorNotAFile, problem + "; refused");
}

std::string NotReadableFileProblem(Platform& platform, const std::string& path,
                                   const std::string& what) {
  uint32_t error = 0;
  platform.files().OpenFile(path, FileAccess::kRead, FileShare::kReadWrite,
                            FileCreation::kOpenExisting, &error);
  if (error != kErrorNotAFile) return "";
  return what + " is not a regular file (a device, a FIFO or a folder)";
}

void RequireReadableFile(Platform& platform, const std::string& path,
                         const std::string& what) {
  const std::string problem = NotReadableFileProblem(platform, path, what);
  if (!problem.empty()) throw Failure(kErrorNotAFile, problem + "; refused");
}

FileStamp StampOf(Platform& platform, const std::string& path) {
  FileStamp stamp;
  if (const uint32_t error = platform.files().GetFileStamp(path, &stamp)) {
    throw Failure(
        error, WithError("cannot read the length and time of " + path, error));
  }
  return stamp;
}

void RemoveIfThere(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  if (platform.files().GetAttributes(path, &attributes) != 0 ||
      platform.files().DeleteFile(path) == 0) {
    return;
  }
  platform.files().SetAttributes(path, kAttrNormal);
  platform.files().DeleteFile(path);
}

void RemoveLeftover(Platform& platform, const std::string& path) {
  if (!Exists(platform, path)) return;
  platform.files().SetAttributes(path, kAttrNormal);
  if (const uint32_t error = platform.files().DeleteFile(path)) {
    throw Failure(error, WithError(path + ", a working file of a run that was "
                                          "ended midway, cannot be removed",
                                   error));
  }
}

}  // namespace zelmora::admin
