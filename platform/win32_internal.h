// What the Win32 concerns share: the headers, lazy entry points and the
// ANSI conversions every ANSI call needs. Only the win32_*.cpp files
// include this.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

// The platform's method names are also Win32 macros.
#undef MessageBox
#undef DeleteFile
#undef MoveFile
#undef CreateHardLink
#undef GetProfileString
#undef RegOpenKey
#undef RegCreateKey
#undef RegQueryValue
#undef RegSetValue
#undef RegDeleteValue
#undef RegDeleteKey

#include "platform/platform.h"
#include "platform/system_concerns.h"

namespace zelmora {
namespace win32 {

// Setting up the window system costs a start noticeable time, and the
// launcher needs it only for message boxes, the shell's copy and after Access
// has started. So user32, shell32 and oleaut32 are loaded at their first use
// instead of with the program.
template <typename Function>
Function Entry(const char* library, const char* name) {
  HMODULE module = LoadLibraryA(library);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

#define ZELMORA_ENTRY(library, name) \
  static const auto name = Entry<decltype(&::name)>(library, #name)

// Text in the system's ANSI code page, to and from UTF-8.
std::string FromAnsi(const std::string& ansi);
std::string ToAnsi(const std::string& text);
std::wstring Wide(const std::string& text);
// The text before the first NUL of a buffer the system filled.
std::string TextBefore(const char* buffer, size_t size);

}  // namespace win32
}  // namespace zelmora
