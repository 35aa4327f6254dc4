// The system's folders, names, the user's rights and random bytes.
#include "platform/win32_internal.h"
// windows.h first: the header below depends on it.
#include <shlobj.h>

#include "common/text.h"

namespace zelmora {
namespace win32 {
namespace {

class Win32SystemFacts final : public SystemFacts {
 public:
  std::string SystemDirectory() override {
    char buffer[255] = {};
    GetSystemDirectoryA(buffer, sizeof buffer);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string ProgramsSystemDirectory() override {
    // Only 64-bit Windows has the entry, and answers where it sends the
    // system folder of 32-bit programs.
    using Wow64Directory = UINT(WINAPI*)(LPSTR, UINT);
    static const auto wow64_directory =
        Entry<Wow64Directory>("kernel32.dll", "GetSystemWow64DirectoryA");
    char buffer[MAX_PATH + 1] = {};
    if (wow64_directory) {
      const UINT length = wow64_directory(buffer, MAX_PATH);
      if (length > 0 && length < MAX_PATH) {
        return FromAnsi(std::string(buffer, length));
      }
    }
    return SystemDirectory();
  }
  std::string TempDirectory() override {
    char buffer[255] = {};
    GetTempPathA(sizeof buffer, buffer);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string CommonDesktopDirectory() override {
    using FolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    static const auto folder_path =
        Entry<FolderPath>("shell32.dll", "SHGetFolderPathW");
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!folder_path ||
        FAILED(folder_path(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, 0,
                           buffer))) {
      return "";
    }
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer));
  }
  // The Unicode entry points: a name the ANSI code page cannot hold would
  // come back with question marks.
  std::string ComputerName() override {
    wchar_t buffer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameW(buffer, &size)) return "";
    return Utf16ToUtf8(std::u16string(buffer, buffer + size));
  }
  std::string WindowsUserName() override {
    wchar_t buffer[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size) || size == 0) return "";
    // The size counts the terminating NUL.
    return Utf16ToUtf8(std::u16string(buffer, buffer + size - 1));
  }
  AdminRights AdministratorRights() override {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &administrators)) {
      // A filtered token holds the group for denying only: not a member.
      if (!CheckTokenMembership(nullptr, administrators, &member)) {
        member = FALSE;
      }
      FreeSid(administrators);
    }
    if (member) return AdminRights::kHeld;
    return LOBYTE(LOWORD(GetVersion())) >= 6 ? AdminRights::kNotElevated
                                             : AdminRights::kLacking;
  }
  uint32_t RandomBytes(void* buffer, size_t size) override {
    // RtlGenRandom, the source CryptGenRandom draws from; advapi32 is loaded
    // already (the registry), so this costs no library of its own.
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    static const auto gen_random =
        Entry<GenRandom>("advapi32.dll", "SystemFunction036");
    if (!gen_random) return ERROR_PROC_NOT_FOUND;
    return gen_random(buffer, static_cast<ULONG>(size)) ? 0 : ERROR_GEN_FAILURE;
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<SystemFacts> concerns::MakeSystemFacts() {
  return std::make_unique<win32::Win32SystemFacts>();
}

}  // namespace zelmora
