/*
 * Turns failures into the programs' numbers: the exception keeps its number apart from the text,
 * and the errno table folds several causes into one number.
 */
#include "platform/system/dos_error.h"

#include <cerrno>

namespace wp {

namespace {
std::string message(int number, const std::string& detail) {
  std::string m = "error " + std::to_string(number);
  // Number 53 with detail "open A" reads "error 53: open A"; without detail, "error 53".
  if (!detail.empty()) m += ": " + detail;
  return m;
}
}  // namespace

DosError::DosError(int number, const std::string& detail)
    : std::runtime_error(message(number, detail)), number_(number) {}

int errorNumberFromErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOTDIR:
      return err::kPathNotFound;
    case EISDIR:
      return err::kPathFileAccessError;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case ENAMETOOLONG:
      return err::kBadFileName;
    case EIO:
      return err::kDeviceIoError;
    case ENOMEM:
      return err::kOutOfMemory;
    default:
      // EINVAL and EEXIST end here, and so would 0: call this only after a failure.
      return err::kPathFileAccessError;
  }
}

}  // namespace wp
