#include "sorter/read_ahead.h"

#include <new>
#include <utility>

#include "platform/system/dos_error.h"

namespace wp {

ReadAhead::ReadAhead(Files& files, const std::vector<WpFileRef>& set,
                     std::function<bool(const std::string&)> holdLock)
    : files_(files), set_(set), holdLock_(std::move(holdLock)) {}

std::optional<ReadAhead::File> ReadAhead::next() {
  fill();
  if (ahead_.empty()) return std::nullopt;
  File file = std::move(ahead_.front());
  ahead_.pop_front();
  if (file.text) bytes_ -= file.text->size();
  return file;
}

void ReadAhead::fill() {
  while (next_ < set_.size() && !failed_ && ahead_.size() < kFiles && bytes_ < kBytes) {
    File file;
    file.ref = &set_[next_++];
    try {
      read(file);
    } catch (const DosError&) {
      file.failed = std::current_exception();
    } catch (const std::bad_alloc&) {
      file.failed = std::current_exception();
    }
    failed_ = file.failed != nullptr;
    if (file.text) bytes_ += file.text->size();
    ahead_.push_back(std::move(file));
  }
}

void ReadAhead::read(File& file) {
  const std::string& path = file.ref->path;
  file.present = files_.exists(path);
  // The lock may have been waited for, and the program that held it (a
  // maintenance pass deleting a short file) may have removed the file
  // meanwhile: it is then as missing as one that never was.
  if (file.present && holdLock_(path)) file.present = files_.exists(path);
  if (!file.present) return;
  file.text = std::make_shared<const std::string>(files_.readAll(path, &file.asRead));
  file.sorted = pipeline_.submit(file.text);
}

}  // namespace wp
