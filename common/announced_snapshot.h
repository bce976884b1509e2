#pragma once
// What the board last announced to its partners (--updates), kept in one
// file of the board's own, WPSENT.DAT in the board's directory: one line
// per record announced, its callsign and a fingerprint of its record line
// as the file held it (without the line end), "CALL FINGERPRINT" with CR
// LF. A record whose line's fingerprint differs from the snapshot's, or
// that the snapshot lacks, has been added or changed since (by whoever
// wrote it). A record is judged by its line's bytes, so the lines that did
// not change are never parsed.
//
// The file is replaced whole by an announcement; a merge appends the
// records it learned from a partner (they are known to the network
// already), so the last line of a callsign counts. Lines that are not of
// this form are passed over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>


namespace wp {

inline constexpr const char* kAnnouncedFileName = "WPSENT.DAT";

// The fingerprint of a record line (a CR LF, LF or CR at its end left out).
std::uint64_t lineFingerprint(std::string_view recordLine);
// The snapshot's line for a record of that line.
std::string announcedEntry(std::string_view callsign, std::string_view recordLine);

class AnnouncedSnapshot {
 public:
  explicit AnnouncedSnapshot(std::string text);
  // True when the callsign's record line stands in the snapshot as it is.
  bool holds(std::string_view callsign, std::string_view recordLine) const;

 private:
  std::string text_;
  std::unordered_map<std::string_view, std::uint64_t> entries_;
};

}  // namespace wp
