// Watches for message boxes of any process on the bench's desktop, records
// each one and presses the button the test asked for.
//
//   dialog-answerer.exe --log FILE [--press SCRIPT] [--limit-ms N]
//                       [--stop-file PATH] [--hold-dir DIR]
//   dialog-answerer.exe --list-processes FILE
//
// SCRIPT is a comma-separated list of buttons, one per message box in the
// order they appear (OK, Cancel, Abort, Retry, Ignore, Yes, No, Close,
// TryAgain, Continue, or "none" to leave the box open); its last entry goes
// on for every later box. The default is OK.
//
// The log gets one JSON object per line, UTF-8:
//   {"kind":"dialog","n":1,...}   when a box is seen, before it is answered
//                                 (title, text, buttons, icon, window rect)
//   {"kind":"pressed","n":1,...}  after the answer
//   {"kind":"end","reason":...}   when the answerer stops
// With --hold-dir the answerer waits, before pressing box n, until the file
// ack-<n> exists in DIR (at most 15 s), so the host can take a screenshot.
//
// It ends when the stop file appears or after --limit-ms (default 60000);
// nothing here waits without a bound.
#include <windows.h>
// windows.h first: the headers below depend on it.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

struct Options {
  std::wstring log;
  std::vector<std::wstring> script{L"OK"};
  DWORD limit_ms = 60000;
  std::wstring stop_file;
  std::wstring hold_dir;
  std::wstring list_processes;
};

std::vector<std::wstring> SplitCommas(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool ParseOptions(Options* options) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::wstring name = argv[i];
    if (i + 1 >= argc) {
      ok = false;
      break;
    }
    std::wstring value = argv[++i];
    if (name == L"--log")
      options->log = value;
    else if (name == L"--press")
      options->script = SplitCommas(value);
    else if (name == L"--limit-ms")
      options->limit_ms = wcstoul(value.c_str(), nullptr, 10);
    else if (name == L"--stop-file")
      options->stop_file = value;
    else if (name == L"--hold-dir")
      options->hold_dir = value;
    else if (name == L"--list-processes")
      options->list_processes = value;
    else
      ok = false;
  }
  LocalFree(argv);
  return ok && (!options->log.empty() || !options->list_processes.empty());
}

int ButtonId(const std::wstring& name) {
  static const struct {
    const wchar_t* name;
    int id;
  } kButtons[] = {
      {L"OK", IDOK},
      {L"Cancel", IDCANCEL},
      {L"Abort", IDABORT},
      {L"Retry", IDRETRY},
      {L"Ignore", IDIGNORE},
      {L"Yes", IDYES},
      {L"No", IDNO},
      {L"Close", IDCLOSE},
      {L"TryAgain", IDTRYAGAIN},
      {L"Continue", IDCONTINUE},
  };
  for (const auto& button : kButtons) {
    if (_wcsicmp(button.name, name.c_str()) == 0) return button.id;
  }
  return 0;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64];
  int n = GetClassNameW(hwnd, name, 64);
  return std::wstring(name, n > 0 ? n : 0);
}

std::wstring TextOf(HWND hwnd) {
  if (hwnd == nullptr) return std::wstring();
  // WM_GETTEXT across processes is marshalled by the system; the timeout
  // keeps a hung owner from hanging the answerer.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000,
                           &length)) {
    return std::wstring();
  }
  std::wstring text(length + 1, L'\0');
  int got = GetWindowTextW(hwnd, &text[0], (int)length + 1);
  text.resize(got > 0 ? got : 0);
  return text;
}

std::string ProcessImage(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::string();
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  std::string result;
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    result = bench::Utf8(std::wstring(path, size));
  }
  CloseHandle(process);
  return result;
}

BOOL CALLBACK CollectDialogs(HWND hwnd, LPARAM param) {
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  }
  return TRUE;
}

struct Children {
  std::string buttons = "[";
  bool icon = false;
};

BOOL CALLBACK DescribeChild(HWND hwnd, LPARAM param) {
  Children* children = reinterpret_cast<Children*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  std::wstring cls = ClassOf(hwnd);
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    if (children->buttons.size() > 1) children->buttons += ",";
    char id[16];
    wsprintfA(id, "%d", GetDlgCtrlID(hwnd));
    children->buttons += std::string("{\"id\":") + id +
                         ",\"text\":" + bench::JsonString(TextOf(hwnd)) + "}";
  } else if (_wcsicmp(cls.c_str(), L"Static") == 0 &&
             (style & SS_TYPEMASK) == SS_ICON) {
    DWORD_PTR icon = 0;
    if (SendMessageTimeoutW(hwnd, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000,
                            &icon) &&
        icon != 0) {
      children->icon = true;
    }
  }
  return TRUE;
}

std::string Describe(int n, HWND dialog, const std::wstring& press) {
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  Children children;
  EnumChildWindows(dialog, DescribeChild, reinterpret_cast<LPARAM>(&children));
  children.buttons += "]";
  RECT rect = {};
  GetWindowRect(dialog, &rect);
  char numbers[256];
  wsprintfA(
      numbers,
      "\"n\":%d,\"hwnd\":%lu,\"pid\":%lu,\"style\":%lu,\"exstyle\":%lu,"
      "\"text_style\":%lu,\"rect\":[%ld,%ld,%ld,%ld]",
      n, (unsigned long)(ULONG_PTR)dialog, pid,
      (unsigned long)GetWindowLongW(dialog, GWL_STYLE),
      (unsigned long)GetWindowLongW(dialog, GWL_EXSTYLE),
      (unsigned long)GetWindowLongW(GetDlgItem(dialog, 0xFFFF), GWL_STYLE),
      rect.left, rect.top, rect.right, rect.bottom);
  return std::string("{\"kind\":\"dialog\",") + numbers +
         ",\"process\":" + bench::JsonString(bench::Wide(ProcessImage(pid))) +
         ",\"title\":" + bench::JsonString(TextOf(dialog)) +
         ",\"text\":" + bench::JsonString(TextOf(GetDlgItem(dialog, 0xFFFF))) +
         ",\"icon\":" + (children.icon ? "true" : "false") +
         ",\"buttons\":" + children.buttons +
         ",\"press\":" + bench::JsonString(press) + "}\n";
}

// A dialog can be found between its creation and its first message, before
// its title and text are set (seen on a loaded machine): it is described
// once both are there, or after `ms` as it is.
void WaitSettled(HWND dialog, DWORD ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  while (GetTickCount64() < deadline && IsWindow(dialog)) {
    if (!TextOf(dialog).empty() && GetDlgItem(dialog, 0xFFFF) != nullptr) {
      return;
    }
    Sleep(10);
  }
}

bool WaitGone(HWND dialog, DWORD ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  while (GetTickCount64() < deadline) {
    if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
    Sleep(10);
  }
  return false;
}

// Clicks like a user would; falls back to the command message the click
// produces when the button did not react.
bool Press(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) return false;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  if (WaitGone(dialog, 2000)) return true;
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
  return WaitGone(dialog, 3000);
}

int ListProcesses(const std::wstring& file) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  std::string lines;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    lines += bench::Utf8(entry.szExeFile) + "\n";
  }
  CloseHandle(snapshot);
  return bench::WriteWholeFile(file, lines) ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Options options;
  if (!ParseOptions(&options)) return 2;
  if (!options.list_processes.empty())
    return ListProcesses(options.list_processes);

  std::set<HWND> seen;
  int count = 0;
  ULONGLONG deadline = GetTickCount64() + options.limit_ms;
  const char* reason = "time limit";
  while (GetTickCount64() < deadline) {
    if (!options.stop_file.empty() && bench::FileExists(options.stop_file)) {
      reason = "stop file";
      break;
    }
    std::vector<HWND> dialogs;
    EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) {
      if (!seen.insert(dialog).second) continue;
      ++count;
      const std::wstring& press =
          options.script[count - 1 < (int)options.script.size()
                             ? count - 1
                             : options.script.size() - 1];
      WaitSettled(dialog, 1000);
      bench::AppendToFile(options.log, Describe(count, dialog, press));
      if (!options.hold_dir.empty()) {
        wchar_t name[32];
        wsprintfW(name, L"\\ack-%d", count);
        std::wstring ack = options.hold_dir + name;
        ULONGLONG hold_until = GetTickCount64() + 15000;
        while (!bench::FileExists(ack) && GetTickCount64() < hold_until)
          Sleep(20);
      }
      bool pressed = false;
      if (_wcsicmp(press.c_str(), L"none") != 0) {
        pressed = Press(dialog, ButtonId(press));
      }
      char line[96];
      wsprintfA(line, "{\"kind\":\"pressed\",\"n\":%d,\"ok\":%s}\n", count,
                pressed ? "true" : "false");
      bench::AppendToFile(options.log, line);
    }
    Sleep(15);
  }
  std::string end =
      std::string("{\"kind\":\"end\",\"reason\":\"") + reason + "\"}\n";
  bench::AppendToFile(options.log, end);
  return 0;
}
