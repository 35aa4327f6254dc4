#include "digest/digest_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/failure.h"
#include "common/retry.h"
#include "common/whole_file.h"
#include "digest/content_digest.h"

namespace zelmora {
namespace {

constexpr char kHeading[] = "zelmora digest file 1";
constexpr char kEntryWord[] = "master";
constexpr char kCheckWord[] = "check";
constexpr char kLineEnd[] = "\r\n";

std::string VersionText(double version) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", version);
  return text;
}

bool ParseWhole(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

// Only what VersionText writes: a sign, digits, a point, an exponent.
bool ParseVersion(const std::string& text, double* version) {
  if (text.empty() || text.size() > 32 ||
      text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  *version = value;
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at <= line.size();) {
    size_t space = line.find(' ', at);
    if (space == std::string::npos) space = line.size();
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

bool ParseEntry(const std::string& line, DigestEntry* entry) {
  const std::vector<std::string> words = Words(line);
  return words.size() == 5 && words[0] == kEntryWord &&
         ParseWhole(words[1], &entry->stamp.length) &&
         ParseWhole(words[2], &entry->stamp.last_write) &&
         ParseVersion(words[3], &entry->version) &&
         ParseDigestText(words[4], &entry->digest);
}

PublishedDigest::Missing WhyNoEntry(const std::vector<DigestEntry>& entries,
                                    const FileStamp& stamp, double version) {
  using Missing = PublishedDigest::Missing;
  Missing missing = Missing::kOlderNamed;
  for (const DigestEntry& entry : entries) {
    if (entry.version == version) {
      if (entry.stamp.last_write == stamp.last_write) {
        return Missing::kLengthChanged;
      }
      missing = Missing::kOtherFile;
    } else if (entry.version > version && missing == Missing::kOlderNamed) {
      missing = Missing::kNewerNamed;
    }
  }
  return missing;
}

}  // namespace

std::string DigestFileText(const std::vector<DigestEntry>& entries) {
  std::string text = std::string(kHeading) + kLineEnd;
  for (const DigestEntry& entry : entries) {
    text += std::string(kEntryWord) + ' ' + std::to_string(entry.stamp.length) +
            ' ' + std::to_string(entry.stamp.last_write) + ' ' +
            VersionText(entry.version) + ' ' + DigestText(entry.digest) +
            kLineEnd;
  }
  const Digest check = Murmur3Of(text.data(), text.size());
  return text + kCheckWord + ' ' + DigestText(check) + kLineEnd;
}

bool ParseDigestFile(const std::string& text,
                     std::vector<DigestEntry>* entries) {
  entries->clear();
  if (text.size() > kDigestFileMaxBytes) return false;
  // The check line is the last one, and it covers every byte before it.
  const std::string tail = std::string(kLineEnd) + kCheckWord + ' ';
  const size_t check_at = text.rfind(tail);
  if (check_at == std::string::npos) return false;
  const size_t body_end = check_at + 2;
  const std::string check_line = text.substr(body_end);
  Digest check;
  if (check_line.size() != tail.size() - 2 + 32 + 2 ||
      check_line.compare(check_line.size() - 2, 2, kLineEnd) != 0 ||
      !ParseDigestText(check_line.substr(tail.size() - 2, 32), &check) ||
      check != Murmur3Of(text.data(), body_end)) {
    return false;
  }
  std::vector<std::string> lines;
  for (size_t at = 0; at < body_end;) {
    const size_t end = text.find(kLineEnd, at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines.empty() || lines[0] != kHeading ||
      lines.size() - 1 > kDigestFileMaxEntries) {
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    DigestEntry entry;
    if (!ParseEntry(lines[i], &entry)) {
      entries->clear();
      return false;
    }
    entries->push_back(entry);
  }
  return true;
}

const DigestEntry* FindDigestEntry(const std::vector<DigestEntry>& entries,
                                   const FileStamp& stamp, double version) {
  for (const DigestEntry& entry : entries) {
    if (entry.stamp == stamp && entry.version == version) return &entry;
  }
  return nullptr;
}

std::string DigestFilePath(const std::string& master_path) {
  return master_path + kDigestFileSuffix;
}

PublishedDigest LookUpPublishedDigest(Platform& platform,
                                      const std::string& master_path,
                                      const FileStamp& stamp, double version) {
  using State = PublishedDigest::State;
  PublishedDigest published;
  std::string text;
  const uint32_t error = ReadWholeFile(platform, DigestFilePath(master_path),
                                       kDigestFileMaxBytes, &text);
  if (error == kErrorFileNotFound) {
    published.state = State::kNoFile;
  } else if (error == kErrorFileTooLarge ||
             (error == 0 && !ParseDigestFile(text, &published.entries))) {
    published.state = State::kDamaged;
  } else if (error != 0) {
    published.state = State::kUnreadable;
    published.error = error;
  } else if (const DigestEntry* entry =
                 FindDigestEntry(published.entries, stamp, version)) {
    published.state = State::kFound;
    published.digest = entry->digest;
  } else {
    published.state = State::kNoEntry;
    published.missing = WhyNoEntry(published.entries, stamp, version);
  }
  return published;
}

void WriteDigestFile(Platform& platform, const std::string& path,
                     const std::vector<DigestEntry>& entries,
                     uint32_t wait_ms) {
  // What the reader would refuse is not written: a damaged digest file
  // holds every workstation's update back.
  for (const DigestEntry& entry : entries) {
    if (!std::isfinite(entry.version)) {
      throw Failure(kErrorInvalidParameter,
                    "a version that is not a finite number has no place in "
                    "the digest file; it was not written");
    }
  }
  if (entries.size() > kDigestFileMaxEntries) {
    throw Failure(kErrorInvalidParameter,
                  "too many masters for the digest file; it was not written");
  }
  const std::string text = DigestFileText(entries);
  const uint32_t error = RetryWhileInUse(platform, wait_ms, [&] {
    return ReplaceWholeFile(platform, path, text, kDigestWorkingSuffix, true);
  });
  if (error != 0) {
    throw Failure(error,
                  WithError("cannot put the digest file in place", error));
  }
}

}  // namespace zelmora
