#include "common/strict.h"

#include "common/failure.h"

namespace zelmora {

std::string StrictReportText(long number, const std::string& description) {
  // Arabic first for the staff, then the plain number and description for
  // whoever supports them.
  return "حدث خطأ اثناء تشغيل المنظومة\r\n\r\nError " + std::to_string(number) +
         ": " + description;
}

void RunStrict(
    Platform& platform, const std::string& title,
    const std::function<void()>& body,
    const std::function<std::string(const std::string& description)>& shown,
    const std::function<void(long number, const std::string& description)>&
        ending) {
  long number = 0;
  std::string description;
  try {
    body();
    return;
  } catch (const Failure& failure) {
    number = failure.number();
    description = shown(failure.description());
  }
  platform.desktop().MessageBox(StrictReportText(number, description), title,
                                0);
  if (ending) ending(number, description);
  EndProcess(platform, 1);
}

}  // namespace zelmora
