// The registry through its ANSI entry points, as the program has always
// used it.
#include "platform/win32_internal.h"

namespace zelmora {
namespace win32 {
namespace {

HKEY ToHkey(RegKey key) {
  return reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<int32_t>(key))));
}

class Win32Registry final : public Registry {
 public:
  long RegOpenKey(RegKey root, const std::string& subkey,
                  RegKey* key) override {
    HKEY opened = nullptr;
    const LONG status =
        RegOpenKeyA(ToHkey(root), ToAnsi(subkey).c_str(), &opened);
    *key = static_cast<RegKey>(reinterpret_cast<ULONG_PTR>(opened));
    return status;
  }
  long RegCreateKey(RegKey root, const std::string& subkey,
                    RegKey* key) override {
    HKEY created = nullptr;
    const LONG status =
        RegCreateKeyA(ToHkey(root), ToAnsi(subkey).c_str(), &created);
    *key = static_cast<RegKey>(reinterpret_cast<ULONG_PTR>(created));
    return status;
  }
  long RegQueryValue(RegKey key, const std::string& name, std::string* data,
                     uint32_t* size) override {
    DWORD length = data ? *size : 0;
    const LONG status = RegQueryValueExA(
        ToHkey(key), ToAnsi(name).c_str(), nullptr, nullptr,
        data && !data->empty() ? reinterpret_cast<BYTE*>(&(*data)[0]) : nullptr,
        &length);
    *size = length;
    return status;
  }
  long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                   const std::string& data) override {
    return RegSetValueExA(ToHkey(key), ToAnsi(name).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }
  long RegDeleteValue(RegKey key, const std::string& name) override {
    return RegDeleteValueA(ToHkey(key), ToAnsi(name).c_str());
  }
  long RegDeleteKey(RegKey key, const std::string& subkey) override {
    return RegDeleteKeyA(ToHkey(key), ToAnsi(subkey).c_str());
  }
  long RegCloseKey(RegKey key) override { return ::RegCloseKey(ToHkey(key)); }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Registry> concerns::MakeRegistry() {
  return std::make_unique<win32::Win32Registry>();
}

}  // namespace zelmora
