// libFuzzer target: the input is a database file. It is opened the way the
// launcher opens one, its tables are listed and every field of every record
// is read. Any outcome but success or a zelmora::Failure is a finding, and so
// is anything the sanitizers see.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/db_engine.h"
#include "platform/fake_platform.h"

namespace {

constexpr char kPath[] = "C:\\fuzz\\input.mdb";

// The input as the one file there is, read in place.
class InputFile : public zelmora::File {
 public:
  InputFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = offset >= size_ ? 0 : std::min<uint64_t>(size, size_ - offset);
    if (*got) std::memcpy(buffer, data_ + offset, *got);
    return 0;
  }
  uint32_t WriteAt(uint64_t, const void*, size_t) override {
    return zelmora::kErrorAccessDenied;
  }
  uint32_t Size(uint64_t* size) override {
    *size = size_;
    return 0;
  }
  uint32_t Flush() override { return 0; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class InputPlatform : public zelmora::FakePlatform {
 public:
  InputPlatform(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<zelmora::File> OpenFile(const std::string&,
                                          zelmora::FileAccess,
                                          zelmora::FileShare,
                                          zelmora::FileCreation,
                                          uint32_t* error) override {
    *error = 0;
    return std::make_unique<InputFile>(data_, size_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

void ReadTable(zelmora::engine::Database& db, const std::string& name) {
  zelmora::engine::Recordset rs = db.OpenRecordset(name);
  const std::vector<std::string> fields = rs.FieldNames();
  for (; !rs.eof(); rs.MoveNext()) {
    for (const std::string& field : fields) rs.Field(field).ToText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputPlatform platform(data, size);
  zelmora::engine::DbEngine engine(platform);
  try {
    zelmora::engine::Database db =
        engine.DefaultWorkspace().OpenDatabase(kPath);
    try {
      zelmora::engine::Recordset rs = db.OpenRecordset("msysver");
      if (!rs.eof()) rs.Field("ver").ToText();
    } catch (const zelmora::Failure&) {
    }
    for (const std::string& table : db.TableNames()) {
      try {
        ReadTable(db, table);
      } catch (const zelmora::Failure&) {
      }
    }
  } catch (const zelmora::Failure&) {
  }
  return 0;
}
