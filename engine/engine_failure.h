// The engine's failures: Jet's well-known numbers with descriptions in the
// engine's own words. A description names at most one subject (a path or a
// table name), and only when that subject carries no secret of the session.
#pragma once

#include <string>
#include <vector>

#include "common/failure.h"

namespace zelmora::engine {

enum FailureNumber : long {
  kInvalidArgument = 3001,
  kNoCurrentRecord = 3021,
  kFileNotFound = 3024,
  kWorkgroupUnavailable = 3028,
  kDiskError = 3043,
  kInvalidPath = 3044,
  kFileInUse = 3045,
  kCannotOpen = 3051,
  kTableNotFound = 3078,
  kItemNotFound = 3265,
  kBadFormat = 3343,
  kObjectClosed = 3420,
};

// Texts that must never appear in a description (the workgroup file's path
// and name, the user name, the password). Empty entries are ignored.
class Secrets {
 public:
  void Set(std::vector<std::string> secrets) { secrets_ = std::move(secrets); }
  // True when `subject` may be shown: it contains none of the secrets
  // (common/secret_text.h).
  bool MayShow(const std::string& subject) const;

 private:
  std::vector<std::string> secrets_;
};

// Builds the failure for `number` about `subject` (a path or a name; may be
// empty). The subject is left out when `secrets` forbids it.
Failure MakeFailure(long number, const std::string& subject,
                    const Secrets& secrets);
Failure MakeFailure(long number, const std::string& subject = "");

// A damaged or hostile file: the single failure every malformed structure
// turns into. The reader throws it from deep inside; the database layer
// replaces it with one that names the file.
[[noreturn]] void ThrowBadFormat();

}  // namespace zelmora::engine
