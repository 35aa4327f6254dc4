// The build host's platform, for the native admin tool: real files, nothing
// of Windows. Paths are used as given; errors are told in Windows' words.
#include <cerrno>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {

uint32_t FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EROFS:
      return kErrorWriteProtect;
    case ENAMETOOLONG:
      return kErrorInvalidName;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EIO:
      return kErrorIoDevice;
    case ELOOP:
      return kErrorLinkLoop;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case EXDEV:
    case EOPNOTSUPP:
    case ENOLCK:
    case EMLINK:
      return kErrorNotSupported;
    default:
      return kErrorInvalidParameter;
  }
}

}  // namespace posix

}  // namespace zelmora
