#include "callbook/licence_loader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "callbook/hd_dat_line.h"
#include "platform/archive/archive_reader.h"
#include "platform/system/dos_error.h"
#include "platform/files/files.h"
#include "platform/text/text_lines.h"

namespace wp {

namespace {

// No line of EN.dat or HD.dat comes near this: EN.dat's 30 fields and
// HD.dat's 51 (newer layouts add a few at the end) are each at most a few
// hundred bytes wide, so even a line with every field at its widest stays
// under 4 KiB. A line longer than 64 KiB is no licence data but a damaged
// or foreign file, and refusing it keeps a chunk (and the memory of a load)
// within a chunk's size and this bound.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// A line longer than kMaxLineBytes; the loader names the file.
class LineTooLong : public std::exception {
 public:
  const char* what() const noexcept override { return "line too long"; }
};

// Bytes of one data file, front to back.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to n bytes; 0 at the end.
  virtual std::size_t read(char* to, std::size_t n) = 0;
  // The file as messages name it.
  virtual std::string name() const = 0;
};

class PlainFileStream : public ByteStream {
 public:
  PlainFileStream(Files& files, const std::string& path)
      : path_(path), reader_(files.openReader(path, false)) {}
  std::size_t read(char* to, std::size_t n) override {
    const std::string piece = reader_->readAt(pos_, n);
    std::memcpy(to, piece.data(), piece.size());
    pos_ += static_cast<std::int64_t>(piece.size());
    return piece.size();
  }
  std::string name() const override { return path_; }

 private:
  std::string path_;
  std::unique_ptr<Files::Reader> reader_;
  std::int64_t pos_ = 0;
};

class MemberStream : public ByteStream {
 public:
  MemberStream(ArchiveReader& archive, std::string member) : archive_(archive), member_(std::move(member)) {}
  std::size_t read(char* to, std::size_t n) override { return archive_.read(to, n); }
  std::string name() const override { return archive_.name() + " (" + member_ + ")"; }

 private:
  ArchiveReader& archive_;
  std::string member_;
};

// One reader, a few splitters. The reading thread cuts the stream into
// chunks that end after a line end; the splitters take them from a short
// queue, and each chunk's Result goes to `take` in the order of the chunks,
// as soon as it and all before it are done: on the splitter that finished
// the first of them, one splitter at a time, so that the reading thread
// only reads (and decompresses). At most a few chunks and results are in
// memory at once, whatever the size of the stream. Each byte is looked at
// once by the reader (for the last line end of what it read) and once by a
// splitter: time linear in the bytes.
template <class Result>
class LinePipeline {
 public:
  using Work = std::function<void(std::string_view text, Result& out)>;
  using Take = std::function<void(Result&& result)>;

  LinePipeline(unsigned workers, std::size_t chunkBytes, const std::atomic<bool>* stop, Work work)
      : chunkBytes_(std::max<std::size_t>(chunkBytes, 1)), stop_(stop), work_(std::move(work)),
        maxOutstanding_(2 * workers + 2) {
    for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { serve(); });
  }
  ~LinePipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Hands the whole stream to the splitters, chunk by chunk, and every
  // result to `take`. LineTooLong for a line longer than kMaxLineBytes;
  // LoadStopped once the stop flag is up; what `take` throws.
  void stream(ByteStream& in, std::uint64_t& bytes, const Take& take) {
    take_ = &take;
    try {
      read(in, bytes);
      finish();
    } catch (...) {
      abandon();
      throw;
    }
  }

 private:
  struct Slot {
    Result result;
    bool done = false;
  };
  struct Task {
    std::string text;
    Slot* slot = nullptr;
  };

  void read(ByteStream& in, std::uint64_t& bytes) {
    std::string chunk;  // a line without its end yet, then what is read after it
    for (;;) {
      if (stop_ && stop_->load()) throw LoadStopped();
      const std::size_t have = chunk.size();
      chunk.resize(have + chunkBytes_);
      std::size_t got = 0;
      while (got < chunkBytes_) {
        const std::size_t n = in.read(chunk.data() + have + got, chunkBytes_ - got);
        if (n == 0) break;
        got += n;
      }
      chunk.resize(have + got);
      bytes += got;
      if (got == 0) {
        if (!chunk.empty()) hand(std::move(chunk));
        return;
      }
      // Only the bytes just read can hold the last line end.
      const void* nl = memrchr(chunk.data() + have, '\n', got);
      if (!nl) {
        if (chunk.size() > kMaxLineBytes) throw LineTooLong();
        continue;
      }
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - chunk.data()) + 1;
      std::string rest = chunk.substr(end);
      chunk.resize(end);
      hand(std::move(chunk));
      chunk = std::move(rest);
    }
  }

  // Queues a chunk once there is room.
  void hand(std::string text) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] {
      return failure_ || (slots_.size() < maxOutstanding_ && queue_.size() <= threads_.size());
    });
    if (failure_) std::rethrow_exception(failure_);
    slots_.emplace_back();  // a deque keeps every slot where it is while it grows
    queue_.push_back({std::move(text), &slots_.back()});
    wake_.notify_one();
  }

  // Waits until every result has been given; rethrows a fault.
  void finish() {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return failure_ || (slots_.empty() && !giving_); });
    if (failure_) std::rethrow_exception(failure_);
  }

  // After a failure: the chunks not yet taken are dropped, and the splitters
  // at work finish before their slots go.
  void abandon() {
    std::unique_lock<std::mutex> hold(lock_);
    queue_.clear();
    room_.wait(hold, [this] { return busy_ == 0; });
    slots_.clear();
    failure_ = nullptr;
  }

  // Gives the results at the front that are done, unless another splitter
  // is at it. Called with the lock held; `take` runs without it.
  void giveDone(std::unique_lock<std::mutex>& hold) {
    if (giving_) return;
    giving_ = true;
    while (!failure_ && !slots_.empty() && slots_.front().done) {
      Result r = std::move(slots_.front().result);
      slots_.pop_front();
      hold.unlock();
      room_.notify_all();
      std::exception_ptr fault;
      try {
        (*take_)(std::move(r));
      } catch (...) {
        fault = std::current_exception();
      }
      hold.lock();
      if (fault && !failure_) failure_ = fault;
    }
    giving_ = false;
  }

  void serve() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
      }
      room_.notify_all();
      std::exception_ptr fault;
      try {
        work_(task.text, task.slot->result);
      } catch (...) {
        fault = std::current_exception();
      }
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (fault && !failure_) failure_ = fault;
        task.slot->done = true;
        giveDone(hold);
        --busy_;
      }
      room_.notify_all();
    }
  }

  std::size_t chunkBytes_;
  const std::atomic<bool>* stop_;
  Work work_;
  const Take* take_ = nullptr;
  std::size_t maxOutstanding_;
  std::mutex lock_;
  std::condition_variable wake_, room_;
  std::deque<Task> queue_;
  std::deque<Slot> slots_;
  std::size_t busy_ = 0;
  bool giving_ = false;
  std::exception_ptr failure_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

template <class F>
void forEachLine(std::string_view text, F&& take) {
  while (!text.empty()) {
    const std::string_view line = nextLfLine(text);
    if (line.size() > kMaxLineBytes) throw LineTooLong();
    take(line);
  }
}

// The newest header of each licence. Read as one array of keys:
// identifier (32 bits), last action day (16), file number (15), not active
// (1). Sorting the keys of all files puts a licence's newest header last;
// should one file hold two headers of a licence with the same date, the one
// not active sorts last, so a doubt never makes a licence answer. Settled,
// the newest headers are kept in as little room as the entity lines may be
// judged by (they are held beside the table while it is built): the sorted
// identifiers, their days, and the rest (file and status) only when it is
// not the same for all, as it is for a single archive's licences in force.
class Headers {
 public:
  static constexpr std::size_t kMaxSources = 1u << 15;
  static std::uint64_t key(const HdDatHeader& h, std::size_t source) {
    return std::uint64_t{h.id} << 32 | std::uint64_t{h.lastAction} << 16 |
           static_cast<std::uint64_t>(source) << 1 | (h.active ? 0u : 1u);
  }
  struct Header {
    std::uint16_t day;
    std::size_t source;
    bool active;
  };

  void add(const std::vector<std::uint64_t>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

  // Keeps only each licence's newest header, and of those only the active
  // ones when `activeOnly` (every file has header data, so a licence
  // without a header answers nowhere, the same as one not in force).
  void settle(bool activeOnly) {
    std::sort(keys_.begin(), keys_.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (i + 1 < keys_.size() && (keys_[i] >> 32) == (keys_[i + 1] >> 32)) continue;
      ++licences_;
      const bool active = (keys_[i] & 1) == 0;
      if (!active) ++inactive_;
      if (!activeOnly || active) keys_[out++] = keys_[i];
    }
    keys_.resize(out);
    const auto tail = [](std::uint64_t k) { return static_cast<std::uint16_t>(k); };
    if (out) commonTail_ = tail(keys_[0]);
    const bool common = std::all_of(keys_.begin(), keys_.end(), [&](std::uint64_t k) { return tail(k) == commonTail_; });
    ids_.reserve(out);
    days_.reserve(out);
    if (!common) tails_.reserve(out);
    for (const std::uint64_t k : keys_) {
      ids_.push_back(static_cast<std::uint32_t>(k >> 32));
      days_.push_back(static_cast<std::uint16_t>(k >> 16));
      if (!common) tails_.push_back(tail(k));
    }
    std::vector<std::uint64_t>().swap(keys_);
  }

  std::optional<Header> find(std::uint32_t id) const {
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return std::nullopt;
    const auto at = static_cast<std::size_t>(it - ids_.begin());
    const std::uint16_t tail = tails_.empty() ? commonTail_ : tails_[at];
    return Header{days_[at], static_cast<std::size_t>(tail >> 1), (tail & 1) == 0};
  }

  std::uint64_t licences() const { return licences_; }
  std::uint64_t inactive() const { return inactive_; }
  void release() {
    std::vector<std::uint32_t>().swap(ids_);
    std::vector<std::uint16_t>().swap(days_);
    std::vector<std::uint16_t>().swap(tails_);
  }

 private:
  std::vector<std::uint64_t> keys_;  // while reading
  std::vector<std::uint32_t> ids_;   // settled, sorted
  std::vector<std::uint16_t> days_, tails_;
  std::uint16_t commonTail_ = 0;
  std::uint64_t licences_ = 0, inactive_ = 0;
};

// Calls `each` with a stream of every member of the archive at `path`
// (named `shownAs` in messages) whose name `wanted` accepts; returns how
// many there were.
int forEachMember(const std::string& path, const std::string& shownAs,
                  bool (*wanted)(std::string_view), const std::function<void(ByteStream&)>& each) {
  ArchiveReader archive(path, shownAs);
  std::string member;
  int count = 0;
  while (archive.nextMember(member)) {
    if (!wanted(member)) continue;
    ++count;
    MemberStream stream(archive, member);
    each(stream);
  }
  return count;
}

// The files of one source, opened one after the other.
struct SourceReader {
  Files& files;
  const LicenceSource& source;

  // Streams the header data (headers = true) or the entity lines; returns
  // whether the source has such data at all.
  bool each(bool headers, const std::function<void(ByteStream&)>& use) {
    // The archive is found as the file layer finds any file (Files::resolve).
    if (!source.archive.empty())
      return forEachMember(files.resolve(source.archive), source.archive,
                           headers ? isHeaderFileName : isEntityFileName, use) > 0;
    const std::string& path = headers ? source.headers : source.entities;
    if (path.empty()) return false;
    PlainFileStream in(files, path);
    use(in);
    return true;
  }
};

// What the splitters make of a chunk of header or entity lines.
struct HeaderChunk {
  std::vector<std::uint64_t> keys;
  std::uint64_t lines = 0, read = 0;  // lines, and lines that are header lines
};
struct EntityChunk {
  std::string packed;  // the entries kept, CallbookTable::Builder::pack
  std::uint64_t lines = 0, read = 0, kept = 0;
};

// Streams `in` through the pipeline; a line too long is damaged data of
// the file, named.
template <class Result>
void streamFile(LinePipeline<Result>& pipeline, ByteStream& in, std::uint64_t& bytes,
                const typename LinePipeline<Result>::Take& take) {
  try {
    pipeline.stream(in, bytes, take);
  } catch (const LineTooLong&) {
    throw DosError(err::kDeviceIoError, in.name() + ": damaged data: a line of more than " +
                                            std::to_string(kMaxLineBytes) +
                                            " bytes, longer than any EN.dat or HD.dat line");
  }
}

// One load: the header data of every file, then the entity lines.
class Load {
 public:
  Load(const std::vector<LicenceSource>& sources, const LoadOptions& options)
      : sources_(sources), options_(options), hasHeaders_(sources.size(), 0),
        lineData_(sources.size(), 0) {
    workers_ = options.threads ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  }

  // Step 1: each licence's newest header.
  void readHeaders() {
    LinePipeline<HeaderChunk> pipeline(workers_, options_.chunkBytes, options_.stop,
                                       [this](std::string_view text, HeaderChunk& out) {
                                         HdDatHeader h;
                                         forEachLine(text, [&](std::string_view line) {
                                           ++out.lines;
                                           if (!readHdDatLine(line, h)) return;
                                           ++out.read;
                                           out.keys.push_back(Headers::key(h, source_));
                                         });
                                       });
    for (source_ = 0; source_ < sources_.size(); ++source_) {
      SourceReader reader{files_, sources_[source_]};
      hasHeaders_[source_] = reader.each(true, [&](ByteStream& in) {
        streamFile<HeaderChunk>(pipeline, in, report_.bytes, [this](HeaderChunk&& c) {
          headers_.add(c.keys);
          report_.headers += c.lines;
          lineData_[source_] += c.read;
        });
      });
    }
    headers_.settle(std::find(hasHeaders_.begin(), hasHeaders_.end(), 0) == hasHeaders_.end());
    report_.licences = headers_.licences();
    report_.notActive = headers_.inactive();
    // A licence in force answers one call sign at most.
    builder_.expect(report_.licences - report_.notActive);
  }

  // Step 2: the entity lines of every file, each kept only when it is to
  // be answered.
  void readEntities() {
    LinePipeline<EntityChunk> pipeline(workers_, options_.chunkBytes, options_.stop,
                                       [this](std::string_view text, EntityChunk& out) { splitEntities(text, out); });
    for (source_ = 0; source_ < sources_.size(); ++source_) {
      SourceReader reader{files_, sources_[source_]};
      const bool hasEntities = reader.each(false, [&](ByteStream& in) {
        streamFile<EntityChunk>(pipeline, in, report_.bytes, [this](EntityChunk&& c) {
          builder_.add(c.packed);
          report_.lines += c.lines;
          report_.entries += c.kept;
          lineData_[source_] += c.read;
        });
      });
      refuseWithoutLicenceData(hasEntities);
    }
    headers_.release();
  }

  CallbookTable table(LoadReport* report) {
    if (report) *report = report_;
    return builder_.build();
  }

 private:
  void splitEntities(std::string_view text, EntityChunk& out) const {
    const bool sourceHasHeaders = hasHeaders_[source_];
    EnDatEntry e;
    forEachLine(text, [&](std::string_view line) {
      ++out.lines;
      if (!readEnDatLine(line, e)) return;
      ++out.read;
      const std::optional<Headers::Header> h = e.id ? headers_.find(e.id) : std::nullopt;
      if (h ? h->active && h->source == source_ : !sourceHasHeaders) {
        CallbookTable::Builder::pack(out.packed, e, h ? h->day : 0);
        ++out.kept;
      }
    });
  }

  // An archive must hold EN.dat or HD.dat; any other file, a line of
  // either (a file that is neither, /etc/passwd say, is no callbook).
  void refuseWithoutLicenceData(bool hasEntities) const {
    const LicenceSource& s = sources_[source_];
    if (!s.archive.empty()) {
      if (!hasEntities && !hasHeaders_[source_])
        throw DosError(err::kFileNotFound, s.archive + ": the archive holds no EN.dat and no HD.dat");
    } else if (lineData_[source_] == 0) {
      throw DosError(err::kBadFileMode, s.name() + ": no licence data: not a ZIP archive, and no line "
                                                   "of it is an EN.dat or HD.dat line");
    }
  }

  const std::vector<LicenceSource>& sources_;
  LoadOptions options_;
  unsigned workers_ = 1;
  Files files_{"."};
  std::size_t source_ = 0;  // the source being read; the splitters only read it
  Headers headers_;
  std::vector<char> hasHeaders_;
  std::vector<std::uint64_t> lineData_;  // lines of each source that are EN.dat or HD.dat lines
  CallbookTable::Builder builder_;
  LoadReport report_;
};

}  // namespace

CallbookTable loadLicences(const std::vector<LicenceSource>& sources, LoadReport* report,
                           LoadOptions options) {
  if (sources.size() > Headers::kMaxSources)
    throw DosError(err::kTooManyFiles,
                   "more than " + std::to_string(Headers::kMaxSources) + " licence files");
  Load load(sources, options);
  load.readHeaders();
  load.readEntities();
  return load.table(report);
}

CallbookTable loadCallbook(const std::vector<std::string>& arguments, LoadReport* report,
                           LoadOptions options, std::vector<std::string>* names) {
  Files files(".");
  const std::vector<LicenceSource> sources = licenceSources(files, arguments);
  if (names) {
    names->clear();
    for (const LicenceSource& s : sources) names->push_back(s.name());
  }
  return loadLicences(sources, report, options);
}

}  // namespace wp
