// Paths made of a folder and a name, with the separator of the system the
// program runs on: "\" for the Windows programs, "/" for the native tool.
#pragma once

#include <string>

namespace zelmora {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// `folder` + `name`; a folder that already ends with a separator of
// either kind gets no second one.
inline std::string PathInFolder(const std::string& folder,
                                const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
    return folder + name;
  }
  return folder + kPathSeparator + name;
}

}  // namespace zelmora
