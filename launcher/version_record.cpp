#include "launcher/version_record.h"

#include "launcher/version_number.h"

namespace zelmora {

void ReadVersionRecord(engine::Database& database, VersionRecord* record) {
  engine::Recordset versions =
      database.OpenRecordset("msysver", engine::kOpenTable);
  const engine::Value ver = versions.Field("ver");
  switch (ver.kind()) {
    case engine::Value::Kind::kText:
      record->number = LeadingNumber(ver.text());
      break;
    case engine::Value::Kind::kNumber:
      record->number = ver.number();
      break;
    default:
      record->number = 0;
  }
  record->date = versions.Field("ver_date");
}

VersionRecord ReadVersionOf(engine::DbEngine& engine, const std::string& path) {
  engine::Database database = engine.DefaultWorkspace().OpenDatabase(path);
  VersionRecord record;
  ReadVersionRecord(database, &record);
  database.Close();
  return record;
}

}  // namespace zelmora
