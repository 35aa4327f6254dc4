#include "common/folders.h"

namespace zelmora {

std::string GetSysDir(Platform& platform) { return platform.SystemDirectory(); }

std::string GetTmpDir(Platform& platform) { return platform.TempDirectory(); }

std::string AppFolder(Platform& platform) {
  const std::string module = platform.ModulePath();
  const size_t slash = module.find_last_of('\\');
  return slash == std::string::npos ? std::string("\\")
                                    : module.substr(0, slash + 1);
}

bool FileFound(Platform& platform, const std::string& folder,
               const std::string& name) {
  constexpr uint32_t kNotMatched = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const FileEntry& entry : platform.FindFiles(folder + "\\" + name)) {
    if ((entry.attributes & kNotMatched) == 0) return true;
  }
  return false;
}

}  // namespace zelmora
