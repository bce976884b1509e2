/*
 * Builds the names of the files a write leaves beside its target, and takes such a name apart
 * again to find the target.
 */
#include "platform/files/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/file_descriptors.h"

namespace wp::file_layer {

std::string restoreNameOf(const std::string& target) {
  return parentOf(target) + "/." + baseNameOf(target) + std::string(kTempMark) + std::string(kRestoreSuffix);
}

std::string temporaryStemOf(const std::string& path) {
  return parentOf(path) + "/." + baseNameOf(path) + std::string(kTempMark);
}

std::optional<Leftover> leftoverOf(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  // The last mark counts, since the file's own name may contain one. In ".0A.WP.varnel-Xy12z9" it
  // is at 6, giving "0A.WP"; below 2 that name would be empty.
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark < 2) return std::nullopt;
  const std::string_view tail = name.substr(mark + kTempMark.size());
  // "restore" has seven characters, so it cannot pass for a six-character tail.
  Leftover l{std::string(name.substr(1, mark - 1)), tail == kRestoreSuffix};
  if (l.restore) return l;
  if (tail.size() != 6) return std::nullopt;
  for (char c : tail)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return l;
}

}  // namespace wp::file_layer
