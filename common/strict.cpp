#include "common/strict.h"

namespace zelmora {

std::string FailureText(long number, const std::string& description) {
  return "Error " + std::to_string(number) + ": " + description;
}

std::string StrictReportText(long number, const std::string& description) {
  // Arabic first for the staff, then the plain number and description for
  // whoever supports them.
  return "حدث خطأ اثناء تشغيل المنظومة\r\n\r\n" +
         FailureText(number, description);
}

}  // namespace zelmora
