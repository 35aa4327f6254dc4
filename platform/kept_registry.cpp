#include "platform/kept_registry.h"

#include "common/text.h"
#include "platform/errors.h"

namespace zelmora {
namespace {

bool IsRoot(RegKey key) {
  return key >= kHkeyClassesRoot && key <= kHkeyDynData;
}

// Key paths ignore the case of their letters and empty pieces, as the
// registry does.
std::string Joined(const std::string& parent, const std::string& subkey) {
  std::string path = parent;
  size_t at = 0;
  while (at <= subkey.size()) {
    size_t end = subkey.find('\\', at);
    if (end == std::string::npos) end = subkey.size();
    if (end > at) path += "\\" + AsciiUpper(subkey.substr(at, end - at));
    at = end + 1;
  }
  return path;
}

std::string ValueKey(const std::string& path, const std::string& name) {
  return path + '\n' + AsciiUpper(name);
}

}  // namespace

KeptRegistry::~KeptRegistry() {
  for (const auto& [key, open] : open_) {
    if (open.machine != 0) machine_.RegCloseKey(open.machine);
  }
}

std::string KeptRegistry::PathOf(RegKey key) const {
  if (IsRoot(key)) return "#" + std::to_string(key);
  const auto open = open_.find(key);
  return open == open_.end() ? "" : open->second.path;
}

RegKey KeptRegistry::MachineKey(RegKey key) const {
  if (IsRoot(key)) return key;
  const auto open = open_.find(key);
  return open == open_.end() ? 0 : open->second.machine;
}

long KeptRegistry::Open(RegKey parent, const std::string& subkey, bool create,
                        RegKey* key) {
  const std::string parent_path = PathOf(parent);
  if (parent_path.empty()) return kErrorInvalidHandle;
  const std::string path = Joined(parent_path, subkey);
  RegKey machine = 0;
  long status = kErrorFileNotFound;
  const RegKey machine_parent = MachineKey(parent);
  if (!removed_.count(path) && machine_parent != 0) {
    status = machine_.RegOpenKey(machine_parent, subkey, &machine);
  }
  if (status != 0) {
    machine = 0;
    // Refused for another reason than absence: so would the change be.
    if (status != kErrorFileNotFound) return status;
    if (!created_.count(path)) {
      if (!create) return status;
      created_.insert(path);
      removed_.erase(path);
    }
  }
  *key = next_++;
  open_[*key] = {path, machine};
  return 0;
}

long KeptRegistry::RegOpenKey(RegKey root, const std::string& subkey,
                              RegKey* key) {
  return Open(root, subkey, false, key);
}

long KeptRegistry::RegCreateKey(RegKey root, const std::string& subkey,
                                RegKey* key) {
  return Open(root, subkey, true, key);
}

long KeptRegistry::RegQueryValue(RegKey key, const std::string& name,
                                 std::string* data, uint32_t* size) {
  const std::string path = PathOf(key);
  if (path.empty()) return kErrorInvalidHandle;
  const auto kept = values_.find(ValueKey(path, name));
  if (kept == values_.end()) {
    const RegKey machine = MachineKey(key);
    if (machine == 0) return kErrorFileNotFound;
    return machine_.RegQueryValue(machine, name, data, size);
  }
  if (!kept->second) return kErrorFileNotFound;
  const std::string& stored = kept->second->data;
  const uint32_t needed = static_cast<uint32_t>(stored.size());
  if (data == nullptr) {
    *size = needed;
    return 0;
  }
  if (*size < needed) {
    *size = needed;
    return kErrorMoreData;
  }
  data->replace(0, stored.size(), stored);
  *size = needed;
  return 0;
}

long KeptRegistry::RegSetValue(RegKey key, const std::string& name,
                               uint32_t type, const std::string& data) {
  const std::string path = PathOf(key);
  if (path.empty()) return kErrorInvalidHandle;
  values_[ValueKey(path, name)] = Value{type, data};
  return 0;
}

long KeptRegistry::RegDeleteValue(RegKey key, const std::string& name) {
  const std::string path = PathOf(key);
  if (path.empty()) return kErrorInvalidHandle;
  const std::string value = ValueKey(path, name);
  asked_to_remove_.insert(value);
  uint32_t size = 0;
  const auto kept = values_.find(value);
  const bool there = kept != values_.end()
                         ? kept->second.has_value()
                         : RegQueryValue(key, name, nullptr, &size) == 0;
  if (!there) return kErrorFileNotFound;
  values_[value] = std::nullopt;
  return 0;
}

long KeptRegistry::RegDeleteKey(RegKey key, const std::string& subkey) {
  RegKey opened = 0;
  if (const long status = Open(key, subkey, false, &opened)) return status;
  const std::string path = open_[opened].path;
  RegCloseKey(opened);
  removed_.insert(path);
  created_.erase(path);
  return 0;
}

long KeptRegistry::RegCloseKey(RegKey key) {
  if (IsRoot(key)) return machine_.RegCloseKey(key);
  const auto open = open_.find(key);
  if (open == open_.end()) return kErrorInvalidHandle;
  if (open->second.machine != 0) machine_.RegCloseKey(open->second.machine);
  open_.erase(open);
  return 0;
}

bool KeptRegistry::AskedToRemove(RegKey root, const std::string& subkey,
                                 const std::string& name) const {
  return asked_to_remove_.count(ValueKey(Joined(PathOf(root), subkey), name)) !=
         0;
}

}  // namespace zelmora
