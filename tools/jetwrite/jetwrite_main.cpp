// jetwrite: writes a Jet database from CSV files, for tests and the demo.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/jetwrite/csv_table.h"
#include "tools/jetwrite/jet_writer.h"

namespace {

// Printed alone for --help or an empty command line, and after the problem text on every usage
// error.
constexpr char kUsage[] =
    "usage: jetwrite OUT --format 3|4 TABLE=FILE.csv ... [--filler-mb N]\n"
    "                [--page-key HEX] [--deleted TABLE] [--moved TABLE]\n"
    "                [--catalog-entries N] [--code-page N]\n"
    "\n"
    "The CSV's first line names the columns as name:type (text, memo, byte,\n"
    "integer, long, single, double, currency, datetime, boolean, binary, ole,\n"
    "guid, numeric(P,S)). An empty cell is null, \"\" an empty text. Dates\n"
    "are YYYY-MM-DD or YYYY-MM-DD HH:MM:SS; binary and ole are hexadecimal.\n"
    "--filler-mb adds a table \"filler\" of N megabytes; --page-key masks the\n"
    "pages with a database key; --deleted puts a deleted row before each of\n"
    "a table's rows; --moved moves every other row of a table (MSysObjects:\n"
    "of the catalog) to another page, as Access does with rows that grew.\n"
    "--catalog-entries adds N forms, reports, macros, modules and queries to\n"
    "the catalog ahead of the tables. --code-page sets the Windows code page\n"
    "of Jet 3 text (default 1256).\n";

// Exit status 2 marks a bad command line, apart from 1 for a file that cannot be read, parsed or
// written.
int Usage(const std::string& problem) {
  std::cerr << "jetwrite: " << problem << "\n" << kUsage;
  return 2;
}

// Binary mode passes the CSV bytes unchanged, with no newline translation. It returns false only
// when the file cannot be opened.
bool ReadWhole(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *contents = buffer.str();
  return true;
}

// strtoul skips leading spaces, accepts a "0x" prefix in base 16 and wraps a leading minus instead
// of failing, so "-1" is rejected by the first-character check. The empty check is needed because
// on empty text `end` already points at the terminator. Example: "0x1f" in base 16 gives 31.
bool ParseUnsigned(const std::string& text, int base, unsigned long max,
                   unsigned long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoul(text.c_str(), &end, base);
  return !text.empty() && *end == '\0' && errno == 0 && *value <= max &&
         text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelmora::engine;
  std::vector<std::string> args(argv + 1, argv + argc);
  // "--help" counts only as the first argument and exits 0. Anywhere else it reaches the
  // unknown-option branch.
  if (args.empty() || args[0] == "--help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::string out;
  WriterOptions options;
  // 0 marks "--format not seen yet" and is checked after the loop. WriterOptions defaults to 4, so
  // without this reset a missing --format would quietly write Jet 4.
  options.version = 0;
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> deleted;
  std::vector<std::string> moved;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Each option that takes a value consumes the next argument through ++i, so the loop skips it.
    const bool has_value = i + 1 < args.size();
    unsigned long number = 0;
    if (arg == "--format") {
      if (!has_value || (args[i + 1] != "3" && args[i + 1] != "4")) {
        return Usage("--format takes 3 or 4");
      }
      options.version = args[++i] == "3" ? 3 : 4;
    } else if (arg == "--filler-mb") {
      if (!has_value || !ParseUnsigned(args[++i], 10, 4096, &number)) {
        return Usage("--filler-mb takes a whole number of megabytes");
      }
      options.filler_mb = static_cast<uint32_t>(number);
    } else if (arg == "--page-key") {
      if (!has_value || !ParseUnsigned(args[++i], 16, 0xffffffffu, &number)) {
        return Usage("--page-key takes up to 8 hexadecimal digits");
      }
      options.page_key = static_cast<uint32_t>(number);
    } else if (arg == "--deleted" || arg == "--moved") {
      // Names are only collected here and matched against tables after parsing, so the option may
      // come before or after its TABLE=FILE. A name that matches no table is ignored.
      if (!has_value) return Usage(arg + " takes a table name");
      (arg == "--deleted" ? deleted : moved).push_back(args[++i]);
    } else if (arg == "--catalog-entries") {
      if (!has_value || !ParseUnsigned(args[++i], 10, 100000, &number)) {
        return Usage("--catalog-entries takes a whole number up to 100000");
      }
      options.catalog_entries = static_cast<uint32_t>(number);
    } else if (arg == "--code-page") {
      if (!has_value || !ParseUnsigned(args[++i], 10, 65535, &number) ||
          number == 0) {
        return Usage("--code-page takes a Windows code page number");
      }
      options.code_page = static_cast<uint16_t>(number);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (out.empty()) {
      out = arg;
    } else {
      const size_t equals = arg.find('=');
      // A leading '=' would give an empty table name. An empty path gets through here and fails
      // later in ReadWhole.
      if (equals == std::string::npos || equals == 0) {
        return Usage("tables are given as TABLE=FILE.csv");
      }
      // Only the first '=' splits, so a path may itself contain '='.
      inputs.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
    }
  }
  if (out.empty()) return Usage("no output file");
  // Naming the catalog with --moved sets the catalog flag. A CSV table with that same name would
  // also get its own rows moved below.
  for (const std::string& t : moved) {
    if (t == kCatalogName) options.moved_catalog_rows = true;
  }
  if (options.version == 0) return Usage("--format is required");

  std::vector<WriterTable> tables;
  for (const auto& [name, path] : inputs) {
    std::string csv;
    if (!ReadWhole(path, &csv)) {
      std::cerr << "jetwrite: cannot read " << path << "\n";
      return 1;
    }
    try {
      tables.push_back(ParseCsvTable(name, csv));
    } catch (const WriterError& error) {
      std::cerr << "jetwrite: " << path << ": " << error.what() << "\n";
      return 1;
    }
    for (const std::string& t : deleted) {
      if (t == name) tables.back().deleted_rows = true;
    }
    for (const std::string& t : moved) {
      if (t == name) tables.back().moved_rows = true;
    }
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::cerr << "jetwrite: cannot create " << out << "\n";
    return 1;
  }
  try {
    WriteJetDatabase(options, tables,
                     [&file](const uint8_t* data, size_t size) {
                       file.write(reinterpret_cast<const char*>(data),
                                  static_cast<std::streamsize>(size));
                     });
  } catch (const WriterError& error) {
    file.close();
    std::remove(out.c_str());
    std::cerr << "jetwrite: " << error.what() << "\n";
    return 1;
  }
  // Write errors inside the sink only set the stream's state, so they are detected here, after all
  // bytes have been handed over.
  file.close();
  if (!file) {
    std::cerr << "jetwrite: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
