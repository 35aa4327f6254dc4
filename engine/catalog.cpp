#include "engine/catalog.h"

#include "engine/row.h"
#include "engine/table_cursor.h"

namespace zelmora::engine {
namespace {

// The catalog's numbers are whole 32-bit values; a damaged definition may
// hand over any double, which counts as no value rather than being cast.
int64_t Whole(const Value& value) {
  if (value.kind() != Value::Kind::kNumber) return 0;
  const double number = value.number();
  if (!(number >= -2147483648.0 && number <= 4294967295.0)) return 0;
  return static_cast<int64_t>(number);
}

}  // namespace

Catalog::Catalog(PageFile& file, const CodePageText& text)
    : file_(file), text_(text), table_(ReadTableDef(file, kCatalogPage, text)) {
  id_ = table_.Find("Id");
  name_ = table_.Find("Name");
  type_ = table_.Find("Type");
  flags_ = table_.Find("Flags");
  if (!id_ || !name_ || !type_) ThrowBadFormat();
}

void Catalog::ForEachTable(
    const std::function<bool(const CatalogEntry&)>& visit) {
  TableCursor cursor(file_, table_);
  RowDecoder decoder(file_, text_);
  while (cursor.Next()) {
    decoder.Load(table_, cursor.row());
    CatalogEntry entry;
    entry.type = static_cast<int16_t>(Whole(decoder.Get(*type_)));
    if (entry.type != kObjectTable) continue;
    entry.name = decoder.Get(*name_).text();
    entry.id = static_cast<int32_t>(Whole(decoder.Get(*id_)));
    if (flags_) {
      entry.flags = static_cast<uint32_t>(Whole(decoder.Get(*flags_)));
    }
    if (!visit(entry)) return;
  }
}

uint32_t Catalog::FindTable(const std::string& name) {
  uint32_t found = 0;
  ForEachTable([&](const CatalogEntry& entry) {
    if (SameName(entry.name, name)) {
      found = entry.definition_page();
    }
    return found == 0;
  });
  return found;
}

std::vector<std::string> Catalog::UserTables() {
  std::vector<std::string> names;
  ForEachTable([&](const CatalogEntry& entry) {
    if (entry.is_user_table()) names.push_back(entry.name);
    return true;
  });
  return names;
}

}  // namespace zelmora::engine
