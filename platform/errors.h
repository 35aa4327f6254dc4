// The Win32 error and status codes the program looks at. Every platform
// answers with these, whatever its system calls them.
#pragma once

#include <cstdint>

namespace zelmora {

enum : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  // A disk or share that cannot be written (ERROR_WRITE_PROTECT).
  kErrorWriteProtect = 19,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorIoDevice = 1117,
  // What the platforms answer where a regular file is opened and the path
  // holds a link, a device, a FIFO or a folder (ERROR_CANT_ACCESS_FILE).
  kErrorNotAFile = 1920,
  // A chain of links that leads nowhere (ERROR_CANT_RESOLVE_FILENAME).
  kErrorLinkLoop = 1921,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorInvalidName = 123,
  kErrorAlreadyExists = 183,
  kErrorMoreData = 234,
  kErrorDirNotEmpty = 145,
  kErrorCancelled = 1223,
  // A network call that timed out (ERROR_SEM_TIMEOUT), and what a call on a
  // share the start has given up on answers at once.
  kErrorNetworkTimeout = 121,
};

}  // namespace zelmora
