// Text in code pages through iconv; the ANSI code page is taken to be
// Arabic Windows' (1256), the workstations' own.
#include <iconv.h>

#include <cerrno>

#include "common/text.h"
#include "common/variant_text.h"
#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class PosixLocale final : public Locale {
 public:
  std::string FromAnsi(const std::string& ansi) override {
    return Cp1256ToUtf8(ansi);
  }
  std::string ToAnsi(const std::string& text) override {
    return Utf8ToCp1256(text);
  }
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    const std::string name = "CP" + std::to_string(code_page);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    text->clear();
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char buffer[1024];
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      const size_t result = iconv(converter, &in, &in_left, &out, &out_left);
      text->append(buffer, static_cast<size_t>(out - buffer));
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        // A byte that starts no character of the code page.
        text->append("\xef\xbf\xbd");
        ++in;
        --in_left;
      }
    }
    iconv_close(converter);
    return true;
  }
  std::string NumberText(double number) override {
    return DefaultNumberText(number);
  }
  std::string DateText(double ole_date) override {
    return DefaultDateText(ole_date);
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Locale> concerns::MakeLocale() {
  return std::make_unique<posix::PosixLocale>();
}

}  // namespace zelmora
