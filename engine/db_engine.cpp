#include "engine/db_engine.h"

#include <new>

#include "engine/catalog.h"
#include "engine/page_file.h"
#include "engine/row.h"
#include "engine/table_cursor.h"
#include "engine/table_def.h"

namespace zelmora::engine {

struct DatabaseState {
  std::string path;
  Secrets secrets;
  std::unique_ptr<PageFile> file;
  CodePageText text;
  bool read_only = false;
  uint64_t bytes_read_at_close = 0;
};

struct RecordsetState {
  std::shared_ptr<DatabaseState> database;
  TableDef table;
  std::unique_ptr<TableCursor> cursor;
  std::unique_ptr<RowDecoder> decoder;
  bool on_record = false;
};

namespace {

constexpr long kOutOfMemory = 7;

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs a reading step; a damaged-format failure raised deep inside gains
// the database's name, and running out of memory becomes a failure too.
template <typename Step>
auto Guarded(const DatabaseState& database, Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const Failure& failure) {
    if (failure.number() == kBadFormat) {
      throw MakeFailure(kBadFormat, database.path, database.secrets);
    }
    throw;
  } catch (const std::bad_alloc&) {
    throw Failure(kOutOfMemory, "Out of memory.");
  }
}

PageFile& OpenFileOf(const std::shared_ptr<DatabaseState>& state) {
  if (!state || !state->file) throw MakeFailure(kObjectClosed);
  return *state->file;
}

}  // namespace

// --- Recordset ---

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

bool Recordset::eof() const {
  if (!state_) throw MakeFailure(kObjectClosed);
  return !state_->on_record;
}

Value Recordset::Field(const std::string& name) const {
  if (!state_) throw MakeFailure(kObjectClosed);
  OpenFileOf(state_->database);
  const Column* column = state_->table.Find(name);
  if (!column) throw MakeFailure(kItemNotFound);
  if (!state_->on_record) throw MakeFailure(kNoCurrentRecord);
  return Guarded(*state_->database,
                 [&] { return state_->decoder->Get(*column); });
}

std::vector<std::string> Recordset::FieldNames() const {
  if (!state_) throw MakeFailure(kObjectClosed);
  std::vector<std::string> names;
  for (const Column& column : state_->table.columns) {
    names.push_back(column.name);
  }
  return names;
}

void Recordset::MoveNext() {
  if (!state_) throw MakeFailure(kObjectClosed);
  OpenFileOf(state_->database);
  if (!state_->on_record) throw MakeFailure(kNoCurrentRecord);
  Guarded(*state_->database, [&] {
    state_->on_record = state_->cursor->Next();
    if (state_->on_record) {
      state_->decoder->Load(state_->table, state_->cursor->row());
    }
  });
}

void Recordset::Close() { state_.reset(); }

// --- Database ---

Database::Database() = default;
Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

Recordset Database::OpenRecordset(const std::string& name, int type) {
  PageFile& file = OpenFileOf(state_);
  if (type != kOpenTable && type != kOpenDynaset && type != kOpenSnapshot &&
      type != kOpenForwardOnly) {
    throw MakeFailure(kInvalidArgument);
  }
  Recordset recordset;
  Guarded(*state_, [&] {
    Catalog catalog(file, state_->text);
    const uint32_t page = catalog.FindTable(name);
    if (page == 0) throw MakeFailure(kTableNotFound, name, state_->secrets);
    auto rs = std::make_unique<RecordsetState>();
    rs->database = state_;
    rs->table = ReadTableDef(file, page, state_->text);
    rs->cursor = std::make_unique<TableCursor>(file, rs->table);
    rs->decoder = std::make_unique<RowDecoder>(file, state_->text);
    rs->on_record = rs->cursor->Next();
    if (rs->on_record) rs->decoder->Load(rs->table, rs->cursor->row());
    recordset.state_ = std::move(rs);
  });
  return recordset;
}

std::vector<std::string> Database::TableNames() {
  PageFile& file = OpenFileOf(state_);
  return Guarded(*state_,
                 [&] { return Catalog(file, state_->text).UserTables(); });
}

void Database::Close() {
  if (state_ && state_->file) {
    state_->bytes_read_at_close = state_->file->bytes_read();
    state_->file.reset();
  }
}

int Database::jet_version() const {
  return OpenFileOf(state_).format().jet4 ? 4 : 3;
}

bool Database::read_only() const { return state_ && state_->read_only; }

uint64_t Database::bytes_read() const {
  if (!state_) return 0;
  return state_->file ? state_->file->bytes_read()
                      : state_->bytes_read_at_close;
}

// --- Workspace ---

Database Workspace::OpenDatabase(const std::string& path) {
  engine_.CheckWorkgroup();
  auto state = std::make_shared<DatabaseState>();
  state->path = path;
  state->secrets = engine_.secrets();
  Platform& platform = engine_.platform_;
  uint32_t error = 0;
  // Reading only, and letting others read and write: an open for writing
  // would be refused by every process that keeps writers out of the file
  // (another start copying the network copy), and would keep such a
  // process out while it lasts. A read-only file, folder or share lets a
  // reader in too. A holder that shares nothing (Access with /excl) still
  // refuses the open, which is how a running copy shows.
  std::unique_ptr<File> file =
      platform.files().OpenFile(path, FileAccess::kRead, FileShare::kReadWrite,
                                FileCreation::kOpenExisting, &error);
  state->read_only = true;
  if (!file) {
    switch (error) {
      case kErrorFileNotFound:
        throw MakeFailure(kFileNotFound, path, state->secrets);
      case kErrorPathNotFound:
      case kErrorInvalidName:
        throw MakeFailure(kInvalidPath, path, state->secrets);
      case kErrorSharingViolation:
      case kErrorLockViolation:
        throw MakeFailure(kFileInUse, path, state->secrets);
      case kErrorAccessDenied:
        throw MakeFailure(kCannotOpen, path, state->secrets);
      default:
        throw MakeFailure(kDiskError);
    }
  }
  Guarded(*state, [&] {
    state->file = std::make_unique<PageFile>(std::move(file));
    state->text = CodePageText(state->file->code_page(), &platform.locale());
  });
  Database database;
  database.state_ = std::move(state);
  return database;
}

// --- DbEngine ---

DbEngine::DbEngine(Platform& platform)
    : platform_(platform), workspace_(*this) {}

DbEngine::DbEngine(Platform& platform, const EngineSettings& settings)
    : platform_(platform), workspace_(*this), settings_(settings) {}

EngineSettings DbEngine::settings() const { return settings_; }

void DbEngine::SetSystemDB(const std::string& path) {
  settings_.system_db = path;
  settings_.system_db_set = true;
}

void DbEngine::SetDefaultPassword(const std::string& password) {
  settings_.password = password;
}

void DbEngine::SetDefaultUser(const std::string& user) {
  settings_.user = user;
}

Secrets DbEngine::secrets() const {
  Secrets secrets;
  secrets.Set({settings_.system_db, FileName(settings_.system_db),
               settings_.user, settings_.password});
  return secrets;
}

void DbEngine::CheckWorkgroup() {
  // Like Jet, the engine starts on the first open and needs its workgroup
  // file then; once started, later changes to the setting do not matter.
  if (!settings_.system_db_set || settings_.workgroup_checked) return;
  uint32_t error = 0;
  std::unique_ptr<File> file =
      settings_.system_db.empty()
          ? nullptr
          : platform_.files().OpenFile(settings_.system_db, FileAccess::kRead,
                                       FileShare::kReadWrite,
                                       FileCreation::kOpenExisting, &error);
  if (!file) throw MakeFailure(kWorkgroupUnavailable);
  settings_.workgroup_checked = true;
}

}  // namespace zelmora::engine
