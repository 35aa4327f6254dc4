#include "common/file_presence.h"

#include "common/failure.h"

namespace zelmora {

bool Exists(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  const uint32_t error = platform.files().GetAttributes(path, &attributes);
  if (error == 0) return true;
  if (error == kErrorFileNotFound || error == kErrorPathNotFound) return false;
  throw Failure(error, WithError("cannot look at " + path, error));
}

}  // namespace zelmora
