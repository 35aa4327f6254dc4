// The version a copy of the database records about itself: the first
// record of its table "msysver".
#pragma once

#include <string>

#include "engine/db_engine.h"

namespace zelmora {

struct VersionRecord {
  double number = 0;   // "ver" read as a number; 0 when empty or null
  engine::Value date;  // "ver_date" as stored
};

// Raises the engine's Failure when the table or its first record cannot be
// read; `*record` keeps what was read before the failure.
void ReadVersionRecord(engine::Database& database, VersionRecord* record);

// Opens the copy at `path` in the engine's default workspace, reads its
// version and closes it. Raises the engine's Failure.
VersionRecord ReadVersionOf(engine::DbEngine& engine, const std::string& path);

}  // namespace zelmora
