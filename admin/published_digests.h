// Keeping the digest file beside the masters true while publish or
// rollback changes them: a start may read it at any moment, so it always
// names the master that is in place.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "digest/digest_file.h"
#include "platform/platform.h"

namespace zelmora::admin {

// The digest file's entries as they stand, and how to put them back.
struct DigestsBefore {
  bool had_file = false;
  std::vector<DigestEntry> entries;  // whole and readable, else none
  // The entries of the files that are there: the master and the previous.
  std::optional<DigestEntry> master, previous;
};

// Reads the digest file beside `master` for the master of `old_version`
// (when `had_master`, `old_readable` tells whether its version could be
// read) and `previous`. Raises Failure when the file is there but cannot
// be read; a damaged one counts as none and is written anew.
DigestsBefore ReadDigests(Platform& platform, const std::string& master,
                          const std::string& previous, bool had_master,
                          bool old_readable, double old_version);

// After a refusal: the digest file at `path` as it was (its entries, or
// none). Never fails: entries that stay name no file that is there.
void PutDigestsBack(Platform& platform, const std::string& path,
                    const DigestsBefore& before);

// The entries that are there, in order.
std::vector<DigestEntry> Present(
    std::initializer_list<std::optional<DigestEntry>> entries);

}  // namespace zelmora::admin
