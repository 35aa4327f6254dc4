// Text in the system's code pages, and the system's default texts for
// numbers and dates.
#include "platform/win32_internal.h"
// windows.h first: the headers below depend on it.
#include <oleauto.h>

#include "common/text.h"

namespace zelmora {
namespace win32 {

std::string FromAnsi(const std::string& ansi) {
  if (ansi.empty()) return "";
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(),
                                    static_cast<int>(ansi.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                      reinterpret_cast<wchar_t*>(&wide[0]), n);
  return Utf16ToUtf8(wide);
}

std::string ToAnsi(const std::string& text) {
  if (text.empty()) return "";
  const std::wstring wide = Wide(text);
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                      &ansi[0], n, nullptr, nullptr);
  return ansi;
}

std::wstring Wide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string TextBefore(const char* buffer, size_t size) {
  size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  return std::string(buffer, n);
}

namespace {

std::string TakeBstr(BSTR text) {
  ZELMORA_ENTRY("oleaut32.dll", SysStringLen);
  ZELMORA_ENTRY("oleaut32.dll", SysFreeString);
  if (!SysStringLen || !SysFreeString) return "";
  const std::u16string wide(reinterpret_cast<const char16_t*>(text),
                            SysStringLen(text));
  SysFreeString(text);
  return Utf16ToUtf8(wide);
}

class Win32Locale final : public Locale {
 public:
  std::string FromAnsi(const std::string& ansi) override {
    return win32::FromAnsi(ansi);
  }
  std::string ToAnsi(const std::string& text) override {
    return win32::ToAnsi(text);
  }
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    if (!IsValidCodePage(code_page)) return false;
    text->clear();
    if (bytes.empty()) return true;
    const int n = MultiByteToWideChar(
        code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(),
                        static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(&wide[0]), n);
    *text = Utf16ToUtf8(wide);
    return true;
  }
  std::string NumberText(double number) override {
    ZELMORA_ENTRY("oleaut32.dll", VarBstrFromR8);
    BSTR text = nullptr;
    if (!VarBstrFromR8 ||
        FAILED(VarBstrFromR8(number, LOCALE_USER_DEFAULT, 0, &text)))
      return "";
    return TakeBstr(text);
  }
  std::string DateText(double ole_date) override {
    ZELMORA_ENTRY("oleaut32.dll", VarBstrFromDate);
    BSTR text = nullptr;
    if (!VarBstrFromDate ||
        FAILED(VarBstrFromDate(ole_date, LOCALE_USER_DEFAULT, 0, &text))) {
      return "";
    }
    return TakeBstr(text);
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Locale> concerns::MakeLocale() {
  return std::make_unique<win32::Win32Locale>();
}

}  // namespace zelmora
