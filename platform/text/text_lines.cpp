#include "platform/text/text_lines.h"

#include <cstring>

namespace wp {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 64 + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // The next LF, then a CR before it: a lone CR ends a line too.
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf ? lf : end;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
    if (cr) {
      lines.emplace_back(p, static_cast<std::size_t>(cr - p));
      p = cr + 1;
      if (p < end && *p == '\n') ++p;
    } else {
      lines.emplace_back(p, static_cast<std::size_t>(stop - p));
      if (!lf) break;
      p = lf + 1;
    }
  }
  return lines;
}

std::size_t findLineEnd(std::string_view text, std::size_t from) {
  // A plain loop: find_first_of calls memchr once per byte.
  const char* p = text.data();
  for (std::size_t i = from, n = text.size(); i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return std::string_view::npos;
}

std::string_view nextLfLine(std::string_view& rest) {
  const std::size_t lf = rest.find('\n');
  const std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

}  // namespace wp
