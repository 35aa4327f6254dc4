#include "digest/digest_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/failure.h"
#include "digest/content_digest.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kMaster[] = "N:\\share\\zelmora.mde";
const char kDigestFile[] = "N:\\share\\zelmora.mde.digest";

const std::vector<DigestEntry> kEntries = {
    {{219152384, 133512345678901234ull},
     6,
     {{0x01234567, 0x89abcdef, 0x02468ace, 0x13579bdf}}},
    {{2048, 1}, 2.5, {{0xfedcba98, 0x76543210, 0, 1}}},
    {{0, 0}, 0.1, {}},
};

TEST(DigestFileTest, TextIsPinnedAndReadsBack) {
  const std::string text = DigestFileText({kEntries[0]});
  EXPECT_EQ(text.substr(0, text.rfind("check ")),
            "zelmora digest file 1\r\n"
            "master 219152384 133512345678901234 6 "
            "0123456789abcdef02468ace13579bdf\r\n");
  std::vector<DigestEntry> read;
  ASSERT_TRUE(ParseDigestFile(DigestFileText(kEntries), &read));
  EXPECT_EQ(read, kEntries);
  ASSERT_TRUE(ParseDigestFile(DigestFileText({}), &read));
  EXPECT_TRUE(read.empty());
}

// A wrong byte anywhere is damage, never another digest or another file.
TEST(DigestFileTest, EveryChangedByteIsDamage) {
  const std::string text = DigestFileText(kEntries);
  std::vector<DigestEntry> read;
  for (size_t at = 0; at < text.size(); ++at) {
    for (const char bit : {'\x01', '\x40'}) {
      std::string damaged = text;
      damaged[at] = static_cast<char>(damaged[at] ^ bit);
      EXPECT_FALSE(ParseDigestFile(damaged, &read)) << "byte " << at;
      EXPECT_TRUE(read.empty());
    }
  }
  EXPECT_FALSE(ParseDigestFile(text.substr(0, text.size() - 1), &read));
  EXPECT_FALSE(ParseDigestFile(text + "\r\n", &read));
  EXPECT_FALSE(ParseDigestFile("", &read));
}

// Lines the tool never writes are refused even with a right check line.
TEST(DigestFileTest, OnlyWhatTheToolWrites) {
  const auto with_check = [](const std::string& body) {
    return body + "check " + DigestText(Murmur3Of(body.data(), body.size())) +
           "\r\n";
  };
  std::vector<DigestEntry> read;
  ASSERT_TRUE(
      ParseDigestFile(with_check("zelmora digest file 1\r\nmaster 1 2 3 "
                                 "00000000000000000000000000000004\r\n"),
                      &read));
  const char* bodies[] = {
      "zelmora digest file 2\r\n",
      "zelmora digest file 1\n",
      "zelmora digest file 1\r\nmaster 1 2 3 00000000000000000000000000000004 "
      "\r\n",
      "zelmora digest file 1\r\nmaster  1 2 3 "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster 1 2 inf "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster 1 2 nan "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster -1 2 3 "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster 18446744073709551616 2 3 "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster 1 2 3 "
      "0000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\nmaster 1 2 1e999 "
      "00000000000000000000000000000004\r\n",
      "zelmora digest file 1\r\n\r\n",
  };
  for (const char* body : bodies) {
    EXPECT_FALSE(ParseDigestFile(with_check(body), &read)) << body;
  }
  std::string many = "zelmora digest file 1\r\n";
  for (size_t i = 0; i <= kDigestFileMaxEntries; ++i) {
    many += "master 1 2 3 00000000000000000000000000000004\r\n";
  }
  EXPECT_FALSE(ParseDigestFile(with_check(many), &read));
}

TEST(DigestFileTest, AnEntryBelongsToOneLengthTimeAndVersion) {
  const DigestEntry& entry = kEntries[0];
  EXPECT_EQ(FindDigestEntry(kEntries, entry.stamp, 6), &kEntries[0]);
  FileStamp other = entry.stamp;
  other.length += 1;
  EXPECT_EQ(FindDigestEntry(kEntries, other, 6), nullptr);
  other = entry.stamp;
  other.last_write += 1;
  EXPECT_EQ(FindDigestEntry(kEntries, other, 6), nullptr);
  EXPECT_EQ(FindDigestEntry(kEntries, entry.stamp, 6.5), nullptr);
}

TEST(DigestFileTest, LookUpTellsEachState) {
  using State = PublishedDigest::State;
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  const DigestEntry& entry = kEntries[1];
  const auto look = [&] {
    return LookUpPublishedDigest(fake, kMaster, entry.stamp, entry.version);
  };
  EXPECT_EQ(look().state, State::kNoFile);

  fake.PutFile(kDigestFile, DigestFileText(kEntries));
  PublishedDigest published = look();
  EXPECT_EQ(published.state, State::kFound);
  EXPECT_EQ(published.digest, entry.digest);
  EXPECT_EQ(published.entries, kEntries);

  fake.PutFile(kDigestFile, DigestFileText({kEntries[0]}));
  EXPECT_EQ(look().state, State::kNoEntry);

  fake.on_read = [](const std::string&, uint64_t, char* bytes, size_t size) {
    if (size > 40) bytes[40] ^= 1;
  };
  EXPECT_EQ(look().state, State::kDamaged);
  fake.on_read = nullptr;
  fake.PutFile(kDigestFile, std::string(kDigestFileMaxBytes + 1, 'x'));
  EXPECT_EQ(look().state, State::kDamaged);

  fake.PutFile(kDigestFile, DigestFileText(kEntries));
  fake.fault = [](FakeOperation op, const std::string&) {
    return op == FakeOperation::kRead ? 1117u : 0u;
  };
  published = look();
  EXPECT_EQ(published.state, State::kUnreadable);
  EXPECT_EQ(published.error, 1117u);
}

TEST(DigestFileTest, WrittenBesideFlushedThenRenamed) {
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kDigestFile, "old");
  std::vector<std::string> seen;
  fake.fault = [&seen](FakeOperation op, const std::string& path) {
    seen.push_back(FakeOperationName(op) + std::string(" ") + path);
    return 0u;
  };
  WriteDigestFile(fake, kDigestFile, kEntries, 0);
  std::vector<DigestEntry> read;
  ASSERT_TRUE(ParseDigestFile(fake.FileBytes(kDigestFile), &read));
  EXPECT_EQ(read, kEntries);
  EXPECT_FALSE(fake.HasFile(std::string(kDigestFile) + kDigestWorkingSuffix));
  const std::string working = std::string(kDigestFile) + kDigestWorkingSuffix;
  const std::vector<std::string> expected = {
      "open " + working, "write " + working, "flush " + working,
      "move " + working};
  EXPECT_EQ(seen, expected);
}

TEST(DigestFileTest, AReaderHoldingItIsWaitedForAndFailuresLeaveNothing) {
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kDigestFile, "old");
  fake.FindFile(kDigestFile)->held_exclusively = true;
  fake.on_sleep = [&fake](uint64_t slept) {
    if (slept >= 200) fake.FindFile(kDigestFile)->held_exclusively = false;
  };
  WriteDigestFile(fake, kDigestFile, kEntries, 1000);
  EXPECT_NE(fake.FileBytes(kDigestFile), "old");

  fake.FindFile(kDigestFile)->held_exclusively = true;
  fake.on_sleep = nullptr;
  EXPECT_THROW(WriteDigestFile(fake, kDigestFile, {}, 100), Failure);
  EXPECT_FALSE(fake.HasFile(std::string(kDigestFile) + kDigestWorkingSuffix));
  fake.FindFile(kDigestFile)->held_exclusively = false;
  fake.fault = [](FakeOperation op, const std::string&) {
    return op == FakeOperation::kFlush ? 29u : 0u;
  };
  EXPECT_THROW(WriteDigestFile(fake, kDigestFile, {}, 100), Failure);
  EXPECT_FALSE(fake.HasFile(std::string(kDigestFile) + kDigestWorkingSuffix));
}

// Whatever the writer writes, its own reader takes back as it was; what
// the reader would refuse is never written.
TEST(DigestFileTest, EveryEntryWrittenReadsBackAndNoOtherIsWritten) {
  const double kVersions[] = {0,
                              -0.0,
                              1,
                              -7.25,
                              0.1,
                              1e308,
                              -1.7976931348623157e308,
                              2.2250738585072014e-308,
                              4.9406564584124654e-324,
                              123456789.123456789};
  std::vector<DigestEntry> entries;
  for (const double version : kVersions) {
    entries.push_back(
        {{UINT64_MAX, UINT64_MAX - 1}, version, {{~0u, 0, ~0u, 0}}});
  }
  entries.resize(kDigestFileMaxEntries, entries.back());
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  WriteDigestFile(fake, kDigestFile, entries, 0);
  std::vector<DigestEntry> read;
  ASSERT_TRUE(ParseDigestFile(fake.FileBytes(kDigestFile), &read));
  EXPECT_EQ(read, entries);

  const std::string before = fake.FileBytes(kDigestFile);
  for (const double version :
       {HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")}) {
    SCOPED_TRACE(version);
    std::vector<DigestEntry> refused = kEntries;
    refused[1].version = version;
    EXPECT_THROW(WriteDigestFile(fake, kDigestFile, refused, 0), Failure);
    EXPECT_EQ(fake.FileBytes(kDigestFile), before);
  }
  entries.push_back(entries.back());
  EXPECT_THROW(WriteDigestFile(fake, kDigestFile, entries, 0), Failure);
  EXPECT_EQ(fake.FileBytes(kDigestFile), before);
}

// Why a master has no entry: on a replicated share the master and the
// digest file of one publish arrive in either order, and two publishes at
// two servers may meet; a master cut short where it lies, its time kept,
// is damage.
TEST(DigestFileTest, LookUpTellsWhyAnEntryIsMissing) {
  using Missing = PublishedDigest::Missing;
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  WriteDigestFile(fake, kDigestFile, kEntries, 0);
  const FileStamp named = kEntries[0].stamp;  // version 6
  const struct {
    const char* name;
    FileStamp stamp;
    double version;
    Missing missing;
  } cases[] = {
      {"cut short in place",
       {named.length - 4096, named.last_write},
       6,
       Missing::kLengthChanged},
      {"its version for another file",
       {named.length, named.last_write + 1},
       6,
       Missing::kOtherFile},
      {"a newer master named",
       {named.length, named.last_write},
       5.5,
       Missing::kNewerNamed},
      {"older masters only",
       {named.length, named.last_write},
       7,
       Missing::kOlderNamed},
      {"its time with another version",
       {named.length - 4096, named.last_write},
       7,
       Missing::kOlderNamed},
  };
  for (const auto& c : cases) {
    const PublishedDigest published =
        LookUpPublishedDigest(fake, kMaster, c.stamp, c.version);
    EXPECT_EQ(published.state, PublishedDigest::State::kNoEntry) << c.name;
    EXPECT_EQ(published.missing, c.missing) << c.name;
  }
  EXPECT_EQ(
      LookUpPublishedDigest(fake, kMaster, kEntries[1].stamp, 2.5).missing,
      Missing::kNone);
  WriteDigestFile(fake, kDigestFile, {}, 0);
  EXPECT_EQ(LookUpPublishedDigest(fake, kMaster, named, 6).missing,
            Missing::kOlderNamed);
}

}  // namespace
}  // namespace zelmora
