#include "launcher/version_check.h"

#include <memory>

#include "common/absorbing.h"
#include "concealed/concealed_values.h"
#include "engine/db_engine.h"
#include "engine/engine_failure.h"
#include "launcher/local_copy_update.h"
#include "launcher/start_end.h"
#include "launcher/version_record.h"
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

}  // namespace zelmora
