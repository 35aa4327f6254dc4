#include "common/failure.h"
#include "common/failure_numbers.h"
#include "platform/platform.h"

namespace zelmora {
namespace {

// Only numbers whose bare value says nothing to the people who read these
// lines, the program's own among them; the familiar ones (5, 32) stay as
// they were.
const char* Meaning(uint32_t error) {
  switch (error) {
    case kErrorDiskFull:
      return "the disk is full";
    case kErrorWriteProtect:
      return "the disk or the share is read-only";
    case kErrorIoDevice:
      return "the disk or the share reports an input/output error";
    case kErrorNotAFile:
      return "not a regular file";
    case kErrorLinkLoop:
      return "a chain of links that leads nowhere";
    case kErrorNetworkTimeout:
      return "the file server did not answer in time";
    default:
      return OwnFailureText(error);
  }
}

}  // namespace

std::string WithError(const std::string& text, uint32_t error) {
  const char* meaning = Meaning(error);
  return text + " (error " + std::to_string(error) +
         (meaning ? std::string(": ") + meaning : std::string()) + ")";
}

}  // namespace zelmora
