// fleet, close, open: the administrator runs the fleet from the share, in
// both builds (zelmora-admin.exe on a Windows machine that reaches the
// share, the native tool on the file server that exports it). The rules
// live with the file formats (startrecord/, closure/).
#include <optional>

#include "admin/arguments.h"
#include "admin/closure_text.h"
#include "admin/command.h"
#include "admin/folder_files.h"
#include "admin/folder_lock.h"
#include "admin/json_writer.h"
#include "admin/master_publish.h"
#include "admin/shown_text.h"
#include "closure/closure_file.h"
#include "common/calendar.h"
#include "common/failure.h"
#include "common/variant_text.h"
#include "engine/db_engine.h"
#include "launcher/messages.h"
#include "launcher/version_record.h"
#include "platform/paths.h"
#include "startrecord/fleet.h"
#include "startrecord/record_file_name.h"

namespace zelmora::admin {
namespace {

constexpr long kDefaultStaleDays = 7;
constexpr long kMaxStaleDays = 3650;

int Refused(CommandContext& context, const char* command,
            const std::string& message) {
  return Failed(context, std::string(command) + ": " + message);
}

bool IsFolder(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  return platform.files().GetAttributes(path, &attributes) == 0 &&
         (attributes & kAttrDirectory);
}

struct Master {
  std::optional<double> version;
  std::string date;
  std::string problem;  // why it could not be read
};

Master ReadMaster(Platform& platform, const std::string& path) {
  Master master;
  try {
    engine::DbEngine dao(platform);
    const VersionRecord record = ReadVersionOf(dao, path);
    master.version = record.number;
    const engine::Value& date = record.date;
    switch (date.kind()) {
      case engine::Value::Kind::kDate:
        master.date = OleDateIsoText(date.number());
        break;
      case engine::Value::Kind::kNumber:
        master.date = DefaultNumberText(date.number());
        break;
      case engine::Value::Kind::kText:
        master.date = date.text();
        break;
      default:
        break;
    }
  } catch (const Failure& failure) {
    master.problem = failure.description();
  }
  return master;
}

std::string VersionText(const std::optional<double>& version) {
  return version ? DefaultNumberText(*version) : "-";
}

// Characters, not bytes: Arabic names take two bytes a letter.
size_t Width(const std::string& text) {
  size_t width = 0;
  for (const char c : text)
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Summary(const FleetView& view, const Master& master,
                    long stale_days) {
  std::string line =
      Counted(view.workstations.size(), "workstation", "workstations") + ": ";
  if (master.version) {
    line += std::to_string(view.on_master) + " on the master's version " +
            VersionText(master.version) + ", " + std::to_string(view.behind) +
            " behind it";
    if (view.ahead) line += ", " + std::to_string(view.ahead) + " ahead of it";
  } else {
    line += "the master's version cannot be read (" + master.problem + ")";
  }
  return line + ", " + std::to_string(view.failing) + " failing, " +
         std::to_string(view.stale) + " not started for " +
         Counted(static_cast<size_t>(stale_days), "day", "days");
}

std::string ClosureLine(const ClosureRead& closure, bool expired) {
  const std::string state = ClosureStateText(closure, expired);
  if (closure.state != ClosureRead::State::kReadable) return state;
  const std::string& message = closure.closure.message;
  return state + ": " + message.substr(0, message.find("\r\n"));
}

// The starts before this one that could not reach the share; "" for none.
std::string OfflineText(const StartRecord& r) {
  if (r.offline_starts == 0) return "";
  std::string text =
      Counted(static_cast<size_t>(r.offline_starts), "start", "starts") +
      " without the share";
  if (r.offline_last) text += ", the last " + RecordTimeText(*r.offline_last);
  return text;
}

void PrintText(CommandContext& context, const FleetView& view,
               const Master& master, const ClosureRead& closure, bool expired,
               long stale_days) {
  std::ostream& out = context.out;
  out << Summary(view, master, stale_days) << '\n';
  std::vector<std::vector<std::string>> rows;
  for (const FleetWorkstation& workstation : view.workstations) {
    const StartRecord& r = workstation.record;
    // Records come from every user: what they hold is shown, never obeyed
    // by the terminal.
    rows.push_back({ShownText(r.computer), ShownText(r.user),
                    RecordTimeText(r.time), VersionText(r.local_after),
                    StartOutcomeName(r.outcome), ShownText(r.error),
                    OfflineText(r)});
  }
  std::vector<size_t> widths(7, 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], Width(row[i]));
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) {
        line += std::string(widths[i] - Width(row[i]) + 2, ' ');
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  const std::string closure_line = ClosureLine(closure, expired);
  if (!closure_line.empty()) out << ShownText(closure_line) << '\n';
  for (const std::string& name : view.unreadable) {
    out << "unreadable: " << ShownText(name) << '\n';
  }
}

void PrintJson(CommandContext& context, const FleetView& view,
               const Master& master, const ClosureRead& closure, bool expired) {
  JsonWriter json(context.out);
  json.BeginObject();
  json.BeginObject("master");
  if (master.version) {
    json.Number("version", *master.version);
    json.Text("date", master.date);
  } else {
    json.Null("version");
    json.Null("date");
  }
  json.EndObject();
  // A closure whose time has passed closes nothing.
  if (closure.state == ClosureRead::State::kNone || expired) {
    json.Null("closed");
  } else {
    json.BeginObject("closed");
    const bool readable = closure.state == ClosureRead::State::kReadable;
    json.Text("message", readable ? closure.closure.message
                                  : std::string(messages::kClosedUnreadable));
    if (readable && closure.closure.has_until) {
      json.Text("until", ClosureUntilText(closure.closure.until));
    } else {
      json.Null("until");
    }
    json.EndObject();
  }
  json.BeginArray("workstations");
  for (const FleetWorkstation& workstation : view.workstations) {
    const StartRecord& r = workstation.record;
    json.BeginObject();
    json.Text("computer", r.computer);
    json.Text("user", r.user);
    json.Text("time", RecordTimeText(r.time));
    const auto version = [&](const char* key, const std::optional<double>& v) {
      if (v) {
        json.Number(key, *v);
      } else {
        json.Null(key);
      }
    };
    version("local_version", r.local_after);
    version("net_version", r.network);
    json.Text("outcome", StartOutcomeName(r.outcome));
    json.Text("error", r.error);
    json.Number("offline_starts", static_cast<double>(r.offline_starts));
    if (r.offline_last) {
      json.Text("offline_last", RecordTimeText(*r.offline_last));
    } else {
      json.Null("offline_last");
    }
    json.Boolean("behind", workstation.behind);
    json.Boolean("failing", workstation.failing);
    json.Boolean("stale", workstation.stale);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("unreadable");
  for (const std::string& name : view.unreadable) json.Text(nullptr, name);
  json.EndArray();
  json.EndObject();
}

int RunFleet(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words = args;
  const bool as_json = TakeFlag(&words, "--json");
  const ParsedArguments parsed = ParseArguments(words, {"--stale-days"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 1) {
    return UsageError(context, "expected NETFOLDER");
  }
  long stale_days = kDefaultStaleDays;
  auto named = parsed.options.find("--stale-days");
  if (named != parsed.options.end() &&
      (!ParseWholeNumber(named->second, &stale_days) || stale_days < 1 ||
       stale_days > kMaxStaleDays)) {
    return UsageError(context, "--stale-days takes whole days, 1 to " +
                                   std::to_string(kMaxStaleDays));
  }
  Platform& platform = context.platform;
  const std::string folder = parsed.positional[0];
  if (!IsFolder(platform, folder)) {
    return Refused(context, "fleet", folder + " is not a folder");
  }
  const std::string starts = PathInFolder(folder, kStartsFolderName);
  if (!IsFolder(platform, starts)) {
    return Refused(context, "fleet",
                   "no folder " + starts +
                       ": start records are off (create it to turn them on)");
  }
  std::vector<RecordRead> reads;
  for (const FileEntry& entry :
       platform.files().FindFiles(PathInFolder(starts, "*"))) {
    if ((entry.attributes & kAttrDirectory) ||
        IsRecordWorkingFile(entry.name)) {
      continue;
    }
    reads.push_back(
        ReadRecordFile(platform, PathInFolder(starts, entry.name), entry.name));
  }
  const Master master =
      ReadMaster(platform, PathInFolder(folder, kDatabaseName));
  const LocalTime now = platform.clock().Now();
  const ClosureRead closure =
      ReadClosureFile(platform, PathInFolder(folder, kClosureFileName));
  const bool expired = closure.state == ClosureRead::State::kReadable &&
                       ClosureExpired(closure.closure, now);
  const FleetView view =
      BuildFleetView(reads, master.version, now, static_cast<int>(stale_days));
  if (as_json) {
    PrintJson(context, view, master, closure, expired);
  } else {
    PrintText(context, view, master, closure, expired, stale_days);
  }
  return kExitOk;
}

// NETFOLDER (the one word of `parsed`) held with its lock, waiting --wait
// seconds for another administrator's run; or null and the exit status of
// the refusal.
std::unique_ptr<Lock> HoldFolder(CommandContext& context, const char* command,
                                 const ParsedArguments& parsed, int* status) {
  uint32_t wait_ms = kDefaultWaitMs;
  std::string problem;
  if (!ReadWaitOption(parsed, &wait_ms, &problem)) {
    *status = UsageError(context, problem);
    return nullptr;
  }
  const std::string& folder = parsed.positional[0];
  if (!IsFolder(context.platform, folder)) {
    *status = Refused(context, command, folder + " is not a folder");
    return nullptr;
  }
  try {
    return LockFolder(context.platform, folder, wait_ms);
  } catch (const Failure& failure) {
    *status = Refused(context, command, failure.description());
    return nullptr;
  }
}

int RunClose(const std::vector<std::string>& args, CommandContext& context) {
  const ParsedArguments parsed =
      ParseArguments(args, {"--message", "--until", "--wait"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 1) {
    return UsageError(context, "expected NETFOLDER");
  }
  auto message = parsed.options.find("--message");
  if (message == parsed.options.end()) {
    return UsageError(context, "close needs --message TEXT");
  }
  Closure closure;
  closure.message = message->second;
  const std::string problem = ClosureMessageProblem(closure.message);
  if (!problem.empty()) return UsageError(context, "--message: " + problem);
  auto until = parsed.options.find("--until");
  if (until != parsed.options.end()) {
    if (!ParseClosureUntil(until->second, &closure.until)) {
      return UsageError(context,
                        "--until takes a time as \"YYYY-MM-DD HH:MM\"");
    }
    closure.has_until = true;
  }
  int status = kExitOk;
  const std::unique_ptr<Lock> lock =
      HoldFolder(context, "close", parsed, &status);
  if (!lock) return status;
  Platform& platform = context.platform;
  const std::string& folder = parsed.positional[0];
  const std::string path = PathInFolder(folder, kClosureFileName);
  const std::string not_a_file = NotAFileProblem(platform, path, path);
  if (!not_a_file.empty()) {
    return Refused(context, "close", not_a_file + "; nothing was changed");
  }
  if (const uint32_t error = WriteClosureFile(platform, path, closure)) {
    return Refused(
        context, "close",
        WithError("cannot write " + path, error) + "; nothing was changed");
  }
  context.out << "closed: every start shows the message "
              << (closure.has_until
                      ? "until " + ClosureUntilText(closure.until) +
                            " by the workstation's clock"
                      : std::string("until zelmora-admin open"))
              << "; a start with today's request still opens the network "
                 "database\n";
  if (ClosureExpired(closure, platform.clock().Now())) {
    context.out << "note: " << ClosureUntilText(closure.until)
                << " has passed by this computer's clock: where the clocks "
                   "agree, the closure holds nothing back\n";
  }
  return kExitOk;
}

int RunOpen(const std::vector<std::string>& args, CommandContext& context) {
  const ParsedArguments parsed = ParseArguments(args, {"--wait"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 1) {
    return UsageError(context, "expected NETFOLDER");
  }
  int status = kExitOk;
  const std::unique_ptr<Lock> lock =
      HoldFolder(context, "open", parsed, &status);
  if (!lock) return status;
  Platform& platform = context.platform;
  const std::string& folder = parsed.positional[0];
  const std::string path = PathInFolder(folder, kClosureFileName);
  // A working file left by a close that was ended midway.
  platform.files().DeleteFile(path + kClosureWorkingSuffix);
  const uint32_t error = platform.files().DeleteFile(path);
  if (error == kErrorFileNotFound) {
    context.out << "open: it was not closed\n";
    return kExitOk;
  }
  if (error != 0) {
    return Refused(
        context, "open",
        WithError("cannot remove " + path, error) + "; it stays closed");
  }
  context.out << "opened: starts run as before\n";
  return kExitOk;
}

}  // namespace

std::vector<Command> FleetCommands() {
  return {
      {"fleet", "NETFOLDER [--json] [--stale-days N]",
       "show every workstation's last start, from the records in "
       "NETFOLDER's starts folder, the ones that need attention first",
       RunFleet, kWaitsForShare,
       "The launcher writes a record at the end of each start when the "
       "network folder holds a folder named starts. The first line counts "
       "the workstations (each computer and Windows user once): on the "
       "master's version, behind it, failing (the last start ended with M1, "
       "M2, M3 or a failure report) and not started for N days (7 by "
       "default). Then one line each, failing first, then behind, then "
       "stale: computer, user, last start, local version, outcome, error, and "
       "the starts since the one before that could not reach the share "
       "(kept on the workstation until a start reaches it). A "
       "closure and the files that are no record (damaged, foreign, empty, "
       "too large) follow. --json prints one object: master, closed, "
       "workstations, unreadable. Exit status: 0 shown, 1 NETFOLDER or its "
       "starts folder missing, 2 wrong arguments."},
      {"close",
       "NETFOLDER --message TEXT [--until \"YYYY-MM-DD HH:MM\"] [--wait "
       "SECONDS]",
       "close the application for maintenance: every start shows TEXT and "
       "starts nothing",
       RunClose, kWaitsForShare,
       "Writes the closure file zelmora.closed in NETFOLDER, replaced "
       "whole. Until it is removed with open, or until the time --until "
       "gives by each workstation's clock, a start shows TEXT (and when the "
       "application opens again) and ends, changing nothing on the "
       "workstation. A start with today's exclusive-open request still "
       "opens the network database. The message may hold 4000 bytes as "
       "written, each line break counted as two (CR LF). One administrator "
       "at a time: publish, rollback, close and open wait for one another "
       "--wait seconds (30 by default), then refuse. Exit status: 0 closed, "
       "1 NETFOLDER missing or not writable, or held by another "
       "administrator's run, 2 wrong arguments."},
      {"open", "NETFOLDER [--wait SECONDS]",
       "end a closure: starts run as before", RunOpen, kWaitsForShare,
       "Removes the closure file zelmora.closed from NETFOLDER, waiting "
       "--wait seconds (30 by default) for another administrator's publish, "
       "rollback, close or open. Exit status: 0 open (or it was not "
       "closed), 1 the file could not be removed or the folder stayed held, "
       "2 wrong arguments."},
  };
}

}  // namespace zelmora::admin
