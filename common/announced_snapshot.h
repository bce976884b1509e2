#pragma once
// What the board last announced to its partners (--updates), kept in one
// file of the board's own, WPSENT.DAT in the board's directory. A record is
// remembered by its callsign and a fingerprint of its record line as the
// file held it (without the line end): a record whose line's fingerprint
// differs from the snapshot's, or that the snapshot lacks, has been added
// or changed since (by whoever wrote it). Records are judged by their
// lines' bytes, so the lines that did not change are never parsed.
//
// The file, one entry a line, each ended by CR LF:
//   F PATH          the White Pages file the "R" lines after it belong to
//   R CALL FP       a record of that file, FP sixteen hex digits
//   M CALL FP       a record a merge stored (it came from the network, and
//                   is not announced back to it); appended by merges, it
//                   counts over the "R" line of the callsign, the last "M"
//                   line of a callsign counting
// An announcement replaces the file whole, its "R" lines in the order the
// files and their lines are read, so the next one finds each record's
// entry where it reads the record. Lines of another form are passed over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wp {

inline constexpr const char* kAnnouncedFileName = "WPSENT.DAT";

// The fingerprint of a record line (a CR LF, LF or CR at its end left out).
std::uint64_t lineFingerprint(std::string_view recordLine);
// It as the snapshot writes it: sixteen hex digits.
struct Fingerprint {
  char hex[16];
  std::string_view text() const { return {hex, sizeof hex}; }
};
Fingerprint fingerprintOf(std::string_view recordLine);

// The lines of the snapshot, appended to `out`.
void appendFileEntry(std::string& out, std::string_view path);
void appendRecordEntry(std::string& out, std::string_view callsign, const Fingerprint& fp);
void appendMergedEntry(std::string& out, std::string_view callsign, const Fingerprint& fp);

class AnnouncedSnapshot {
 public:
  explicit AnnouncedSnapshot(std::string text);

  // The entries of one White Pages file, asked for in the order the file's
  // records are read (any order works; that one is quick).
  class FileEntries {
   public:
    // True when the callsign's record line, of that fingerprint, stands in
    // the snapshot as it is.
    bool holds(std::string_view callsign, const Fingerprint& fp);

   private:
    friend class AnnouncedSnapshot;
    FileEntries(const AnnouncedSnapshot& s, std::string_view lines) : snapshot_(s), lines_(lines) {}
    std::optional<std::string_view> recorded(std::string_view callsign);
    const AnnouncedSnapshot& snapshot_;
    std::string_view lines_;  // its "R" lines not yet passed
    bool indexed_ = false;    // a callsign came out of order: byCallsign_ holds the rest
    std::unordered_map<std::string_view, std::string_view> byCallsign_;  // the fingerprints' digits
  };
  FileEntries file(std::string_view path) const;

 private:
  std::string text_;
  std::unordered_map<std::string_view, std::string_view> files_;   // path: its "R" lines
  std::unordered_map<std::string_view, std::string_view> merged_;  // the "M" lines' digits
};

}  // namespace wp
