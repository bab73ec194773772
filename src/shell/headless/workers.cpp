/*
 * Runs jobs on detached threads that share one mutex-guarded queue, starting a thread only when
 * the idle workers are fewer than the queued jobs, and keeping at most 16 workers waiting for
 * more. `stop` waits for the queue to drain and for every worker to leave.
 */
#include "shell/headless/workers.hpp"

#include <thread>

namespace ostrel::shell {
namespace {
constexpr size_t kIdleWorkers = 16;
}  // namespace

void Workers::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // After the push the new job is counted, so 2 idle workers and 2 queued jobs wake a worker,
  // while 1 idle and 2 queued start a thread.
  if (idle_ >= jobs_.size()) {
    wake_.notify_one();
    return;
  }
  ++running_;
  std::thread([this] { run(); }).detach();
}

void Workers::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [this] { return running_ == 0; });
  // Cleared so that later `submit` calls can start workers again.
  stopping_ = false;
}

void Workers::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      // A stopping pool still drains every queued job first, because this check is made only on an
      // empty queue.
      if (stopping_ || idle_ >= kIdleWorkers) break;
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    // Destroys the job's captures before the mutex is taken again.
    job = nullptr;
    lock.lock();
  }
  // The last touch of this object: `stop` may return (and it be destroyed) once this is seen.
  --running_;
  gone_.notify_all();
}

}  // namespace ostrel::shell
