// A record's error as the program numbers failures now. Launchers up to
// 1.0.0 wrote some of the program's own failures with the number 5 ("Error
// 5: the launcher's installation is damaged"), which is "access denied" to
// Windows and in the same records; their records read with the number
// those failures have now (common/failure_numbers.h). Every other error
// reads as it was written.
#pragma once

#include <string>

#include "startrecord/start_record.h"

namespace zelmora {

std::string RecordErrorNow(const StartRecord& record);

}  // namespace zelmora
