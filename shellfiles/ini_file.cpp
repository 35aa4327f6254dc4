#include "shellfiles/ini_file.h"

namespace zelmora {

void WriteIni(Platform& platform, const std::string& file,
              const std::string& section, const std::string& key,
              const std::string& text) {
  platform.shell_files().WriteProfileString(file, section, key, text);
}

std::string ReadIni(Platform& platform, const std::string& file,
                    const std::string& section, const std::string& key) {
  constexpr uint32_t kBufferSize = 255;
  std::string text;
  const uint32_t count = platform.shell_files().GetProfileString(
      file, section, key, "", kBufferSize, &text);
  return count != 0 ? text : "";
}

}  // namespace zelmora
