#include <windows.h>
// windows.h first: shellapi.h depends on it.
#include <shellapi.h>

#include "common/text.h"
#include "platform/console_arguments.h"

namespace zelmora {

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

std::vector<std::string> ConsoleArguments(int, char**) {
  // The ANSI argv cannot hold every character; take the wide command line.
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return words;
  for (int i = 1; i < count; ++i) {
    const std::wstring word(wide[i]);
    words.push_back(Utf16ToUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(wide);
  return words;
}

}  // namespace zelmora
