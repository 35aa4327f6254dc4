// Takes the place of Microsoft Access 97 on the Wine bench.
//
// It leaves evidence in a state folder: ZELMORA_STANDIN_STATE when that
// variable is set, otherwise the folder holding this program. There it writes
//   cmdline.txt  the exact command line it was given (GetCommandLineW, UTF-8,
//                no byte-order mark, no line break added);
//   cmdline-ansi.txt  the same as an ANSI program such as Access 97 sees it
//                (GetCommandLineA): the bytes of the ANSI code page, as they
//                are;
//   codepage.txt the ANSI code page it ran in (GetACP, decimal);
//   started.txt  when it started, FILETIME units (100 ns since 1601, UTC);
//   open.txt     "held <path>" once it holds the database file, or
//                "error <number> <path>" when it could not open it;
//   exited.txt   written last, just before it ends.
// The database is the first argument after the program path. It is opened
// with no sharing at all, like Access does for /excl, and held until a file
// named "stop" appears in the state folder or the time limit passes
// (ZELMORA_STANDIN_LIMIT_MS, default 120000), so a forgotten stand-in never
// outlives the bench for long.
#include <windows.h>
// windows.h first: shellapi.h depends on it.
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "bench_util.h"

namespace {

std::wstring EnvOr(const wchar_t* name, const std::wstring& fallback) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  if (n == 0 || n >= 1024) return fallback;
  return std::wstring(buffer, n);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  unsigned long long started = bench::NowFiletime();
  const wchar_t* command_line = GetCommandLineW();
  std::wstring state =
      EnvOr(L"ZELMORA_STANDIN_STATE", bench::FolderOf(bench::OwnPath()));
  DWORD limit_ms = wcstoul(
      EnvOr(L"ZELMORA_STANDIN_LIMIT_MS", L"120000").c_str(), nullptr, 10);

  bench::WriteWholeFile(state + L"\\cmdline.txt", bench::Utf8(command_line));
  bench::WriteWholeFile(state + L"\\cmdline-ansi.txt", GetCommandLineA());
  char code_page[16];
  wsprintfA(code_page, "%u", GetACP());
  bench::WriteWholeFile(state + L"\\codepage.txt", code_page);
  char stamp[32];
  wsprintfA(stamp, "%I64u", started);
  bench::WriteWholeFile(state + L"\\started.txt", stamp);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(command_line, &argc);
  HANDLE held = INVALID_HANDLE_VALUE;
  if (argv != nullptr && argc >= 2) {
    held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string report;
    if (held != INVALID_HANDLE_VALUE) {
      report = "held " + bench::Utf8(argv[1]);
    } else {
      char number[16];
      wsprintfA(number, "%lu", GetLastError());
      report = std::string("error ") + number + " " + bench::Utf8(argv[1]);
    }
    bench::WriteWholeFile(state + L"\\open.txt", report);
  } else {
    bench::WriteWholeFile(state + L"\\open.txt", "error no-database-argument");
  }

  std::wstring stop = state + L"\\stop";
  ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (!bench::FileExists(stop) && GetTickCount64() < deadline) Sleep(25);

  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  if (argv != nullptr) LocalFree(argv);
  bench::WriteWholeFile(state + L"\\exited.txt",
                        bench::FileExists(stop) ? "stopped" : "time limit");
  return 0;
}
