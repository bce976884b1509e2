#pragma once
// The reference the sorter is measured and checked against: for each White
// Pages file, `LC_ALL=C sort` piped into this awk program. It drops empty
// lines, keeps the first line of each key (the text up to and including the
// "Q" of the first "Q~") in the file named by the variable `out`, appends
// the others and every other line without "Q~" to the file named by
// `dupe`, and ends every line it writes with CR LF. The program holds no single quote, so a shell script
// can quote it with them.

namespace wp {

inline constexpr const char* kReferenceDupeFilter = R"AWK(
BEGIN { printf "" > out }
{ sub(/\r$/, "") }
{
  i = index($0, "Q~")
  if ($0 == "") next
  if (i == 0) { printf "%s\r\n", $0 >> dupe; next }
  k = substr($0, 1, i)
  if (k == prev) printf "%s\r\n", $0 >> dupe
  else printf "%s\r\n", $0 > out
  prev = k
}
)AWK";

}  // namespace wp
