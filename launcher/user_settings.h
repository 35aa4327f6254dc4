// A user's first start on a workstation: when the user has no "pat" and the
// launcher carries its site's master path, the start writes "pat" (and
// "BRN", when the user has none and the site gave one) for this user and
// goes on as any start. A new member of staff, or a workstation shared by
// shifts, then needs nobody to edit the registry. Values a user already
// has are never changed; a launcher without a master path writes nothing.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

struct UserSettingsPlan {
  std::string master_path;  // the launcher's, "" when it carries none
  std::string branch;
  bool write_pat = false;
  bool write_branch = false;
  // The "pat" the start goes on with: the user's, or the one it writes.
  std::string pat;
  // Why the launcher's master path is not written although the user has
  // no "pat": a character this workstation's code page lacks.
  std::string held_back;
};

// What the start would write; reads the registry and writes nothing. Never
// fails.
UserSettingsPlan PlanUserSettings(Platform& platform);

// Writes what the plan says, "BRN" before "pat": a start cut short between
// the two leaves "pat" missing, and the next start writes both again.
// Failures are absorbed: the start goes on as without them.
void WriteUserSettings(Platform& platform);

}  // namespace zelmora
