#include "engine/page_file.h"

#include <cstring>

#include "engine/rc4.h"

namespace zelmora::engine {
namespace {

constexpr uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
constexpr char kJetName[] = "Standard Jet DB";
constexpr char kAceName[] = "Standard ACE DB";
constexpr size_t kNameOffset = 4;
constexpr size_t kNameSize = sizeof kJetName;  // with its NUL

}  // namespace

PageFile::PageFile(std::unique_ptr<File> file) : file_(std::move(file)) {
  uint64_t size = 0;
  if (file_->Size(&size) != 0) ThrowBadFormat();
  // The version byte decides the page size, so the header is read in two
  // steps: the common prefix, then the rest of its page.
  std::vector<uint8_t> prefix = ReadRaw(0, kHeaderVersionOffset + 1);
  if (std::memcmp(prefix.data(), kMagic, sizeof kMagic) != 0) ThrowBadFormat();
  const char* name = reinterpret_cast<const char*>(prefix.data() + kNameOffset);
  if (std::memcmp(name, kJetName, kNameSize) != 0 &&
      std::memcmp(name, kAceName, kNameSize) != 0) {
    ThrowBadFormat();
  }
  const uint8_t version = prefix[kHeaderVersionOffset];
  if (version == 0) {
    format_ = JetFormat::Jet3();
  } else if (version <= 6) {
    format_ = JetFormat::Jet4();
  } else {
    ThrowBadFormat();
  }
  // Jet only ever grows a file by whole pages; anything else was cut short.
  if (size < format_.page_size || size % format_.page_size != 0) {
    ThrowBadFormat();
  }
  const uint64_t pages = size / format_.page_size;
  page_count_ = pages > 0xffffffu ? 0xffffffu : static_cast<uint32_t>(pages);

  std::vector<uint8_t> rest =
      ReadRaw(prefix.size(), format_.page_size - prefix.size());
  std::vector<uint8_t> header = std::move(prefix);
  header.insert(header.end(), rest.begin(), rest.end());
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey,
      header.data() + format_.header_mask_offset, format_.header_mask_size);
  Bytes bytes(header.data(), header.size());
  code_page_ = bytes.U16(kHeaderCodePageOffset);
  database_key_ = bytes.U32(kHeaderKeyOffset);
  slots_[0].number = 0;
  slots_[0].last_use = ++clock_;
  slots_[0].page =
      Page(std::make_shared<const std::vector<uint8_t>>(std::move(header)));
}

std::vector<uint8_t> PageFile::ReadRaw(uint64_t offset, size_t size) {
  std::vector<uint8_t> buffer(size);
  size_t got = 0;
  const uint32_t error = file_->ReadAt(offset, buffer.data(), size, &got);
  bytes_read_ += got;
  if (error != 0 || got != size) ThrowBadFormat();
  return buffer;
}

Page PageFile::Read(uint32_t number) {
  if (number >= page_count_) ThrowBadFormat();
  Slot* victim = &slots_[0];
  for (Slot& slot : slots_) {
    if (slot.last_use != 0 && slot.number == number) {
      slot.last_use = ++clock_;
      return slot.page;
    }
    if (slot.last_use < victim->last_use) victim = &slot;
  }
  std::vector<uint8_t> data = ReadRaw(
      static_cast<uint64_t>(number) * format_.page_size, format_.page_size);
  if (database_key_ != 0 && number != 0) {
    ApplyPageKey(database_key_, number, data.data(), data.size());
  }
  victim->number = number;
  victim->last_use = ++clock_;
  victim->page =
      Page(std::make_shared<const std::vector<uint8_t>>(std::move(data)));
  return victim->page;
}

}  // namespace zelmora::engine
