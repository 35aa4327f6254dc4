#include "admin/published_digests.h"

#include "admin/folder_files.h"
#include "common/failure.h"

namespace zelmora::admin {

DigestsBefore ReadDigests(Platform& platform, const std::string& master_path,
                          const std::string& previous_path, bool had_master,
                          bool old_readable, double old_version) {
  using State = PublishedDigest::State;
  DigestsBefore before;
  FileStamp master;
  if (had_master) master = StampOf(platform, master_path);
  const PublishedDigest published =
      LookUpPublishedDigest(platform, master_path, master, old_version);
  if (published.state == State::kUnreadable) {
    throw Failure(published.error,
                  WithError("the digest file zelmora.mde.digest cannot be read",
                            published.error));
  }
  before.had_file = published.state != State::kNoFile;
  before.entries = published.entries;
  if (had_master && old_readable) {
    if (const DigestEntry* entry =
            FindDigestEntry(before.entries, master, old_version)) {
      before.master = *entry;
    }
  }
  FileStamp previous;
  if (platform.files().GetFileStamp(previous_path, &previous) == 0) {
    for (const DigestEntry& entry : before.entries) {
      if (entry.stamp == previous) before.previous = entry;
    }
  }
  return before;
}

void PutDigestsBack(Platform& platform, const std::string& path,
                    const DigestsBefore& before) {
  try {
    if (before.had_file) {
      WriteDigestFile(platform, path, before.entries, 0);
    } else {
      RemoveIfThere(platform, path);
    }
  } catch (const Failure&) {
  }
}

std::vector<DigestEntry> Present(
    std::initializer_list<std::optional<DigestEntry>> entries) {
  std::vector<DigestEntry> present;
  for (const std::optional<DigestEntry>& entry : entries) {
    if (entry) present.push_back(*entry);
  }
  return present;
}

}  // namespace zelmora::admin
