/*
 * Runs sortAndSplit on worker threads that share one queue: submit() appends a job and wakes one
 * worker, which takes the oldest job and fulfils the caller's future. mutex_ guards both jobs_ and
 * stopping_.
 */
#include "sorter/sort_pipeline.h"

#include <algorithm>

#include "platform/process/worker_thread.h"

namespace wp {

SortPipeline::SortPipeline(unsigned workers) {
  workers = std::max(workers, 1u);
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.push_back(startWorkerThread([this] { work(); }));
}

SortPipeline::~SortPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();  // their futures report a broken promise, never read
  }
  ready_.notify_all();
  // A worker in the middle of a job sees stopping_ only once that job is done.
  for (std::thread& t : threads_) t.join();
}

std::future<SortedFile> SortPipeline::submit(std::shared_ptr<const std::string> text) {
  std::packaged_task<SortedFile()> job([text = std::move(text)] { return sortAndSplit(*text); });
  // Must come before the move into the queue, which leaves `job` empty.
  std::future<SortedFile> result = job.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return result;
}

void SortPipeline::work() {
  for (;;) {
    std::packaged_task<SortedFile()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the lock released, so sorts overlap and submit() isn't held up.
    job();  // an exception goes into the future
  }
}

unsigned SortPipeline::workersHere() {
  const unsigned cores = std::thread::hardware_concurrency();
  // The core count may be 0 when unknown: 0 or 1 gives 1 worker, 4 gives 3, 16 gives 7.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 7u);
}

}  // namespace wp
