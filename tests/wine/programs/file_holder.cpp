// Another program using a file, for the Wine bench: a copy program still
// writing the network copy, another start reading it, a program growing it.
//
//   file-holder.exe STATE hold PATH read|write none|read|readwrite
//       opens PATH with that access and sharing and holds it;
//   file-holder.exe STATE grow PATH BYTES EVERY_MS
//       again and again opens PATH for writing (sharing read and write, as
//       copy programs do), appends BYTES zero bytes and closes it.
//
// In the folder STATE it writes ready.txt once it holds the file or has
// made its first attempt ("held", "error N", or "growing"), and done.txt
// when it ends ("appended A refused R" when growing). It ends when a file
// named "stop" appears in STATE, or after two minutes.
#include <windows.h>
// windows.h first: shellapi.h depends on it.
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

constexpr ULONGLONG kLimitMs = 120000;

DWORD ShareOf(const std::wstring& word) {
  if (word == L"read") return FILE_SHARE_READ;
  if (word == L"readwrite") return FILE_SHARE_READ | FILE_SHARE_WRITE;
  return 0;
}

std::string Number(unsigned long value) {
  char text[16];
  wsprintfA(text, "%lu", value);
  return text;
}

bool Stopped(const std::wstring& state, ULONGLONG deadline) {
  return bench::FileExists(state + L"\\stop") || GetTickCount64() >= deadline;
}

int Hold(const std::wstring& state, const std::wstring& path,
         const std::wstring& access, const std::wstring& share) {
  const DWORD desired =
      access == L"write" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE held = CreateFileW(path.c_str(), desired, ShareOf(share), nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    bench::WriteWholeFile(state + L"\\ready.txt",
                          "error " + Number(GetLastError()));
    return 1;
  }
  bench::WriteWholeFile(state + L"\\ready.txt", "held");
  const ULONGLONG deadline = GetTickCount64() + kLimitMs;
  while (!Stopped(state, deadline)) Sleep(10);
  CloseHandle(held);
  bench::WriteWholeFile(state + L"\\done.txt", "released");
  return 0;
}

int Grow(const std::wstring& state, const std::wstring& path, DWORD bytes,
         DWORD every_ms) {
  const std::vector<char> zeros(bytes, 0);
  unsigned long appended = 0, refused = 0;
  bool first = true;
  const ULONGLONG deadline = GetTickCount64() + kLimitMs;
  while (!Stopped(state, deadline)) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      ++refused;
    } else {
      DWORD written = 0;
      if (WriteFile(file, zeros.data(), bytes, &written, nullptr) &&
          written == bytes) {
        ++appended;
      }
      CloseHandle(file);
    }
    if (first) bench::WriteWholeFile(state + L"\\ready.txt", "growing");
    first = false;
    Sleep(every_ms);
  }
  bench::WriteWholeFile(
      state + L"\\done.txt",
      "appended " + Number(appended) + " refused " + Number(refused));
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 4) return 2;
  const std::wstring state = argv[1], mode = argv[2], path = argv[3];
  int result = 2;
  if (mode == L"hold" && argc == 6) {
    result = Hold(state, path, argv[4], argv[5]);
  } else if (mode == L"grow" && argc == 6) {
    result = Grow(state, path, wcstoul(argv[4], nullptr, 10),
                  wcstoul(argv[5], nullptr, 10));
  }
  LocalFree(argv);
  return result;
}
