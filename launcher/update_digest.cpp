#include "launcher/update_digest.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace zelmora {

std::optional<Digest> DigestToCheck(const PublishedDigest& published) {
  using State = PublishedDigest::State;
  switch (published.state) {
    case State::kFound:
      return published.digest;
    case State::kNoFile:
      return std::nullopt;
    case State::kNoEntry:
      if (published.missing == PublishedDigest::Missing::kLengthChanged) {
        throw Failure(kNoDigestEntry,
                      "the network copy has no digest entry: " +
                          NoEntryReason(published) +
                          "; it is not installed; publish the master again "
                          "with zelmora-admin publish");
      }
      throw Failure(kNoDigestEntry,
                    "the network copy has no digest entry yet (" +
                        NoEntryReason(published) +
                        "); it is not installed, and a later start updates "
                        "once a master and its entry are both there; if this "
                        "lasts, publish the master with zelmora-admin "
                        "publish");
    case State::kUnreadable:
      throw Failure(published.error,
                    WithError("cannot read the digest published beside the "
                              "network copy; a later start will fetch it",
                              published.error));
    case State::kDamaged:
      break;
  }
  throw Failure(kDigestFileDamaged,
                "the digest file beside the network copy reads as damaged; "
                "the copy is installed once it reads whole (zelmora-admin "
                "verify tells, publish writes it anew)");
}

std::string NoEntryReason(const PublishedDigest& published) {
  using Missing = PublishedDigest::Missing;
  switch (published.missing) {
    case Missing::kLengthChanged:
      return "its length changed where it lies and its time did not: it is "
             "damaged (cut short?)";
    case Missing::kOtherFile:
      return "the digest file names its version for another file: another "
             "publish of that version, as by two servers of a replicated "
             "share at once, or a copy over it by hand";
    case Missing::kNewerNamed:
      return "the digest file names a newer master, which has not arrived "
             "here yet, as on a replica in the middle of a publish";
    case Missing::kNone:
    case Missing::kOlderNamed:
      break;
  }
  return "the digest file names older masters only: its entry has not "
         "arrived here yet, as on a replica in the middle of a publish, or "
         "the master was copied there by hand";
}

}  // namespace zelmora
