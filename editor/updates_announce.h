#pragma once
// `varnel --updates FILE`: this board's changes in the network's own form,
// one update line (wp_update_line.h) for every record added or changed
// since the last announcement, whoever changed it (the screens, the
// passes, a merge, the board software writing the files itself).
//
// What was last announced is the snapshot WPSENT.DAT (announced_snapshot.h).
// The run reads every file of the set under the board lock and compares
// each record's line with it; a record without a home BBS or a last-on
// date, or one whose update line would not read back (a value out of the
// network's bounds, a last-on after today), is not announced and not
// remembered. The first run on a board (no snapshot) announces nothing and
// takes the snapshot, so a new board does not flood its partners; `all`
// announces every record that can be.
//
// FILE is written whole and flushed (crash-safe, through Files), or the
// lines go to the stream given for "-"; only once that is done is the
// snapshot replaced, through the board writer (a dry run's writes
// nothing, so the snapshot stays).

#include <cstdio>
#include <string>

#include "common/board_writer.h"
#include "common/parms.h"
#include "platform/platform.h"

namespace wp {

struct AnnounceTotals {
  long long announced = 0;
  long long records = 0;  // records in the snapshot taken
  bool firstRun = false;
};

// Every file the set can hold, in visiting order, then those of callsigns
// that end in a digit (which the whole-set passes do not visit, but a
// merge may store into).
std::vector<std::string> exchangeFiles(const ParmsConfig& parms);
// Those of them that are there, from one listing of the White Pages
// directory (names in any letter case, as the path mapping finds them): a
// run over the whole set asks for no file that is not there.
std::vector<std::string> presentExchangeFiles(Files& files, const ParmsConfig& parms);

// Where the lines go: FILE's path, or "-" for `stream`; with `skipEmpty`
// no file is written when there is nothing to announce (the snapshot is
// still taken).
struct AnnounceTo {
  std::string out;
  bool all = false;
  bool skipEmpty = false;
  std::FILE* stream = stdout;
};

// A failure leaves as DosError; the snapshot is then as it was.
AnnounceTotals announceUpdates(BoardWriter& writer, Files& files, const ParmsConfig& parms, const Date& today,
                               const AnnounceTo& to);

}  // namespace wp
