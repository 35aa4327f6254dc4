// A small writer of JSON for the tool's --json output: members in the
// order written, two spaces of indentation, UTF-8 text as it is.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zelmora::admin {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  ~JsonWriter() = default;

  // `key` names the member inside an object; inside an array, or for the
  // outermost value, it is nullptr.
  void BeginObject(const char* key = nullptr);
  void EndObject();
  void BeginArray(const char* key);
  void EndArray();
  void Text(const char* key, const std::string& value);
  void Number(const char* key, double value);
  void Boolean(const char* key, bool value);
  void Null(const char* key);

 private:
  void Member(const char* key);
  void Close(char bracket);

  std::ostream& out_;
  std::vector<bool> has_members_;  // one per open object or array
};

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

}  // namespace zelmora::admin
