// The platform's own file copy, for the update benchmark: CopyFileA of one
// file, timed inside the process with the performance counter so that
// Wine's process start does not count.
//
//   platform-copy.exe FROM TO RESULT   copies, writes "<status> <ms>" to RESULT
//
// Built by bench/update_copy.py with the win32 toolchain; never shipped.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  LARGE_INTEGER frequency, began, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&began);
  const BOOL copied = CopyFileA(argv[1], argv[2], FALSE);
  QueryPerformanceCounter(&ended);
  const DWORD error = copied ? 0 : GetLastError();
  FILE* result = std::fopen(argv[3], "w");
  if (result == nullptr) return 3;
  std::fprintf(result, "%lu %.3f\n", static_cast<unsigned long>(error),
               (ended.QuadPart - began.QuadPart) * 1000.0 / frequency.QuadPart);
  std::fclose(result);
  return copied ? 0 : 1;
}
