#include "registry/key_path.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"

namespace zelmora {

KeyPath SplitKeyPath(const std::string& key_path) {
  const size_t slash = key_path.find('\\');
  if (slash == std::string::npos) {
    throw Failure(
        kKeyPathInvalid,
        "key path \"" + key_path + "\" has no backslash after its root name");
  }
  return KeyPath{key_path.substr(0, slash), key_path.substr(slash + 1)};
}

RegKey RootKey(const std::string& root_name) {
  static const struct {
    const char* name;
    RegKey key;
  } kRoots[] = {{"HKEY_CLASSES_ROOT", kHkeyClassesRoot},
                {"HKEY_CURRENT_USER", kHkeyCurrentUser},
                {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
                {"HKEY_USERS", kHkeyUsers},
                {"HKEY_PERFORMANCE_DATA", kHkeyPerformanceData},
                {"HKEY_CURRENT_CONFIG", kHkeyCurrentConfig},
                {"HKEY_DYN_DATA", kHkeyDynData}};
  const std::string upper = AsciiUpper(root_name);
  for (const auto& root : kRoots) {
    if (upper == root.name) return root.key;
  }
  return 0;
}

}  // namespace zelmora
