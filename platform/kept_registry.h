// A registry that reads another and keeps its own changes: values set or
// removed and keys created or removed stay here, and every later read
// through it sees them, as it would see the other's after real changes.
// The other registry is only ever read.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/registry.h"

namespace zelmora {

class KeptRegistry : public Registry {
 public:
  explicit KeptRegistry(Registry& machine) : machine_(machine) {}
  ~KeptRegistry() override;
  KeptRegistry(const KeptRegistry&) = delete;
  KeptRegistry& operator=(const KeptRegistry&) = delete;

  long RegOpenKey(RegKey root, const std::string& subkey, RegKey* key) override;
  long RegCreateKey(RegKey root, const std::string& subkey,
                    RegKey* key) override;
  long RegQueryValue(RegKey key, const std::string& name, std::string* data,
                     uint32_t* size) override;
  long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                   const std::string& data) override;
  long RegDeleteValue(RegKey key, const std::string& name) override;
  long RegDeleteKey(RegKey key, const std::string& subkey) override;
  long RegCloseKey(RegKey key) override;

  // True once value `name` of `root`\`subkey` was asked to go, whether or
  // not it was there.
  bool AskedToRemove(RegKey root, const std::string& subkey,
                     const std::string& name) const;

 private:
  // A key opened here: where it lies, and the other registry's handle of
  // it (0 for a key that exists only here).
  struct OpenKey {
    std::string path;
    RegKey machine = 0;
  };
  // The key `subkey` below `parent`, looked up in the other registry.
  long Open(RegKey parent, const std::string& subkey, bool create, RegKey* key);
  // The path of `key` (a root or a key opened here); "" for neither.
  std::string PathOf(RegKey key) const;
  // The other registry's handle of `key`; 0 when it has none.
  RegKey MachineKey(RegKey key) const;

  Registry& machine_;
  std::map<RegKey, OpenKey> open_;
  RegKey next_ = 0x7000;
  std::set<std::string> created_;  // key paths, upper case
  std::set<std::string> removed_;  // key paths, upper case
  struct Value {
    uint32_t type = 0;
    std::string data;
  };
  // By key path and value name, upper case; nullopt: removed.
  std::map<std::string, std::optional<Value>> values_;
  std::set<std::string> asked_to_remove_;
};

}  // namespace zelmora
