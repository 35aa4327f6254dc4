#include "launcher/version_db_for_tests.h"

#include <optional>

#include "engine/format.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora {

std::string VersionDb(const std::string& ver, uint32_t filler_mb) {
  engine::WriterTable table;
  table.name = "msysver";
  table.columns = {{"ver", engine::kTypeText},
                   {"ver_date", engine::kTypeDateTime}};
  table.rows.push_back({ver, std::optional<std::string>("2026-01-15")});
  engine::WriterOptions options;
  options.version = 3;
  options.filler_mb = filler_mb;
  std::string bytes;
  engine::WriteJetDatabase(
      options, {table}, [&](const uint8_t* data, size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
      });
  return bytes;
}

}  // namespace zelmora
