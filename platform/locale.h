// Text in the system's code pages and the system's default texts for
// numbers and dates. Text is UTF-8 everywhere above the platform.
#pragma once

#include <cstdint>
#include <string>

namespace zelmora {

class Locale {
 public:
  virtual ~Locale() = default;

  // Text conversion with the system's ANSI code page.
  virtual std::string FromAnsi(const std::string& ansi) = 0;
  virtual std::string ToAnsi(const std::string& text) = 0;
  // Text in Windows code page `code_page` (a database's, not the system's)
  // as UTF-8; false when the system does not know that code page. Bytes
  // that make no character become the system's replacement character.
  virtual bool FromCodePage(uint32_t code_page, const std::string& bytes,
                            std::string* text) = 0;
  // The system's default texts for a number and for a date (an OLE
  // Automation date), as its variant-to-text conversion renders them.
  virtual std::string NumberText(double number) = 0;
  virtual std::string DateText(double ole_date) = 0;
};

}  // namespace zelmora
