// The registry, through the ANSI entry points. Data crosses as the raw
// bytes those produce, because byte counts matter to the callers.
#pragma once

#include <cstdint>
#include <string>

namespace zelmora {

// A registry key: either one of the predefined root handle values or a key
// the platform opened.
using RegKey = uint32_t;
constexpr RegKey kHkeyClassesRoot = 0x80000000u;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;
constexpr RegKey kHkeyUsers = 0x80000003u;
constexpr RegKey kHkeyPerformanceData = 0x80000004u;
constexpr RegKey kHkeyCurrentConfig = 0x80000005u;
constexpr RegKey kHkeyDynData = 0x80000006u;
constexpr uint32_t kRegSz = 1;

class Registry {
 public:
  virtual ~Registry() = default;

  // Results are registry status codes (0 = success). `RegQueryValue` with a
  // null `data` asks only for the size of the value's data; otherwise it
  // fills at most `*size` bytes.
  virtual long RegOpenKey(RegKey root, const std::string& subkey,
                          RegKey* key) = 0;
  virtual long RegCreateKey(RegKey root, const std::string& subkey,
                            RegKey* key) = 0;
  virtual long RegQueryValue(RegKey key, const std::string& name,
                             std::string* data, uint32_t* size) = 0;
  virtual long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                           const std::string& data) = 0;
  virtual long RegDeleteValue(RegKey key, const std::string& name) = 0;
  virtual long RegDeleteKey(RegKey key, const std::string& subkey) = 0;
  virtual long RegCloseKey(RegKey key) = 0;
};

}  // namespace zelmora
