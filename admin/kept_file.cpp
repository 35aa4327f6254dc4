#include "admin/kept_file.h"

#include "common/whole_file.h"

namespace zelmora::admin {

uint32_t KeepFile(Platform& platform, const std::string& path, size_t max_bytes,
                  KeptFile* kept) {
  *kept = KeptFile();
  kept->path = path;
  uint32_t attributes = 0;
  const uint32_t looked = platform.files().GetAttributes(path, &attributes);
  if (looked == kErrorFileNotFound || looked == kErrorPathNotFound) return 0;
  if (looked != 0) return looked;
  if (attributes & kAttrDirectory) return kErrorNotAFile;
  if (const uint32_t error =
          ReadWholeFile(platform, path, max_bytes, &kept->bytes)) {
    return error;
  }
  kept->existed = true;
  kept->attributes = attributes;
  return 0;
}

uint32_t PutBackFile(Platform& platform, const KeptFile& kept,
                     const std::string& working_suffix) {
  if (!kept.existed) {
    const uint32_t error = platform.files().DeleteFile(kept.path);
    return error == kErrorFileNotFound ? 0 : error;
  }
  if (const uint32_t error = ReplaceWholeFile(platform, kept.path, kept.bytes,
                                              working_suffix, true)) {
    return error;
  }
  return platform.files().SetAttributes(
      kept.path, kept.attributes ? kept.attributes : kAttrNormal);
}

}  // namespace zelmora::admin
