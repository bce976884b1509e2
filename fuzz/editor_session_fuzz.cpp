// Whole editor sessions driven by arbitrary keys over a board with arbitrary
// White Pages files: menus, typed lines (bytes 0..255, over-long), the
// listing, lookups, saves, deletions, maintenance passes, the reject viewer.
//
// Invariants beyond "no crash" and "no hang": on a board of plain files the
// editor never reaches its error handler (it ends normally when the keys run
// out, or at "Q"); PARMS.ZQ and the lookup file are never written; no
// temporary file is left; the cursor stays on the screen.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "editor/editor.h"
#include "fuzz/fuzz_check.h"
#include "testing/scripted_platform.h"
#include "testing/parms_zq.h"

using wp::fuzz::require;

namespace {

const std::string kParms = wp::parmsZq({.hierAddr = ".#NOCAL.CA.USA.NA", .lookupFile = "HLOOKUP.TXT"});
const std::string kLookup = "N0HUB    .#NOCAL.CA.USA.NA\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string fileA = in.ConsumeRandomLengthString(2000);
  const std::string fileL = in.ConsumeRandomLengthString(2000);
  const std::string keys = in.ConsumeRemainingBytesAsString();

  wp::TempDir& dir = wp::fuzz::scratchDir();
  for (const char* name : {"WP", "VARNEL.REJ", "FIND.NOT"}) std::filesystem::remove_all(dir.file(name));
  dir.write("PARMS.ZQ", kParms);
  dir.write("HLOOKUP.TXT", kLookup);
  dir.mkdir("WP");
  dir.write("WP/0A.WP", fileA);
  dir.write("WP/0L.WP", fileL);

  wp::Files files(dir.path());
  wp::ScriptedPlatform pf(files);
  for (unsigned char k : keys) pf.key(k == 0 ? wp::kKeyNothing : k);
  const int status = wp::runEditor(pf);
  require(status == 0, "the editor never reaches its error handler on plain files",
          pf.screen().rowTrimmed(24));
  require(pf.screen().row() >= 1 && pf.screen().row() <= 25, "cursor on the screen");
  require(dir.read("PARMS.ZQ") == kParms, "PARMS.ZQ is never written");
  require(dir.read("HLOOKUP.TXT") == kLookup, "the lookup file is never written");
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    require(e.path().filename().string()[0] != '.', "no temporary file is left", e.path().string());
  return 0;
}
