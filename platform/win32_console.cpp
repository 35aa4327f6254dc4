// The console of the command-line tool: lines typed with or without echo,
// UTF-8 whatever the console's code page.
#include "common/text.h"
#include "platform/win32_internal.h"

namespace zelmora {
namespace win32 {
namespace {

void WriteError(const std::string& text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (GetFileType(error) == FILE_TYPE_CHAR) {
    const std::wstring wide = Wide(text);
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written,
                  nullptr);
  } else {
    WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
  }
}

class Win32Console final : public Console {
 public:
  // A console, not merely a character device: NUL is one too, and a bar
  // drawn into it costs a publish a quarter of a second under Wine.
  bool ErrorIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
  }
  bool InputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
  }
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD shown = 0;
    if (!GetConsoleMode(input, &shown)) return false;
    // No echo, from before the prompt shows; Ctrl+C arrives as a character,
    // so the console gets its echo back whatever the typist does. Enter then
    // gives CR alone.
    SetConsoleMode(input, (shown | ENABLE_LINE_INPUT) &
                              ~(ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    WriteError(prompt);
    std::u16string typed;
    bool whole = false, ended = false;
    wchar_t buffer[64];
    while (!whole && !ended) {
      DWORD got = 0;
      if (!ReadConsoleW(input, buffer, 64, &got, nullptr) || got == 0) break;
      for (DWORD i = 0; i < got && !whole && !ended; ++i) {
        if (buffer[i] == L'\r' || buffer[i] == L'\n') {
          whole = true;
        } else if (buffer[i] == 3) {
          ended = true;
        } else if (typed.size() < kMaxInputLineBytes) {
          typed += static_cast<char16_t>(buffer[i]);
        }
      }
    }
    SecureZeroMemory(buffer, sizeof buffer);
    SetConsoleMode(input, shown);
    WriteError("\r\n");
    if (!whole) return false;
    *line = Utf16ToUtf8(typed);
    return true;
  }
  bool ReadInputLine(std::string* line) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    line->clear();
    char c = 0;
    DWORD got = 0;
    bool any = false;
    while (ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
      any = true;
      if (c == '\n') break;
      *line += c;
      if (line->size() >= kMaxInputLineBytes) break;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Console> concerns::MakeConsole() {
  return std::make_unique<win32::Win32Console>();
}

}  // namespace zelmora
