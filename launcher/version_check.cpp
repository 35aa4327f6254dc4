#include "launcher/version_check.h"

#include <memory>

#include "common/absorbing.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "engine/db_engine.h"
#include "engine/engine_failure.h"
#include "launcher/local_copy_update.h"
#include "launcher/messages.h"
#include "launcher/start_end.h"
#include "launcher/version_record.h"
#include "launcher/version_report.h"
#include "registry/reg_strings.h"
#include "shareguard/bounded_share.h"

namespace zelmora {
namespace {

constexpr char kCrLf[] = "\r\n";

}  // namespace

std::string VersionDateText(Platform& platform, const engine::Value& value) {
  switch (value.kind()) {
    case engine::Value::Kind::kDate:
      return platform.locale().DateText(value.number());
    case engine::Value::Kind::kNumber:
      return platform.locale().NumberText(value.number());
    case engine::Value::Kind::kBoolean:
      return value.boolean() ? "True" : "False";
    case engine::Value::Kind::kText:
      return value.text();
    default:
      return "";
  }
}

std::string UpdateNotice(Platform& platform, const VersionRecord& local,
                         const VersionRecord& network) {
  return std::string("عثر البرنامج على نسخة جديدة من المنظومة") + kCrLf +
         kCrLf + "النسخة الحالية رقم " +
         platform.locale().NumberText(local.number) + " بتاريخ " +
         VersionDateText(platform, local.date) + kCrLf + "النسخة الجديدة رقم " +
         platform.locale().NumberText(network.number) + " بتاريخ " +
         VersionDateText(platform, network.date) + kCrLf + kCrLf +
         "سوف يتم تحديث النسخة الان";
}

std::string NetFolder(Platform& platform) {
  return NetFolderOf(GetRegString(platform, kSettingsKey, "pat"));
}

std::string NetFolderOf(const std::string& pat) {
  const size_t last_slash = pat.find_last_of('\\');
  return last_slash == std::string::npos ? "" : pat.substr(0, last_slash + 1);
}

UpdatePaths VersionPaths(Platform& platform, const std::string& app_folder) {
  return UpdatePaths{NetFolder(platform) + kDatabaseName,
                     app_folder + kDatabaseName};
}

UpdatePaths VersionPathsFor(const std::string& pat,
                            const std::string& app_folder) {
  return UpdatePaths{NetFolderOf(pat) + kDatabaseName,
                     app_folder + kDatabaseName};
}

void SetUpEngine(Platform& platform, engine::DbEngine& dao,
                 Absorbing& absorbing) {
  absorbing.Attempt([&] { dao.SetSystemDB(WorkgroupPath(platform)); });
  absorbing.Attempt([&] { dao.SetDefaultPassword(DbPassword(platform)); });
  absorbing.Attempt([&] { dao.SetDefaultUser(DbUser(platform)); });
}

namespace {

// What the network copy showed, and the last failure met reading it.
struct NetworkReading {
  NetworkCopySeen seen;
  VersionRecord version;
  bool read = false;
  bool failed = false;
  long number = 0;
  std::string error;
};

// The network copy's time, then its version, as one step on the share: a
// handful of calls, handed to a worker at once rather than one by one.
NetworkReading ReadNetworkVersion(Platform& platform,
                                  const engine::EngineSettings& settings,
                                  const std::string& path) {
  // Owned with the worker: a step given up on may still finish.
  auto reading = std::make_shared<NetworkReading>();
  const bool answered =
      OnShareAtOnce(platform, [reading, settings, path](Platform& share) {
        NetworkReading& r = *reading;
        // The length and time before the version is read: an update installs
        // the copy only if they have not changed by the end of the copy.
        r.seen.stamp_error = share.files().GetFileStamp(path, &r.seen.stamp);
        engine::DbEngine dao(share, settings);
        Absorbing absorbing;
        engine::Database net_db;
        absorbing.Attempt(
            [&] { net_db = dao.DefaultWorkspace().OpenDatabase(path); });
        r.read =
            absorbing.Attempt([&] { ReadVersionRecord(net_db, &r.version); });
        absorbing.Attempt([&] { net_db.Close(); });
        r.seen.version = r.version.number;
        r.failed = absorbing.number() != 0 || !absorbing.description().empty();
        r.number = absorbing.number();
        r.error = absorbing.description();
      });
  if (answered) return *reading;
  NetworkReading silent;
  silent.seen.stamp_error = kErrorNetworkTimeout;
  silent.failed = true;
  silent.number = kErrorNetworkTimeout;
  silent.error = kShareSilentError;
  return silent;
}

}  // namespace

VersionReading ReadVersions(Platform& platform, engine::DbEngine& dao,
                            const UpdatePaths& paths, bool another_start,
                            Absorbing& absorbing) {
  VersionReading versions;
  versions.another_start = another_start;
  engine::Database local_db;
  if (!another_start) {
    absorbing.Attempt(
        [&] { local_db = dao.DefaultWorkspace().OpenDatabase(paths.local); });
  }
  // The engine's "file already in use": Access holds the local copy.
  if (another_start || absorbing.number() == engine::kFileInUse) {
    versions.local_in_use = true;
    return versions;
  }
  versions.local_read =
      absorbing.Attempt([&] { ReadVersionRecord(local_db, &versions.local); });

  const NetworkReading network =
      ReadNetworkVersion(platform, dao.settings(), paths.network);
  versions.network_seen = network.seen;
  versions.network = network.version;
  versions.network_read = network.read;
  absorbing.Attempt([&] { local_db.Close(); });
  if (network.failed) {
    absorbing.Attempt([&] { throw Failure(network.number, network.error); });
  }
  return versions;
}

VersionCheckFacts CheckVer(Platform& platform, StartEnd& ending) {
  // Strict: the paths and the report's head.
  const UpdatePaths paths = VersionPaths(platform, AppFolder(platform));
  // Absorbing from here on.
  Absorbing absorbing;
  absorbing.Clear();
  engine::DbEngine dao(platform);
  SetUpEngine(platform, dao, absorbing);

  // Another start of this workstation reading or replacing the local copy
  // counts as another copy running: a second update beside the first one
  // could replace the checked file with a partial one, and an Access
  // started now would keep the first start from putting the new version
  // in place.
  uint32_t lock_error = 0;
  const std::unique_ptr<Lock> lock =
      LockLocalCopy(platform, paths.local, &lock_error);
  const bool another_start = !lock && lock_error == kErrorLockViolation;
  // An update the file server left half done is not kept until the next
  // update: the launcher's folder holds only whole files.
  if (lock) RemoveLeftover(platform, paths);

  const VersionReading versions =
      ReadVersions(platform, dao, paths, another_start, absorbing);
  // Step 4.
  if (versions.local_in_use) {
    // Another copy of the system holds the local copy. The pending request
    // stays for the start that follows.
    platform.desktop().MessageBox(messages::kM5, messages::kTitle,
                                  messages::kOkOnly);
    ending.Finish(StartOutcome::kM5);
  }
  const VersionRecord& local = versions.local;
  const VersionRecord& network = versions.network;

  // Step 5.
  bool replaced = false;
  // A master the digest file keeps out (its entry still on its way, as on a
  // replica in the middle of a publish) is not announced: the staff go on
  // with the version they have, without a notice at every start.
  if (versions.UpdateDue() && absorbing.Attempt([&] {
        CheckPublished(platform, paths.network, versions.network_seen);
      })) {
    platform.desktop().MessageBox(UpdateNotice(platform, local, network),
                                  messages::kTitle,
                                  messages::kUpdateNoticeFlags);
    replaced = absorbing.Attempt([&] {
      if (!lock) {
        throw Failure(lock_error,
                      "cannot keep other starts away from the local copy "
                      "(error " +
                          std::to_string(lock_error) + ")");
      }
      UpdateLocalCopy(platform, dao, paths, versions.network_seen);
    });
    if (replaced) {
      absorbing.Attempt(
          [&] { SetRegString(platform, kSettingsKey, "New", "Y"); });
    }
  }
  // Whatever call met the silent share, the reason is that it was silent.
  const std::string error = ending.share_given_up()
                                ? std::string(kShareSilentError)
                                : absorbing.description();
  // Step 6.
  if (!platform.processes().CommandArguments().empty()) {
    const VersionFacts facts{paths.local,  paths.network,
                             local.number, network.number,
                             replaced,     WithoutSecrets(platform, error)};
    platform.desktop().MessageBox(VersionReport(platform, facts),
                                  messages::kTitle, messages::kOkOnly);
  }
  VersionCheckFacts found;
  found.local_before = local.number;
  found.local_after = replaced ? network.number : local.number;
  found.network = network.number;
  found.replaced = replaced;
  found.error = error;
  return found;
}

}  // namespace zelmora
