// publish, rollback: the administrator's side of the update, in both builds
// (zelmora-admin.exe on a Windows machine that reaches the share, the native
// tool on the file server that exports it).
#include "admin/arguments.h"
#include "admin/command.h"
#include "admin/master_publish.h"
#include "common/failure.h"
#include "common/variant_text.h"
#include "launcher/update_digest.h"

namespace zelmora::admin {
namespace {

constexpr uint64_t kProgressFrom = 8ull << 20;  // smaller copies are quick
constexpr int kBarWidth = 30;

// A bar on standard error while a large file is copied, redrawn when the
// percentage moves; nothing when standard error is a file or a pipe.
class ProgressBar {
 public:
  ProgressBar(CommandContext& context, std::string label)
      : context_(context),
        label_(std::move(label)),
        terminal_(context.platform.console().ErrorIsTerminal()) {}
  ~ProgressBar() {
    if (drawn_) context_.err << '\n' << std::flush;
  }
  void Show(uint64_t done, uint64_t total) {
    if (total < kProgressFrom || !terminal_) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    drawn_ = true;
    const int filled = percent * kBarWidth / 100;
    context_.err << '\r' << label_ << " [" << std::string(filled, '#')
                 << std::string(kBarWidth - filled, ' ') << "] " << percent
                 << "% of " << (total >> 20) << " MB" << std::flush;
  }

 private:
  CommandContext& context_;
  std::string label_;
  bool terminal_;
  int shown_ = -1;
  bool drawn_ = false;
};

// --force takes no value, so it is taken out before the shared parser
// (which knows only options with values) sees the words.
bool ReadSettings(const std::vector<std::string>& args, size_t positional,
                  bool force_allowed, CommandContext& context,
                  std::vector<std::string>* words, PublishSettings* settings,
                  int* status) {
  std::vector<std::string> rest = args;
  if (force_allowed) settings->force = TakeFlag(&rest, "--force");
  const ParsedArguments parsed = ParseArguments(rest, {"--wait"});
  if (!parsed.error.empty()) {
    *status = UsageError(context, parsed.error);
    return false;
  }
  if (parsed.positional.size() != positional) {
    *status =
        UsageError(context, positional == 2 ? "expected NEW.mde and NETFOLDER"
                                            : "expected NETFOLDER");
    return false;
  }
  std::string problem;
  if (!ReadWaitOption(parsed, &settings->wait_ms, &problem)) {
    *status = UsageError(context, problem);
    return false;
  }
  *words = parsed.positional;
  return true;
}

std::string Version(double number) { return DefaultNumberText(number); }

void ReportChange(CommandContext& context, const char* verb,
                  const MasterChange& change) {
  context.out << verb << " version " << Version(change.new_version);
  if (!change.had_master) {
    context.out << "; there was no master before\n";
  } else {
    context.out << "; the master it replaced ("
                << (change.old_readable
                        ? "version " + Version(change.old_version)
                        : std::string("unreadable"))
                << ") is now " << kPreviousName << '\n';
  }
  if (change.digest_taken) {
    context.out << "note: the restored master had no digest entry (copied by "
                   "hand, or published before the tool wrote digests): it "
                   "was read back from the folder and its digest written "
                   "into zelmora.mde.digest, which starts check it against\n";
  }
  if (change.old_readable && change.new_version <= change.old_version) {
    // Starts fetch only a greater version.
    context.out << "note: workstations that already have version "
                << Version(change.old_version)
                << " keep it; publish a greater version to replace it "
                   "everywhere\n";
  }
}

// Runs a change of the master with a progress bar and reports it.
template <typename Change>
int RunChange(CommandContext& context, const char* name, const char* verb,
              PublishSettings& settings, Change&& change_master) {
  try {
    MasterChange change;
    {
      ProgressBar bar(context, "copying");
      settings.progress = [&](uint64_t done, uint64_t total) {
        bar.Show(done, total);
      };
      change = change_master();
    }
    ReportChange(context, verb, change);
  } catch (const Failure& failure) {
    context.err << "zelmora-admin: " << name << ": " << failure.description()
                << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

int RunPublish(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words;
  PublishSettings settings;
  int status = kExitOk;
  if (!ReadSettings(args, 2, true, context, &words, &settings, &status)) {
    return status;
  }
  return RunChange(context, "publish", "published", settings, [&] {
    return PublishMaster(context.platform, words[0], words[1], settings);
  });
}

int RunRollback(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words;
  PublishSettings settings;
  int status = kExitOk;
  if (!ReadSettings(args, 1, false, context, &words, &settings, &status)) {
    return status;
  }
  return RunChange(context, "rollback", "restored", settings, [&] {
    return RollbackMaster(context.platform, words[0], settings);
  });
}

int RunVerify(const std::vector<std::string>& args, CommandContext& context) {
  const ParsedArguments parsed = ParseArguments(args, {});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 1) {
    return UsageError(context, "expected NETFOLDER");
  }
  using State = PublishedDigest::State;
  try {
    const MasterVerification verification =
        VerifyMaster(context.platform, parsed.positional[0]);
    const std::string master =
        "zelmora.mde (version " + Version(verification.version) + ")";
    switch (verification.digest_state) {
      case State::kFound:
        if (verification.matches) {
          context.out << master
                      << " matches the digest it was published "
                         "with\n";
          return kExitOk;
        }
        context.out << master
                    << " does not match the digest it was "
                       "published with: the file in the folder "
                       "is damaged; publish the version again\n";
        break;
      case State::kNoFile:
        context.out << master
                    << " is not verified: there is no "
                       "zelmora.mde.digest (it was not published "
                       "with zelmora-admin publish)\n";
        break;
      case State::kNoEntry:
        if (verification.published.missing ==
            PublishedDigest::Missing::kLengthChanged) {
          context.out << master
                      << " does not match the digest it was published "
                         "with: its length changed and its time did not, "
                         "so the file in the folder is damaged (cut short?); "
                         "publish the version again\n";
          break;
        }
        context.out << master << " has no digest entry in zelmora.mde.digest ("
                    << NoEntryReason(verification.published)
                    << "): starts do not install it; if this lasts, publish "
                       "it with zelmora-admin publish (on the hub's own share "
                       "where the folder is replicated)\n";
        break;
      case State::kDamaged:
      case State::kUnreadable:
        context.out << master
                    << " is not verified: zelmora.mde.digest is "
                       "damaged; publish the version again\n";
        break;
    }
  } catch (const Failure& failure) {
    context.err << "zelmora-admin: verify: " << failure.description() << '\n';
  }
  return kExitFailure;
}

}  // namespace

std::vector<Command> PublishCommands() {
  return {
      {"publish", "NEW.mde NETFOLDER [--force] [--wait SECONDS]",
       "install NEW.mde as the master copy zelmora.mde in NETFOLDER, keeping "
       "the old master as zelmora.mde.previous",
       RunPublish, kWaitsForShare,
       "NEW.mde must be a database whose table \"msysver\" holds a version "
       "greater than the master's, or starts would never fetch it (--force "
       "publishes an equal or lower one). It is copied into NETFOLDER under "
       "a working name, flushed to the disk and checked, then takes the name "
       "zelmora.mde in one step, so a start reads either the old master or "
       "the new one, whole. Starts hold the master for a moment while they "
       "read it: the replacement is retried for --wait seconds (30 by "
       "default). A master held open longer, as by Access opened on the "
       "network database, is not replaced. One administrator at a time: "
       "publish, rollback, close and open hold the lock file "
       "~zelmora-admin.lock in NETFOLDER (and an earlier release's "
       "zelmora-admin.lock where it is there), and a second one waits for "
       "it --wait seconds, then refuses. The lock and the working files "
       "(*.tmp) are names DFS Replication's default filter leaves out. Only "
       "regular files are read or "
       "replaced: a link, device, FIFO or folder where one is expected is "
       "refused. On any failure NETFOLDER is left as it was. Exit status: 0 "
       "published, 1 refused or failed, 2 wrong "
       "arguments."},
      {"rollback", "NETFOLDER [--wait SECONDS]",
       "make zelmora.mde.previous the master again; the master it replaces "
       "becomes zelmora.mde.previous",
       RunRollback, kWaitsForShare,
       "Done the same way as publish, so a second rollback undoes the first. "
       "A master put back that has no digest entry is read back from the "
       "folder and given one. Workstations that have already fetched the "
       "replaced version keep "
       "it: a start fetches only a greater version. Exit status: 0 done, 1 "
       "failed (NETFOLDER as it was), 2 wrong arguments."},
      {"verify", "NETFOLDER",
       "read the master zelmora.mde in NETFOLDER whole and tell whether it "
       "still matches the digest it was published with",
       RunVerify, kWaitsForShare,
       "For a server whose disk is suspected. publish leaves the digest of "
       "every master it puts in NETFOLDER in zelmora.mde.digest, tied to "
       "that file by its length, last-write time and version; starts check "
       "the copy they fetch against it, and where the file is there they "
       "install no master it does not name; verify says why a master has "
       "no entry. verify reads the master back from "
       "the disk or the server (not from this machine's cache), with "
       "writers kept out meanwhile. The digest guards against damage, not "
       "against someone who can write the folder. Exit status: 0 it "
       "matches, 1 it does not, it has no digest (copied by hand) or it "
       "cannot be read, 2 wrong arguments."},
  };
}

}  // namespace zelmora::admin
