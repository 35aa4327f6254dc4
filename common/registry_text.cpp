#include "common/registry_text.h"

namespace zelmora {

std::string ReadRegText(Platform& platform, RegKey root,
                        const std::string& subkey, const std::string& name) {
  RegKey key = 0;
  if (platform.registry().RegOpenKey(root, subkey, &key) != 0) return "";
  std::string data;
  uint32_t size = 0;
  if (platform.registry().RegQueryValue(key, name, nullptr, &size) == 0 &&
      size > 0) {
    data.assign(size, ' ');
    if (platform.registry().RegQueryValue(key, name, &data, &size) == 0) {
      data.resize(size < data.size() ? size : data.size());
      // A value stored without its NUL keeps its last real character.
      if (!data.empty() && data.back() == '\0') data.pop_back();
    } else {
      data.clear();
    }
  }
  platform.registry().RegCloseKey(key);
  return platform.locale().FromAnsi(data);
}

}  // namespace zelmora
