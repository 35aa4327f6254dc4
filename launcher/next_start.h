// What the next start of the launcher would do on this workstation: the
// start's own steps (start_steps.h) run dry, with the facts support needs
// beside them, and none of it done: no header is written, no copy updated,
// no request removed, nothing started, no record left. Support's
// `zelmora-admin status` and `install` show it.
#pragma once

#include <string>
#include <vector>

#include "digest/digest_file.h"
#include "launcher/closure_check.h"
#include "launcher/find_access.h"
#include "launcher/local_copy_update.h"
#include "launcher/user_settings.h"
#include "launcher/version_check.h"
#include "platform/platform.h"
#include "startrecord/start_outcome.h"

namespace zelmora {

// A message box the start would show, in the order it would show them.
struct ExpectedMessage {
  // "notice", or the status name of the outcome the box ends the start with
  // ("M1" to "M5", "failure", "closed").
  std::string id;
  std::string text;
  unsigned flags = 0;
};

struct NextStart {
  std::string app_folder;  // ends with a backslash
  std::string system_folder;

  // The closure in the network folder, in force, expired or none.
  ClosureCheck closure;

  // The workgroup file. Its name is concealed, so nothing here holds it.
  bool workgroup_found = false;
  std::string workgroup_problem;  // "missing", "hidden", "system", "a folder"
  bool header_restorable = false;
  long header_error = 0;  // the restore's failure when it is not
  std::string header_error_description;

  AccessLocation access;
  bool access_registered = false;      // a path that is not blank
  bool access_program_exists = false;  // that path names a file

  std::string pat;  // the user's, "" when missing or empty
  // What the start writes first for a user who has no "pat"; the facts
  // below are those of the "pat" it goes on with.
  UserSettingsPlan user_settings;
  UpdatePaths paths;
  VersionReading versions;
  // When the local copy is in use the start reads no further; the network
  // copy is read for this report all the same.
  VersionRecord network_seen;
  bool network_seen_read = false;
  // False when the network folder did not answer within the start's bound
  // (kShareBoundMs): the start would go on without it, as this did.
  bool network_answered = true;
  std::string version_error;  // the start's "Error = " line, "" when none
  // Whether the network copy was published with its digest, which an
  // update checks the fetched copy against (kFound: verified). Unknown
  // (kUnreadable, error 0) when the network copy cannot be read.
  PublishedDigest master_digest;
  // Why the start would not install the network copy although its version
  // is greater (launcher/update_digest.h): no notice, no update; "" when it
  // would or none is due.
  std::string update_held_back;
  bool UpdateInstalls() const {
    return versions.UpdateDue() && update_held_back.empty();
  }

  bool request_pending = false;  // "OPE" is there
  bool request_valid = false;    // and holds today's code
  std::string request_database;  // "Pat"

  bool local_present = false;  // a plain entry, as the start looks for it

  StartOutcome outcome = StartOutcome::kStarted;
  std::vector<ExpectedMessage> messages;
  bool request_removed = false;  // the start removes "OPE" and "OPE1"
  std::string started_database;  // the database Access is started on
};

// `app_folder` is the launcher's folder, ending with a backslash.
NextStart PredictNextStart(Platform& platform, const std::string& app_folder);

}  // namespace zelmora
