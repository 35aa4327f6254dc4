#include "digest/content_digest.h"

#include <gtest/gtest.h>

#include "digest/file_digest.h"
#include "digest/xxh64.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

// 20 MiB and a little: three pieces, the last one short.
std::string Pattern() {
  std::string bytes((20u << 20) + 123, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + (i >> 9)) & 255);
  }
  return bytes;
}

// Values from the reference tool of the algorithm (xxhsum -H1).
TEST(Xxh64Test, KnownValues) {
  const std::string counting = [] {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
    return bytes;
  }();
  const struct {
    std::string input;
    uint64_t digest;
  } cases[] = {
      {"", 0xef46db3751d8e999ull},
      {"a", 0xd24ec4f1a98c6e5bull},
      {"abc", 0x44bc2cf5ad770999ull},
      {"0123456789abcdefghijklmnopqrstuvwxyz0123456789", 0x4ae5684cd402fbb4ull},
      {counting, 0x6ac1e58032166597ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Xxh64Of(c.input.data(), c.input.size()), c.digest) << c.input;
    // The same, fed in parts of every size up to 33 bytes.
    for (size_t part = 1; part <= 33; ++part) {
      Xxh64 digest;
      for (size_t at = 0; at < c.input.size(); at += part) {
        digest.Add(c.input.data() + at, std::min(part, c.input.size() - at));
      }
      EXPECT_EQ(digest.Value(), c.digest) << c.input << " in parts of " << part;
    }
  }
}

// The pieces' composition, checked against xxhsum -H1 of each piece and of
// the length and the pieces' digests laid out little-endian.
TEST(ContentDigestTest, KnownValues) {
  EXPECT_EQ(DigestOf(""), 0x34c96acdcadb1bbbull);
  EXPECT_EQ(DigestOf("abc"), 0x43a9b8a39ced8c78ull);
  const std::string pattern = Pattern();
  EXPECT_EQ(DigestOf(pattern), 0xa5ef0082354ca571ull);
  EXPECT_EQ(DigestText(0xa5ef0082354ca571ull), "a5ef0082354ca571");
}

TEST(ContentDigestTest, InPartsOnSeveralCoresAndFromAFileAlike) {
  const std::string pattern = Pattern();
  const uint64_t whole = DigestOf(pattern);
  ContentDigest parts;
  for (size_t at = 0, part = 1; at < pattern.size();
       at += part, part = part * 3 + 1) {
    parts.Add(pattern.data() + at, std::min(part, pattern.size() - at));
  }
  EXPECT_EQ(parts.Value(), whole);

  FakePlatform fake;
  fake.PutFile("C:\\Zelmora\\copy", pattern);
  uint32_t error = 0;
  std::unique_ptr<File> file =
      fake.OpenFile("C:\\Zelmora\\copy", FileAccess::kRead, FileShare::kRead,
                    FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file);
  uint64_t read = 0;
  ASSERT_EQ(DigestOfFile(*file, pattern.size(), &read), 0u);
  EXPECT_EQ(read, whole);
  std::vector<uint64_t> pieces(PieceCount(pattern.size()));
  ASSERT_EQ(pieces.size(), 3u);
  ASSERT_EQ(DigestPieces(*file, pattern.size(), 1, 2, &pieces), 0u);
  ASSERT_EQ(DigestPieces(*file, pattern.size(), 0, 2, &pieces), 0u);
  EXPECT_EQ(CombinePieceDigests(pattern.size(), pieces), whole);
  // A file that ends early is not digested as if it were whole.
  EXPECT_EQ(DigestOfFile(*file, pattern.size() + 1, &read), kErrorHandleEof);
}

TEST(ContentDigestTest, OneWrongByteAnywhereChangesIt) {
  const std::string pattern = Pattern();
  const uint64_t whole = DigestOf(pattern);
  for (const size_t at :
       {size_t{0}, size_t{31}, size_t{32}, kDigestPiece - 1, kDigestPiece,
        pattern.size() / 2, pattern.size() - 1}) {
    std::string damaged = pattern;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_NE(DigestOf(damaged), whole) << "byte " << at;
  }
  EXPECT_NE(DigestOf(pattern.substr(0, pattern.size() - 1)), whole);
  EXPECT_NE(DigestOf(pattern + '\0'), whole);
}

TEST(ContentDigestTest, TextRoundTrip) {
  uint64_t digest = 0;
  EXPECT_TRUE(ParseDigestText("0123456789abcdef", &digest));
  EXPECT_EQ(digest, 0x0123456789abcdefull);
  for (const char* bad : {"", "0123456789ABCDEF", "0123456789abcde",
                          "0123456789abcdef0", "0123456789abcdeg"}) {
    EXPECT_FALSE(ParseDigestText(bad, &digest)) << bad;
  }
}

}  // namespace
}  // namespace zelmora
