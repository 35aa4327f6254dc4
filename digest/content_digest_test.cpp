#include "digest/content_digest.h"

#include <gtest/gtest.h>

#include "digest/file_digest.h"
#include "digest/murmur3.h"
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

// The algorithm's published check: the inputs {}, {0}, {0, 1}, ... {0..254}
// digested with the starting values 256, 255, ... 2, then their 256 digests (16
// bytes each, little-endian) digested with starting value 0; the first 4 bytes
// of that, read little-endian, are 0xB3ECE62A.
TEST(Murmur3Test, PublishedVerificationValue) {
  unsigned char key[256];
  std::string digests;
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    Murmur3 digest(static_cast<uint32_t>(256 - i));
    digest.Add(key, static_cast<size_t>(i));
    for (const uint32_t word : digest.Value().words) {
      for (int byte = 0; byte < 4; ++byte) {
        digests += static_cast<char>(word >> (8 * byte));
      }
    }
  }
  EXPECT_EQ(Murmur3Of(digests.data(), digests.size()).words[0], 0xB3ECE62Au);
}

TEST(Murmur3Test, InPartsOfAnySizeAlike) {
  const std::string pattern = Pattern().substr(0, 1000);
  for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16},
                              size_t{17}, size_t{999}}) {
    const Digest whole = Murmur3Of(pattern.data(), length);
    for (size_t part = 1; part <= 33; ++part) {
      Murmur3 digest;
      for (size_t at = 0; at < length; at += part) {
        digest.Add(pattern.data() + at, std::min(part, length - at));
      }
      EXPECT_EQ(digest.Value(), whole) << length << " in parts of " << part;
    }
  }
}

TEST(ContentDigestTest, FixedValuesAndTheirComposition) {
  EXPECT_EQ(DigestText(DigestOf("")), "e028ae414772b0844772b0844772b084");
  EXPECT_EQ(DigestText(DigestOf("abc")), "a1be92edda0cecc62b5cb4a28898919f");
  const std::string pattern = Pattern();
  const Digest whole = DigestOf(pattern);
  EXPECT_EQ(DigestText(whole), "9f011d643c732a5525eb5ebb01697c36");
  // The composition, spelled out: each piece's digest, then the length and
  // those digests.
  std::vector<Digest> pieces;
  for (size_t at = 0; at < pattern.size(); at += kDigestPiece) {
    pieces.push_back(
        Murmur3Of(pattern.data() + at,
                  std::min<size_t>(kDigestPiece, pattern.size() - at)));
  }
  EXPECT_EQ(CombinePieceDigests(pattern.size(), pieces), whole);
}

TEST(ContentDigestTest, InPartsOnSeveralCoresAndFromAFileAlike) {
  const std::string pattern = Pattern();
  const Digest whole = DigestOf(pattern);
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
  Digest read;
  ASSERT_EQ(DigestOfFile(*file, pattern.size(), &read), 0u);
  EXPECT_EQ(read, whole);
  std::vector<Digest> pieces(PieceCount(pattern.size()));
  ASSERT_EQ(pieces.size(), 3u);
  ASSERT_EQ(DigestPieces(*file, pattern.size(), 1, 2, &pieces), 0u);
  ASSERT_EQ(DigestPieces(*file, pattern.size(), 0, 2, &pieces), 0u);
  EXPECT_EQ(CombinePieceDigests(pattern.size(), pieces), whole);
  // A file that ends early is not digested as if it were whole.
  EXPECT_EQ(DigestOfFile(*file, pattern.size() + 1, &read), kErrorHandleEof);
}

TEST(ContentDigestTest, OneWrongByteAnywhereChangesIt) {
  const std::string pattern = Pattern();
  const Digest whole = DigestOf(pattern);
  for (const size_t at :
       {size_t{0}, size_t{15}, size_t{16}, kDigestPiece - 1, kDigestPiece,
        pattern.size() / 2, pattern.size() - 1}) {
    std::string damaged = pattern;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_NE(DigestOf(damaged), whole) << "byte " << at;
  }
  EXPECT_NE(DigestOf(pattern.substr(0, pattern.size() - 1)), whole);
  EXPECT_NE(DigestOf(pattern + '\0'), whole);
}

TEST(ContentDigestTest, TextRoundTrip) {
  Digest digest;
  const std::string text = "0123456789abcdef00000000ffffffff";
  ASSERT_TRUE(ParseDigestText(text, &digest));
  EXPECT_EQ(digest.words[0], 0x01234567u);
  EXPECT_EQ(digest.words[3], 0xffffffffu);
  EXPECT_EQ(DigestText(digest), text);
  for (const char* bad :
       {"", "0123456789ABCDEF00000000ffffffff",
        "0123456789abcdef00000000fffffff", "0123456789abcdef00000000ffffffff0",
        "0123456789abcdeg00000000ffffffff"}) {
    EXPECT_FALSE(ParseDigestText(bad, &digest)) << bad;
  }
}

}  // namespace
}  // namespace zelmora
