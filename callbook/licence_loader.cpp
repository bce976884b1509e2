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
#include "platform/archive_reader.h"
#include "platform/dos_error.h"
#include "platform/files.h"

namespace wp {

namespace {

// Bytes of one data file, front to back.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to n bytes; 0 at the end.
  virtual std::size_t read(char* to, std::size_t n) = 0;
};

class PlainFileStream : public ByteStream {
 public:
  PlainFileStream(Files& files, const std::string& path) : reader_(files.openReader(path, false)) {}
  std::size_t read(char* to, std::size_t n) override {
    const std::string piece = reader_->readAt(pos_, n);
    std::memcpy(to, piece.data(), piece.size());
    pos_ += static_cast<std::int64_t>(piece.size());
    return piece.size();
  }

 private:
  std::unique_ptr<Files::Reader> reader_;
  std::int64_t pos_ = 0;
};

class MemberStream : public ByteStream {
 public:
  explicit MemberStream(ArchiveReader& archive) : archive_(archive) {}
  std::size_t read(char* to, std::size_t n) override { return archive_.read(to, n); }

 private:
  ArchiveReader& archive_;
};

// One reader, a few splitters. The reading thread cuts the stream into
// chunks that end after a line end (a line longer than a chunk makes its
// chunk longer); the splitters take them from a short queue, so at most a
// few chunks are in memory at once. Each chunk's Result has its place, in
// the order of the chunks, made by the reading thread before the chunk is
// handed out (a deque keeps every place where it is while it grows).
template <class Result>
class LinePipeline {
 public:
  using Work = std::function<void(unsigned worker, std::string_view text, Result& out)>;

  LinePipeline(unsigned workers, std::size_t chunkBytes, const std::atomic<bool>* stop, Work work)
      : chunkBytes_(std::max<std::size_t>(chunkBytes, 1)), stop_(stop), work_(std::move(work)) {
    for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this, w] { serve(w); });
  }
  ~LinePipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Hands the whole stream to the splitters, chunk by chunk; once every
  // chunk is done, the results in the order of the chunks.
  std::deque<Result> stream(ByteStream& in, std::uint64_t& bytes) {
    std::deque<Result> results;
    try {
      read(in, bytes, results);
    } catch (...) {
      // The splitters write into `results`: none may still be at work when
      // it goes.
      try {
        drain();
      } catch (...) {
      }
      throw;
    }
    return results;
  }

 private:
  void read(ByteStream& in, std::uint64_t& bytes, std::deque<Result>& results) {
    std::string chunk;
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
        if (!chunk.empty()) submit(std::move(chunk), results.emplace_back());
        break;
      }
      const std::size_t nl = chunk.rfind('\n');
      if (nl == std::string::npos || nl < have) continue;  // a long line: read on
      std::string rest = chunk.substr(nl + 1);
      chunk.resize(nl + 1);
      submit(std::move(chunk), results.emplace_back());
      chunk = std::move(rest);
    }
    drain();
  }

  struct Task {
    std::string text;
    Result* out = nullptr;
  };

  void submit(std::string text, Result& out) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return queue_.size() <= threads_.size() || failure_; });
    if (failure_) {
      hold.unlock();
      drain();  // rethrows
    }
    queue_.push_back({std::move(text), &out});
    ++pending_;
    wake_.notify_one();
  }

  // Waits until every chunk handed out is done; rethrows a splitter's fault.
  void drain() {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return pending_ == 0; });
    if (failure_) {
      std::exception_ptr f = failure_;
      failure_ = nullptr;
      std::rethrow_exception(f);
    }
  }

  void serve(unsigned worker) {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_all();
      std::exception_ptr fault;
      try {
        work_(worker, task.text, *task.out);
      } catch (...) {
        fault = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (fault && !failure_) failure_ = fault;
        --pending_;
      }
      room_.notify_all();
    }
  }

  std::size_t chunkBytes_;
  const std::atomic<bool>* stop_;
  Work work_;
  std::mutex lock_;
  std::condition_variable wake_, room_;
  std::deque<Task> queue_;
  std::size_t pending_ = 0;
  std::exception_ptr failure_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

template <class F>
void forEachLine(std::string_view text, F&& take) {
  while (!text.empty()) {
    const void* nl = std::memchr(text.data(), '\n', text.size());
    const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data())
                               : text.size();
    take(text.substr(0, len));
    text.remove_prefix(nl ? len + 1 : len);
  }
}

// The newest header of each licence, as one sorted array of keys:
// identifier (32 bits), last action day (16), file number (15), not active
// (1). Sorting the keys of all files puts a licence's newest header last;
// should one file hold two headers of a licence with the same date, the one
// not active sorts last, so a doubt never makes a licence answer.
class Headers {
 public:
  static constexpr std::size_t kMaxSources = 1u << 15;
  static std::uint64_t key(const HdDatHeader& h, std::size_t source) {
    return std::uint64_t{h.id} << 32 | std::uint64_t{h.lastAction} << 16 |
           static_cast<std::uint64_t>(source) << 1 | (h.active ? 0u : 1u);
  }

  void add(std::vector<std::uint64_t>&& keys) {
    if (keys_.empty()) keys_ = std::move(keys);
    else keys_.insert(keys_.end(), keys.begin(), keys.end());
  }

  // Keeps only each licence's newest header.
  void settle() {
    std::sort(keys_.begin(), keys_.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (i + 1 == keys_.size() || (keys_[i] >> 32) != (keys_[i + 1] >> 32)) keys_[out++] = keys_[i];
    keys_.resize(out);
    keys_.shrink_to_fit();
  }

  std::optional<std::uint64_t> find(std::uint32_t id) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), std::uint64_t{id} << 32);
    if (it == keys_.end() || (*it >> 32) != id) return std::nullopt;
    return *it;
  }
  static bool active(std::uint64_t k) { return (k & 1) == 0; }
  static std::size_t source(std::uint64_t k) { return (k >> 1) & (kMaxSources - 1); }
  static std::uint16_t day(std::uint64_t k) { return static_cast<std::uint16_t>(k >> 16); }

  std::size_t size() const { return keys_.size(); }
  std::size_t inactive() const {
    return static_cast<std::size_t>(std::count_if(keys_.begin(), keys_.end(), [](std::uint64_t k) { return !active(k); }));
  }
  void release() { std::vector<std::uint64_t>().swap(keys_); }

 private:
  std::vector<std::uint64_t> keys_;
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
    MemberStream stream(archive);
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

}  // namespace

CallbookTable loadLicences(const std::vector<LicenceSource>& sources, LoadReport* report,
                           LoadOptions options) {
  if (sources.size() > Headers::kMaxSources)
    throw DosError(err::kTooManyFiles,
                   "more than " + std::to_string(Headers::kMaxSources) + " licence files");
  unsigned workers = options.threads;
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);

  LoadReport total;
  Files files(".");
  std::size_t source = 0;  // the source being read; the splitters only read it

  // 1. The header data of every file: each licence's newest header.
  Headers headers;
  std::vector<char> hasHeaders(sources.size(), 0);
  {
    std::vector<std::uint64_t> lines(workers, 0);
    LinePipeline<std::vector<std::uint64_t>> pipeline(
        workers, options.chunkBytes, options.stop,
        [&](unsigned w, std::string_view text, std::vector<std::uint64_t>& keys) {
          HdDatHeader h;
          forEachLine(text, [&](std::string_view line) {
            ++lines[w];
            if (readHdDatLine(line, h)) keys.push_back(Headers::key(h, source));
          });
        });
    for (source = 0; source < sources.size(); ++source) {
      SourceReader reader{files, sources[source]};
      hasHeaders[source] = reader.each(true, [&](ByteStream& in) {
        for (auto& keys : pipeline.stream(in, total.bytes)) headers.add(std::move(keys));
      });
    }
    for (std::uint64_t n : lines) total.headers += n;
    headers.settle();
    total.licences = headers.size();
    total.notActive = headers.inactive();
  }

  // 2. The entity lines of every file, each kept only when it is to be
  // answered.
  CallbookTable::Builder builder;
  {
    using Run = CallbookTable::Builder::Run;
    std::vector<std::unique_ptr<CallbookTable::Builder::Packer>> packers;
    for (unsigned w = 0; w < workers; ++w)
      packers.push_back(std::make_unique<CallbookTable::Builder::Packer>(builder));
    std::vector<std::uint64_t> lines(workers, 0);
    LinePipeline<Run> pipeline(
        workers, options.chunkBytes, options.stop,
        [&](unsigned w, std::string_view text, Run& run) {
          CallbookTable::Builder::Packer& packer = *packers[w];
          const bool sourceHasHeaders = hasHeaders[source];
          EnDatEntry e;
          forEachLine(text, [&](std::string_view line) {
            ++lines[w];
            if (!readEnDatLine(line, e)) return;
            const std::optional<std::uint64_t> h = e.id ? headers.find(e.id) : std::nullopt;
            if (h) {
              if (Headers::active(*h) && Headers::source(*h) == source)
                packer.add(run, e, Headers::day(*h));
            } else if (!sourceHasHeaders) {
              packer.add(run, e, 0);
            }
          });
        });
    for (source = 0; source < sources.size(); ++source) {
      SourceReader reader{files, sources[source]};
      const bool hasEntities = reader.each(false, [&](ByteStream& in) {
        for (Run& run : pipeline.stream(in, total.bytes)) {
          total.entries += run.entries;
          builder.add(std::move(run));
        }
      });
      if (!hasEntities && !hasHeaders[source] && !sources[source].archive.empty())
        throw DosError(err::kFileNotFound,
                       sources[source].archive + ": the archive holds no EN.dat and no HD.dat");
    }
    for (std::uint64_t n : lines) total.lines += n;
  }
  headers.release();  // the join is done: its memory goes before the table is built

  // The table is built on as many threads as were asked for (or 8), no more
  // than the processors, and one for every 50,000 entries at the most.
  const unsigned buildThreads =
      std::min(options.threads ? options.threads : 8u, std::max(1u, std::thread::hardware_concurrency()));
  CallbookTable table = builder.build(
      static_cast<unsigned>(std::min<std::uint64_t>(buildThreads, total.entries / 50000 + 1)));
  if (report) *report = total;
  return table;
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
