// Setting up a workstation in one command (`zelmora-admin install`): the
// site's configured launcher and the tool in the launcher's folder, the
// workgroup file in the system folder under the launcher's name, a shortcut
// on the desktop of all users, then what the launcher needs and cannot
// install (Access 97, the master), checked as a start finds them.
//
// Everything is looked at before anything is written, and what would leave
// the workstation half set (another site's workgroup file in place, a file
// there that cannot be read, a folder that takes no new file) is refused.
// Safe to run again: what is in place is not written again; each file is
// written beside and renamed over the old one, and what it replaced is kept
// until the whole run has succeeded: a write that fails midway puts back
// everything written before it. The workgroup file goes in first and the
// shortcut last, so that staff never start a launcher whose files are not
// there yet.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelmora::admin {

struct InstallRequest {
  std::string folder;          // where the launcher and the tool go
  std::string workgroup_file;  // the site's workgroup file
  std::string launcher;        // the site's configured launcher
  bool shortcut = true;
  bool check_only = false;  // change nothing, only tell
  bool replace_workgroup = false;
};

enum class ItemState { kDone, kAlready, kSkipped, kMissing };

struct InstallItem {
  std::string name;  // "launcher C:\Zelmora\zelmora.exe"
  ItemState state = ItemState::kMissing;
  std::string detail;  // what was done, or why not
};

struct InstallReport {
  // One line when nothing was set up: the installation was refused before
  // anything was written, or a write failed and what was written before it
  // was put back (the line says what could not be); then nothing else is
  // set.
  std::string refusal;
  std::vector<InstallItem> items;
  std::string next_start;  // what the next start of this user would do
  bool Ready() const;
};

InstallReport InstallWorkstation(Platform& platform,
                                 const InstallRequest& request);

// "done", "already so"...: the words each line of the report begins with.
const char* ItemStateText(ItemState state);

}  // namespace zelmora::admin
