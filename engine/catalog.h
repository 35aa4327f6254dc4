// The catalog: the system table at page 2 that names every object of the
// database (an application has hundreds: forms, reports, modules, queries),
// tables among them. A table's entry carries its definition page in the low
// 24 bits of its id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/page_file.h"
#include "engine/table_def.h"

namespace zelmora::engine {

struct CatalogEntry {
  std::string name;
  int32_t id = 0;
  int16_t type = 0;
  uint32_t flags = 0;
  uint32_t definition_page() const {
    return static_cast<uint32_t>(id) & 0xffffff;
  }
  bool is_user_table() const { return (flags & kSystemObjectFlags) == 0; }
};

class Catalog {
 public:
  Catalog(PageFile& file, const CodePageText& text);
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Visits the tables' entries in storage order until `visit` returns
  // false; the names of other objects are never decoded.
  void ForEachTable(const std::function<bool(const CatalogEntry&)>& visit);
  // The definition page of the table named `name` (case of ASCII letters
  // ignored); 0 when there is none. Stops reading at the first match.
  uint32_t FindTable(const std::string& name);
  // Names of the tables that are not system tables, in storage order.
  std::vector<std::string> UserTables();

 private:
  PageFile& file_;
  CodePageText text_;
  TableDef table_;
  const Column* id_ = nullptr;
  const Column* name_ = nullptr;
  const Column* type_ = nullptr;
  const Column* flags_ = nullptr;
};

}  // namespace zelmora::engine
