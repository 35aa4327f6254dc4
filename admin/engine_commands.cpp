// version, tables, rows: what support looks at inside a database copy,
// through the same engine the launcher uses.
#include "admin/arguments.h"
#include "admin/command.h"
#include "admin/folder_files.h"
#include "common/failure.h"
#include "engine/csv_export.h"
#include "engine/db_engine.h"

namespace zelmora::admin {
namespace {

int EngineError(CommandContext& context, const Failure& failure) {
  context.err << "zelmora-admin: error " << failure.number() << ": "
              << failure.description() << '\n';
  return kExitFailure;
}

// Reads `positional` words (FILE, or FILE and TABLE) and --stats.
bool ReadArguments(const std::vector<std::string>& args, size_t positional,
                   CommandContext& context, std::vector<std::string>* words,
                   bool* stats, int* status) {
  // --stats takes no value, so it is taken out before the shared parser
  // (which knows only options with values) sees the words.
  std::vector<std::string> rest;
  *stats = false;
  for (const std::string& word : args) {
    if (word == "--stats") {
      *stats = true;
    } else {
      rest.push_back(word);
    }
  }
  const ParsedArguments parsed = ParseArguments(rest, {});
  if (!parsed.error.empty()) {
    *status = UsageError(context, parsed.error);
    return false;
  }
  if (parsed.positional.size() != positional) {
    *status = UsageError(context, positional == 1
                                      ? "expected one database file"
                                      : "expected a database file and a table");
    return false;
  }
  *words = parsed.positional;
  return true;
}

// Opens the database, runs `body` on it and reports failures; with --stats
// the bytes read from the file go to the error stream.
template <typename Body>
int WithDatabase(const std::vector<std::string>& args, size_t positional,
                 CommandContext& context, Body&& body) {
  std::vector<std::string> words;
  bool stats = false;
  int status = kExitOk;
  if (!ReadArguments(args, positional, context, &words, &stats, &status)) {
    return status;
  }
  const std::string not_a_file =
      NotReadableFileProblem(context.platform, words[0], words[0]);
  if (!not_a_file.empty()) {
    context.err << "zelmora-admin: " << not_a_file << '\n';
    return kExitFailure;
  }
  engine::DbEngine dao(context.platform);
  engine::Database db;
  try {
    db = dao.DefaultWorkspace().OpenDatabase(words[0]);
    body(db, words);
    status = kExitOk;
  } catch (const Failure& failure) {
    status = EngineError(context, failure);
  }
  if (stats) context.err << "bytes read: " << db.bytes_read() << '\n';
  db.Close();
  return status;
}

int RunVersion(const std::vector<std::string>& args, CommandContext& context) {
  return WithDatabase(
      args, 1, context,
      [&](engine::Database& db, const std::vector<std::string>&) {
        engine::Recordset rs = db.OpenRecordset("msysver", engine::kOpenTable);
        const engine::Value ver = rs.Field("ver");
        const engine::Value date = rs.Field("ver_date");
        context.out << "ver=" << engine::CsvField(ver) << '\n'
                    << "ver_date=" << engine::CsvField(date) << '\n';
      });
}

int RunTables(const std::vector<std::string>& args, CommandContext& context) {
  return WithDatabase(
      args, 1, context,
      [&](engine::Database& db, const std::vector<std::string>&) {
        for (const std::string& name : db.TableNames()) {
          context.out << name << '\n';
        }
      });
}

int RunRows(const std::vector<std::string>& args, CommandContext& context) {
  return WithDatabase(
      args, 2, context,
      [&](engine::Database& db, const std::vector<std::string>& words) {
        engine::Recordset rs = db.OpenRecordset(words[1], engine::kOpenTable);
        engine::WriteCsv(rs, context.out);
      });
}

}  // namespace

std::vector<Command> EngineCommands() {
  return {
      {"version", "FILE [--stats]",
       "prints ver and ver_date of the first record of msysver (texts in "
       "quotes, null as nothing); --stats adds the bytes read",
       RunVersion},
      {"tables", "FILE [--stats]", "lists the database's user tables",
       RunTables},
      {"rows", "FILE TABLE [--stats]",
       "prints a table as CSV: texts in quotes, numbers as decimals, dates as "
       "YYYY-MM-DD HH:MM:SS, Booleans as 1/0, binary and null empty",
       RunRows},
  };
}

}  // namespace zelmora::admin
