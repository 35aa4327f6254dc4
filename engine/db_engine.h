// The database engine as the launcher uses it, shaped after DAO: an engine
// with its three settings, a default workspace that opens databases, a
// database that opens table recordsets, and a recordset standing on a record
// whose fields give variants. It reads Jet 3 and Jet 4 files without DAO and
// only through the platform, so the Win32 build opens files the Windows way.
//
//   engine::DbEngine dao(platform);
//   dao.SetSystemDB(workgroup_path);
//   dao.SetDefaultPassword(password);
//   dao.SetDefaultUser(user);
//   engine::Database db = dao.DefaultWorkspace().OpenDatabase(path);
//   engine::Recordset rs = db.OpenRecordset("msysver", engine::kOpenTable);
//   engine::Value ver = rs.Field("ver");
//   db.Close();
//
// Every failure is a zelmora::Failure carrying Jet's number (3024, 3028,
// 3044, 3045, 3051, 3078, 3265, 3021, 3343, ...). No description ever holds
// the user name, the password or the workgroup file's path or name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "engine/engine_failure.h"
#include "engine/value.h"
#include "platform/platform.h"

namespace zelmora::engine {

// Recordset types, as DAO numbers them. All of them read the table in
// storage order here; the engine never writes.
enum RecordsetType {
  kOpenTable = 1,
  kOpenDynaset = 2,
  kOpenSnapshot = 4,
  kOpenForwardOnly = 8,
};

struct DatabaseState;
struct RecordsetState;

class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;

  // True when there is no current record: the table is empty or MoveNext
  // went past the last record.
  bool eof() const;
  // The current record's value of field `name` (ASCII case ignored).
  // 3265 for an unknown field, 3021 without a current record.
  Value Field(const std::string& name) const;
  std::vector<std::string> FieldNames() const;
  void MoveNext();
  void Close();

 private:
  friend class Database;
  std::unique_ptr<RecordsetState> state_;
};

class Database {
 public:
  Database();
  ~Database();
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;

  // A recordset on table `name`, standing on its first record. 3078 when
  // there is no such table.
  Recordset OpenRecordset(const std::string& name, int type = kOpenTable);
  // Names of the tables that are not system tables.
  std::vector<std::string> TableNames();
  // Releases the file; recordsets opened on this database stop working.
  void Close();

  int jet_version() const;      // 3 or 4
  bool read_only() const;       // always: the engine only reads
  uint64_t bytes_read() const;  // from the file, since it was opened

 private:
  friend class Workspace;
  std::shared_ptr<DatabaseState> state_;
};

class DbEngine;

class Workspace {
 public:
  // Opens `path` for reading, sharing it with readers and writers.
  // 3024 file not found, 3044 invalid path, 3045 the file is held
  // exclusively elsewhere, 3051 access denied, 3343 not a database, 3028 the
  // workgroup file is unreadable (checked until a first open succeeds).
  Database OpenDatabase(const std::string& path);

 private:
  friend class DbEngine;
  explicit Workspace(DbEngine& engine) : engine_(engine) {}
  DbEngine& engine_;
};

// What an engine has been told, and whether it has found its workgroup
// file: enough to set up another engine alike.
struct EngineSettings {
  bool system_db_set = false;
  bool workgroup_checked = false;
  std::string system_db;
  std::string password;
  std::string user;
};

class DbEngine {
 public:
  explicit DbEngine(Platform& platform);
  // An engine set up as another was, working on `platform` (a worker's
  // view of the share, say).
  DbEngine(Platform& platform, const EngineSettings& settings);
  DbEngine(const DbEngine&) = delete;
  DbEngine& operator=(const DbEngine&) = delete;

  void SetSystemDB(const std::string& path);
  void SetDefaultPassword(const std::string& password);
  void SetDefaultUser(const std::string& user);
  Workspace& DefaultWorkspace() { return workspace_; }
  EngineSettings settings() const;

 private:
  friend class Workspace;
  void CheckWorkgroup();
  Secrets secrets() const;

  Platform& platform_;
  Workspace workspace_;
  EngineSettings settings_;
};

}  // namespace zelmora::engine
