// Where a workstation's record lies in the "starts" folder: one file per
// computer and Windows user, named after both.
//
// The names come from the workstation and may hold anything, so they are
// made safe: ASCII letters, digits, "-" and "_" stay; other characters
// stay only when `kept` says the system's file names carry them exactly
// (the launcher asks whether the ANSI code page round-trips them, so that
// no best-fit conversion turns one into "\" or "?"); everything else,
// separators, dots, spaces and "%" included, becomes "%" and the hex of its
// UTF-8 bytes. A part that spells a reserved device name gets its first
// letter escaped. So a name never leaves the folder, never ends in a dot or
// a space, and two different pairs never share a file (the escaping can be
// undone; Windows' own letter case aside, which names one computer or
// account either way).
#pragma once

#include <functional>
#include <string>

namespace zelmora {

inline constexpr char kStartsFolderName[] = "starts";
inline constexpr char kRecordExtension[] = ".txt";
// A record is written under this suffix beside its place, then renamed: a
// name DFS Replication's default file filter (~*, *.bak, *.tmp) leaves out,
// so that no replica receives a record half written.
inline constexpr char kRecordWorkingSuffix[] = ".tmp";
// What launchers of earlier releases wrote records under.
inline constexpr char kEarlierRecordWorkingSuffix[] = ".new";
// A part longer than this once escaped makes no file name: the start then
// writes no record (the system's names are far shorter).
inline constexpr size_t kMaxNamePartBytes = 100;

// "COMPUTER@USER.txt", or "" when either name is empty or too long.
// `kept(character)` is asked about each non-ASCII character (its UTF-8
// bytes).
std::string RecordFileName(
    const std::string& computer, const std::string& user,
    const std::function<bool(const std::string& character)>& kept);

// The names a record file's name was made of, escapes undone; false for a
// name RecordFileName cannot have made.
bool ParseRecordFileName(const std::string& file_name, std::string* computer,
                         std::string* user);

// True when `file_name` is the one RecordFileName gives for `computer` and
// `user`, whatever characters the system kept, Windows' letter case aside:
// a record in another workstation's file is none of its own.
bool RecordFileNameFits(const std::string& file_name,
                        const std::string& computer, const std::string& user);

// The working files a start leaves only when it is ended while writing, by
// this release's launchers or earlier ones.
bool IsRecordWorkingFile(const std::string& file_name);

}  // namespace zelmora
