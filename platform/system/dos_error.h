#pragma once
// The system's error numbers and the one exception type that carries them.
//
// Failures are never returned through calls: any operation that fails throws
// DosError with the number the programs report (the numbering the board's
// programs have always used: 53 file not found, 61 disk full, ...). The
// general error handler of each program is the catch around its main loop.

#include <stdexcept>
#include <string>

namespace wp {

namespace err {
inline constexpr int kIllegalFunctionCall = 5;  // argument out of range
inline constexpr int kOverflow = 6;             // number does not fit its type
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;  // a text or a file read whole is too large
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

class DosError : public std::runtime_error {
 public:
  // `detail` is for logs and test failure messages only; the programs show
  // the number alone.
  explicit DosError(int number, const std::string& detail = {});
  int number() const { return number_; }

 private:
  int number_;
};

// The one place where an operating-system errno becomes an error number.
// ENOENT 53, ENOSPC/EDQUOT/EFBIG 61, EACCES/EPERM/EROFS 70, ENOTDIR 76,
// EISDIR 75, EMFILE/ENFILE 67, ENAMETOOLONG 64, EIO 57, ENOMEM 7; anything
// else 75 (path/file access error).
int errorNumberFromErrno(int errnoValue);

}  // namespace wp
