#pragma once
// The nightly upkeep's settings for one board: the file the upkeep unit
// names for its instance (~/.config/varnel-upkeep/INSTANCE.conf, INSTANCE
// the board's directory as `systemd-escape --path` writes it), which
// `varnel --upkeep FILE` reads itself. The unit passes the name as an
// argument, so no rule of the manager's (EnvironmentFile= takes a glob
// pattern, and the "\x2d" of an escaped "-" is an escape there) can miss it.
//
// The file: lines of NAME=VALUE, blanks and tabs around either taken off, a
// value in double or single quotes taken without them (as the manager read
// the file before); blank lines, and lines starting with "#" or ";", are
// comments. A name this reader does not know is an error, so a misspelt
// setting does not leave the board quietly without it.
//
// The settings (one field of UpkeepSettings and one row of the table in the
// .cpp each; the runs that use them read them from there):
//   PURGE_OLDER_THAN_DAYS  the age limit in days: the check pass is the date
//                          purge by that many days (varnel --purge-older-than);
//                          empty or not given: no purge
//   WP_INBOX               the directory where the board software leaves the
//                          partners' update messages: each is merged before
//                          the sort (varnel --merge-inbox); empty: none
//   WP_OUTBOX              the directory where the day's updates go, a new
//                          file each day, after the check (varnel
//                          --updates-outbox); empty: none

#include <string>
#include <string_view>

namespace wp {

struct UpkeepSettings {
  std::string purgeOlderThanDays;  // as written; empty: none
  std::string wpInbox;             // a directory; empty: none
  std::string wpOutbox;            // a directory; empty: none
  // Set when the text cannot be read: "line N: " and what is wrong.
  std::string error;
};

// Reads the text of a settings file.
UpkeepSettings readUpkeepSettings(std::string_view text);

}  // namespace wp
