#include "engine/engine_failure.h"

#include "common/secret_text.h"

namespace zelmora::engine {
namespace {

// Descriptions with and without their subject. Each keeps to one sentence or
// two, like the messages DAO users know.
std::string Describe(long number, const std::string& subject) {
  const bool named = !subject.empty();
  const std::string quoted = "'" + subject + "'";
  switch (number) {
    case kInvalidArgument:
      return "Invalid argument.";
    case kNoCurrentRecord:
      return "No current record.";
    case kFileNotFound:
      return named ? "Could not find file " + quoted + "."
                   : "Could not find the file.";
    case kWorkgroupUnavailable:
      return "Cannot start the database engine. The workgroup information "
             "file is missing or opened exclusively by another user.";
    case kDiskError:
      return "Disk or network error.";
    case kInvalidPath:
      return (named ? quoted : std::string("The path")) +
             " is not a valid path. Make sure that the path name is spelled "
             "correctly and that you are connected to the server on which "
             "the file resides.";
    case kFileInUse:
      return named ? "Could not use " + quoted + "; file already in use."
                   : "Could not use the file; file already in use.";
    case kCannotOpen:
      return "The database engine cannot open the file" +
             (named ? " " + quoted : std::string()) +
             ". It is already opened exclusively by another user, or you "
             "need permission to view its data.";
    case kTableNotFound:
      return "The database engine cannot find the input table or query" +
             (named ? " " + quoted : std::string()) +
             ". Make sure it exists and that its name is spelled correctly.";
    case kItemNotFound:
      return "Item not found in this collection.";
    case kBadFormat:
      return named ? "Unrecognized database format " + quoted + "."
                   : "Unrecognized database format.";
    case kObjectClosed:
      return "Object is invalid or no longer set.";
    default:
      return "Database engine error.";
  }
}

}  // namespace

bool Secrets::MayShow(const std::string& subject) const {
  return !HoldsSecret(subject, secrets_);
}

Failure MakeFailure(long number, const std::string& subject,
                    const Secrets& secrets) {
  return Failure(number,
                 Describe(number, secrets.MayShow(subject) ? subject : ""));
}

Failure MakeFailure(long number, const std::string& subject) {
  return Failure(number, Describe(number, subject));
}

void ThrowBadFormat() { throw Failure(kBadFormat, Describe(kBadFormat, "")); }

}  // namespace zelmora::engine
