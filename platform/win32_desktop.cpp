// Message boxes, the window system's pending events and shortcut files.
// Message boxes go through the Unicode entry point so Arabic reads right
// whatever the ANSI code page.
#include "platform/win32_internal.h"
// windows.h first: the headers below depend on it.
#include <objidl.h>
#include <shlobj.h>

#include "common/text.h"

namespace zelmora {
namespace win32 {
namespace {

// The shell's shortcut object and the interfaces it is saved and loaded
// through, spelled here so that no import library is needed for them.
constexpr GUID kShellLinkClass = {
    0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kShellLinkWInterface = {
    0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPersistFileInterface = {
    0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Win32 errors come back as themselves; other failures as the HRESULT.
uint32_t FromHresult(HRESULT result) {
  if (SUCCEEDED(result)) return 0;
  return HRESULT_FACILITY(result) == FACILITY_WIN32
             ? static_cast<uint32_t>(HRESULT_CODE(result))
             : static_cast<uint32_t>(result);
}

// The shell's shortcut object on this thread, for as long as it lives.
// COM and the shell are loaded for it alone: the launcher never makes one.
class ShellLink {
 public:
  ShellLink() {
    ZELMORA_ENTRY("ole32.dll", CoInitializeEx);
    ZELMORA_ENTRY("ole32.dll", CoCreateInstance);
    if (!CoInitializeEx || !CoCreateInstance) {
      result_ = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
      return;
    }
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialized_ = SUCCEEDED(started);
    result_ = CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                               kShellLinkWInterface,
                               reinterpret_cast<void**>(&link_));
    if (SUCCEEDED(result_)) {
      result_ = link_->QueryInterface(kPersistFileInterface,
                                      reinterpret_cast<void**>(&file_));
    }
  }
  ~ShellLink() {
    if (file_) file_->Release();
    if (link_) link_->Release();
    ZELMORA_ENTRY("ole32.dll", CoUninitialize);
    if (initialized_ && CoUninitialize) CoUninitialize();
  }
  ShellLink(const ShellLink&) = delete;
  ShellLink& operator=(const ShellLink&) = delete;

  HRESULT result() const { return result_; }
  IShellLinkW* link() { return link_; }
  IPersistFile* file() { return file_; }

 private:
  bool initialized_ = false;
  HRESULT result_ = E_FAIL;
  IShellLinkW* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

class Win32Desktop final : public Desktop {
 public:
  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t flags) override {
    ZELMORA_ENTRY("user32.dll", MessageBoxW);
    if (!MessageBoxW) return 0;
    return MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), flags);
  }
  void ProcessPendingEvents() override {
    // A process that never loaded the window system has no message queue,
    // so nothing can be pending; loading it now would only slow the start
    // of the program just launched.
    if (!GetModuleHandleA("user32.dll")) return;
    ZELMORA_ENTRY("user32.dll", PeekMessageW);
    ZELMORA_ENTRY("user32.dll", TranslateMessage);
    ZELMORA_ENTRY("user32.dll", DispatchMessageW);
    if (!PeekMessageW || !TranslateMessage || !DispatchMessageW) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) override {
    ShellLink shell;
    HRESULT result = shell.result();
    if (SUCCEEDED(result)) {
      result = shell.file()->Load(Wide(path).c_str(), STGM_READ);
    }
    wchar_t target[MAX_PATH + 1] = {};
    wchar_t folder[MAX_PATH + 1] = {};
    if (SUCCEEDED(result)) {
      result = shell.link()->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    }
    if (SUCCEEDED(result)) {
      result = shell.link()->GetWorkingDirectory(folder, MAX_PATH);
    }
    if (FAILED(result)) return FromHresult(result);
    shortcut->target = Utf16ToUtf8(reinterpret_cast<const char16_t*>(target));
    shortcut->working_folder =
        Utf16ToUtf8(reinterpret_cast<const char16_t*>(folder));
    return 0;
  }
  uint32_t WriteShortcut(const std::string& path,
                         const Shortcut& shortcut) override {
    ShellLink shell;
    HRESULT result = shell.result();
    if (SUCCEEDED(result)) {
      result = shell.link()->SetPath(Wide(shortcut.target).c_str());
    }
    if (SUCCEEDED(result)) {
      result = shell.link()->SetWorkingDirectory(
          Wide(shortcut.working_folder).c_str());
    }
    if (SUCCEEDED(result)) {
      result = shell.file()->Save(Wide(path).c_str(), TRUE);
    }
    return FromHresult(result);
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Desktop> concerns::MakeDesktop() {
  return std::make_unique<win32::Win32Desktop>();
}

}  // namespace zelmora
