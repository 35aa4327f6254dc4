#include "registry/reg_strings.h"

#include "common/registry_text.h"
#include "registry/key_path.h"

namespace zelmora {
namespace {

struct Target {
  RegKey root;
  std::string subkey;
};

Target Resolve(const std::string& key_path) {
  KeyPath split = SplitKeyPath(key_path);
  return Target{RootKey(split.root_name), std::move(split.subkey)};
}

// Runs `use` on the opened key and closes it; returns the open's status and
// sets `*status2` to `use`'s result (0 when the open failed).
template <typename Use>
long WithOpenKey(Platform& platform, const Target& target, long* status2,
                 Use&& use) {
  RegKey key = 0;
  const long status1 =
      platform.registry().RegOpenKey(target.root, target.subkey, &key);
  *status2 = 0;
  if (status1 == 0) {
    *status2 = use(key);
    platform.registry().RegCloseKey(key);
  }
  return status1;
}

}  // namespace

std::string GetRegString(Platform& platform, const std::string& key_path,
                         const std::string& name) {
  const Target target = Resolve(key_path);
  return ReadRegText(platform, target.root, target.subkey, name);
}

long SetRegString(Platform& platform, const std::string& key_path,
                  const std::string& name, const std::string& text) {
  const Target target = Resolve(key_path);
  RegKey key = 0;
  const long created =
      platform.registry().RegCreateKey(target.root, target.subkey, &key);
  if (created != 0) return created;
  // The terminating NUL is part of the stored data, as readers expect.
  std::string data = platform.locale().ToAnsi(text);
  data.push_back('\0');
  const long stored = platform.registry().RegSetValue(key, name, kRegSz, data);
  platform.registry().RegCloseKey(key);
  return stored;
}

long DeleteRegValue(Platform& platform, const std::string& key_path,
                    const std::string& name) {
  long deleted = 0;
  const long opened =
      WithOpenKey(platform, Resolve(key_path), &deleted, [&](RegKey key) {
        return platform.registry().RegDeleteValue(key, name);
      });
  return opened + deleted;
}

long DeleteRegKey(Platform& platform, const std::string& key_path) {
  long deleted = 0;
  // An empty subkey name makes the platform remove the opened key itself.
  const long opened = WithOpenKey(
      platform, Resolve(key_path), &deleted,
      [&](RegKey key) { return platform.registry().RegDeleteKey(key, ""); });
  return opened + deleted;
}

long RegValueStatus(Platform& platform, const std::string& key_path,
                    const std::string& name) {
  long queried = 0;
  const long opened =
      WithOpenKey(platform, Resolve(key_path), &queried, [&](RegKey key) {
        uint32_t size = 0;
        return platform.registry().RegQueryValue(key, name, nullptr, &size);
      });
  return opened + queried;
}

}  // namespace zelmora
