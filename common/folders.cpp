#include "common/folders.h"

namespace zelmora {

std::string GetSysDir(Platform& platform) {
  return platform.system().SystemDirectory();
}

std::string GetTmpDir(Platform& platform) {
  return platform.system().TempDirectory();
}

std::string AppFolder(Platform& platform) {
  const std::string module = platform.processes().ModulePath();
  const size_t slash = module.find_last_of('\\');
  return slash == std::string::npos ? std::string("\\")
                                    : module.substr(0, slash + 1);
}

bool FileFound(Platform& platform, const std::string& folder,
               const std::string& name) {
  constexpr uint32_t kNotMatched = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const FileEntry& entry :
       platform.files().FindFiles(folder + "\\" + name)) {
    if ((entry.attributes & kNotMatched) == 0) return true;
  }
  return false;
}

}  // namespace zelmora
