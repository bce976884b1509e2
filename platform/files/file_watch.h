#pragma once

#include "platform/files/file_stamp.h"

namespace wp {

// A file held open to tell, at the cost of one fstat and without walking
// its path again, whether it is still the file it was, unchanged
// (Files::watch): for a reader that holds a file's content and takes it
// again only once it changed, such as the maintenance pass, which judges
// every record on what its file holds at that moment.
//
// changed() is true once the file may hold other bytes than when the watch
// was made: its size, modification or change time moved (a write in
// place), or it lost a name (a rename put another file in its place, or it
// was removed: the file held open then has fewer links). Times have the
// file system's granularity, as every FileStamp comparison.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
  // The file as it was when the watch was made, to tell whether a read's
  // stamp is of the same file and content.
  virtual const FileStamp& made() const = 0;
  virtual bool changed() = 0;
};

}  // namespace wp
