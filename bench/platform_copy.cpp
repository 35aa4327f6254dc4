// The platform's own file copy, for the update benchmark: CopyFileA of one
// file, timed inside the process with the performance counter so that
// Wine's process start does not count. With "flush" the copy is then
// written to the disk (FlushFileBuffers), as a copy that must survive a
// power cut needs.
//
//   platform-copy.exe FROM TO RESULT [flush]
//       copies, writes "<status> <ms>" to RESULT
//
// Built by bench/update_copy.py with the win32 toolchain; never shipped.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

DWORD Flush(const char* path) {
  HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  const DWORD error = FlushFileBuffers(file) ? 0 : GetLastError();
  CloseHandle(file);
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "flush") == 0)) {
    return 2;
  }
  LARGE_INTEGER frequency, began, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&began);
  DWORD error = CopyFileA(argv[1], argv[2], FALSE) ? 0 : GetLastError();
  if (error == 0 && argc == 5) error = Flush(argv[2]);
  QueryPerformanceCounter(&ended);
  FILE* result = std::fopen(argv[3], "w");
  if (result == nullptr) return 3;
  std::fprintf(result, "%lu %.3f\n", static_cast<unsigned long>(error),
               (ended.QuadPart - began.QuadPart) * 1000.0 / frequency.QuadPart);
  std::fclose(result);
  return error == 0 ? 0 : 1;
}
