#include "admin/folder_files.h"

#include "common/failure.h"

namespace zelmora::admin {

std::string WithError(const std::string& text, uint32_t error) {
  return text + " (error " + std::to_string(error) + ")";
}

bool Exists(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  const uint32_t error = platform.GetAttributes(path, &attributes);
  if (error == 0) return true;
  if (error == kErrorFileNotFound || error == kErrorPathNotFound) return false;
  throw Failure(error, WithError("cannot look at " + path, error));
}

FileStamp StampOf(Platform& platform, const std::string& path) {
  FileStamp stamp;
  if (const uint32_t error = platform.GetFileStamp(path, &stamp)) {
    throw Failure(
        error, WithError("cannot read the length and time of " + path, error));
  }
  return stamp;
}

void RemoveIfThere(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  if (platform.GetAttributes(path, &attributes) != 0 ||
      platform.DeleteFile(path) == 0) {
    return;
  }
  platform.SetAttributes(path, kAttrNormal);
  platform.DeleteFile(path);
}

void RemoveLeftover(Platform& platform, const std::string& path) {
  if (!Exists(platform, path)) return;
  platform.SetAttributes(path, kAttrNormal);
  if (const uint32_t error = platform.DeleteFile(path)) {
    throw Failure(error,
                  WithError("a working file of an earlier publish cannot be "
                            "removed (is another publish running?)",
                            error));
  }
}

}  // namespace zelmora::admin
