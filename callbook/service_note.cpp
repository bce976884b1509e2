/*
 * Writes a service's note as lines of text and parses it back, so the writer and the parser must
 * change together, and tests a note's paths against a directory.
 */
#include "callbook/service_note.h"


namespace wp {

std::string serviceNotePath(const std::string& socketPath) {
  const std::size_t dot = socketPath.rfind(".sock");
  return (dot == std::string::npos ? socketPath : socketPath.substr(0, dot)) + ".pid";
}

std::string serviceNoteText(const ServiceNote& note) {
  std::string text = std::to_string(note.pid) + "\n" + (note.unit.empty() ? "-" : note.unit) + "\n";
  for (const std::string& p : note.paths) text += p + "\n";
  return text;
}

std::optional<ServiceNote> parseServiceNote(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  // Nine digits at most keep the value, up to 999999999, within an int while it is built up.
  if (lines.size() < 2 || lines[0].empty() || lines[0].size() > 9) return std::nullopt;
  ServiceNote note;
  for (const char c : lines[0]) {
    if (c < '0' || c > '9') return std::nullopt;
    note.pid = note.pid * 10 + (c - '0');
  }
  // A signal to process 0 would reach the caller's whole process group, and 1 is the init process.
  if (note.pid <= 1) return std::nullopt;
  note.unit = lines[1] == "-" ? "" : lines[1];
  note.paths.assign(lines.begin() + 2, lines.end());
  return note;
}

bool readsDirectory(const ServiceNote& note, const std::string& dir) {
  for (const std::string& p : note.paths) {
    if (p == dir) return true;
    const std::size_t slash = p.rfind('/');
    // Only the immediate parent counts. For /x the slash itself is kept, giving / and not an empty
    // string.
    if (slash != std::string::npos && p.substr(0, slash == 0 ? 1 : slash) == dir) return true;
  }
  return false;
}

}  // namespace wp
