// What the digest file beside the network copy lets an update install.
//
// A folder whose digest file reads whole is a folder where masters are
// published with the tool: a master it does not name is not installed.
// Such a master is still on its way with its entry (a replicated share
// brings each file on its own, in any order: the master may come before
// the digest file that names it), met the digest file of another publish
// (two servers of one replicated share, each file settled on its own), was
// damaged where it lies, or was copied there by hand after the site began
// to publish. A folder with no digest file at all is one where masters are
// copied by hand: they are installed unverified, as they always were.
#pragma once

#include <optional>
#include <string>

#include "digest/digest_file.h"

namespace zelmora {

// The digest the copy of the master seen must match: the one it was
// published with, or nullopt when the folder has no digest file. Raises
// Failure when the digest file cannot be read (its error), reads as damaged
// (kDigestFileDamaged) or names no entry for the master (kNoDigestEntry).
std::optional<Digest> DigestToCheck(const PublishedDigest& published);

// Why the digest file names no entry for the master (kNoEntry), in words
// that fit in parentheses: "the digest file names older masters only...".
std::string NoEntryReason(const PublishedDigest& published);

}  // namespace zelmora
