// The shell's file operations and profile files, through their ANSI entry
// points.
#include "platform/win32_internal.h"
// windows.h first: the header below depends on it.
#include <shellapi.h>

namespace zelmora {
namespace win32 {
namespace {

class Win32ShellFiles final : public ShellFiles {
 public:
  ShellOutcome ShellFileOperation(const ShellOperation& op) override {
    // Both paths end in two NULs, as the shell requires.
    std::string from = ToAnsi(op.from);
    from.append(2, '\0');
    std::string to = ToAnsi(op.to);
    to.append(2, '\0');
    SHFILEOPSTRUCTA record{};
    record.hwnd = nullptr;
    record.wFunc = op.function;
    record.pFrom = from.c_str();
    record.pTo = op.has_to ? to.c_str() : nullptr;
    record.fFlags = op.flags;
    ZELMORA_ENTRY("shell32.dll", SHFileOperationA);
    if (!SHFileOperationA) return {static_cast<int>(GetLastError()), false};
    const int result = SHFileOperationA(&record);
    return {result, record.fAnyOperationsAborted != FALSE};
  }
  uint32_t GetProfileString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& fallback,
                            uint32_t buffer_size, std::string* text) override {
    std::string buffer(buffer_size, '\0');
    const DWORD count = GetPrivateProfileStringA(
        ToAnsi(section).c_str(), ToAnsi(key).c_str(), ToAnsi(fallback).c_str(),
        buffer_size ? &buffer[0] : nullptr, buffer_size, ToAnsi(file).c_str());
    *text = FromAnsi(TextBefore(buffer.data(), buffer.size()));
    return count;
  }
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key,
                          const std::string& text) override {
    return WritePrivateProfileStringA(ToAnsi(section).c_str(),
                                      ToAnsi(key).c_str(), ToAnsi(text).c_str(),
                                      ToAnsi(file).c_str()) != FALSE;
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<ShellFiles> concerns::MakeShellFiles() {
  return std::make_unique<win32::Win32ShellFiles>();
}

}  // namespace zelmora
