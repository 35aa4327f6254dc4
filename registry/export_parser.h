// Reading the Registry Editor's text export of a key: the names of the
// key's values and of its immediate child keys. Pure text work, so the
// parser runs the same on every build and under the fuzzer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zelmora {

// The child list stops growing at this many distinct names.
constexpr size_t kMaxChildKeys = 1000;

// The text of an export file in UTF-8. Current editors write UTF-16LE after a
// byte-order mark ("Windows Registry Editor Version 5.00"); older ones write
// the system's ANSI code page ("REGEDIT4"), which `from_ansi` converts.
std::string DecodeExport(
    const std::string& bytes,
    const std::function<std::string(const std::string&)>& from_ansi);

// The key path as the editor names the key in its section lines: without
// trailing backslashes.
std::string ExportedKeyName(const std::string& key_path);

// Upper case as the registry compares key names: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters; other characters and stray bytes
// unchanged. The UTF-8 length never changes.
std::string KeyNameUpper(const std::string& text);

// Names of the values in the section of `key_path` (compared without regard
// to case), in the order written, escapes undone; the default value is left
// out.
std::vector<std::string> ExportValueNames(const std::string& text,
                                          const std::string& key_path);

// Names of the immediate children of `key_path`, each once (compared without
// regard to case) as first spelt, in the order first met, at most
// kMaxChildKeys of them.
std::vector<std::string> ExportChildKeys(const std::string& text,
                                         const std::string& key_path);

}  // namespace zelmora
