#include "callbook/en_dat_loader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace wp {

namespace {

struct Stretch {
  std::int64_t begin = 0, end = 0;  // lines that begin in [begin, end)
  CallbookTable::Run run;
  std::uint64_t lines = 0;
};

// Reads the lines that begin in [s.begin, s.end), and the end of the last
// of them however far it reaches. Lines are read where they lie in each
// piece; only a line cut by the end of a piece is copied, to be completed
// from the next. Each worker has its own Files: the file layer keeps a step
// count and is not shared between threads.
void readStretch(const std::string& path, Stretch& s, std::size_t pieceBytes) {
  Files files(".");
  const auto reader = files.openReader(path, false);
  const std::int64_t size = reader->size();
  EnDatEntry entry;
  auto take = [&](std::string_view line) {
    ++s.lines;
    if (readEnDatLine(line, entry)) s.run.add(entry);
  };
  // A stretch that does not start the file starts after the first line end
  // at or after the byte before it: that line belongs to the stretch before.
  std::int64_t pos = s.begin > 0 ? s.begin - 1 : 0;
  bool skipFirst = s.begin > 0;
  std::string carry;  // the start of a line cut by the end of the last piece
  while (pos < size) {
    const std::int64_t pieceAt = pos;
    const std::string piece = reader->readAt(pos, pieceBytes);
    if (piece.empty()) break;
    pos += static_cast<std::int64_t>(piece.size());
    const bool atEnd = pos >= size;
    const char* const data = piece.data();
    std::size_t start = 0;
    if (skipFirst || !carry.empty()) {
      const void* nl = std::memchr(data, '\n', piece.size());
      if (!nl) {
        if (!skipFirst) {
          carry += piece;
          if (atEnd) take(carry);
        }
        continue;
      }
      start = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
      if (skipFirst) {
        skipFirst = false;
      } else {
        carry.append(data, start - 1);
        take(carry);
        carry.clear();
      }
    }
    for (;;) {
      if (pieceAt + static_cast<std::int64_t>(start) >= s.end) return;
      if (start == piece.size()) break;
      const void* nl = std::memchr(data + start, '\n', piece.size() - start);
      if (!nl) {
        if (atEnd) {
          take(std::string_view(data + start, piece.size() - start));  // no line end
        } else {
          carry.assign(data + start, piece.size() - start);
        }
        break;
      }
      const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - data) - start;
      take(std::string_view(data + start, len));
      start += len + 1;
    }
  }
}

}  // namespace

CallbookTable loadCallbook(const std::vector<std::string>& paths, LoadReport* report,
                           LoadOptions options) {
  unsigned maxThreads = options.threads;
  if (maxThreads == 0) maxThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  if (options.pieceBytes < 1) options.pieceBytes = 1;
  if (options.bytesPerWorker < 1) options.bytesPerWorker = 1;

  LoadReport total;
  CallbookTable table;
  Files files(".");
  for (const std::string& path : paths) {
    const std::int64_t size = files.size(path);
    total.bytes += static_cast<std::uint64_t>(size);
    const auto workers = static_cast<unsigned>(std::clamp<std::int64_t>(
        size / options.bytesPerWorker + 1, 1, static_cast<std::int64_t>(maxThreads)));
    std::vector<Stretch> stretches(workers);
    for (unsigned w = 0; w < workers; ++w) {
      stretches[w].begin = size * w / workers;
      stretches[w].end = size * (w + 1) / workers;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](unsigned w) {
      try {
        readStretch(path, stretches[w], options.pieceBytes);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    };
    if (workers == 1) {
      work(0);
    } else {
      std::vector<std::thread> pool;
      for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work, w);
      for (auto& t : pool) t.join();
    }
    if (failure) std::rethrow_exception(failure);
    for (Stretch& s : stretches) {
      total.lines += s.lines;
      total.entries += s.run.entries();
      table.add(std::move(s.run));
    }
  }
  // A few workers are worth their start only for a large table.
  table.build(static_cast<unsigned>(
      std::min<std::uint64_t>(maxThreads, total.entries / 50000 + 1)));
  if (report) *report = total;
  return table;
}

}  // namespace wp
