/*
 * A queue-based run loop: each RunLoop owns a RunLoopCore holding a mutex-guarded deque of
 * (source, work) items and a condition variable, and each source keeps a weak link back to the
 * loop core it is attached to. `post` resolves the source's loop under the source's lock, pushes
 * under the loop's lock and wakes the owner; `run_until` pops items one at a time and runs each
 * outside the lock, and only while its source is still valid and still attached to this loop. Weak
 * links in both directions mean neither a finished loop nor a dropped source keeps the other
 * alive.
 */
#include "desktop/run_loop.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace ostrel::desktop {

struct RunLoopCore {
  std::mutex mutex;
  std::condition_variable cv;
  struct Item {
    std::weak_ptr<SourceCore> source;
    std::function<void()> work;
  };
  std::deque<Item> queue;
  // Weak, so a source dropped by its owner simply fails `source_valid` and is pruned at the start
  // of the next run.
  std::vector<std::weak_ptr<SourceCore>> sources;  // touched only by the owning thread
  bool stop_requested = false;
};

struct SourceCore {
  std::mutex mutex;
  bool valid = true;
  std::weak_ptr<RunLoopCore> loop;
};

RunLoopSource RunLoopSource::make() { return RunLoopSource(std::make_shared<SourceCore>()); }

// Clearing the loop link as well makes later `post` calls fail and makes items already queued fail
// `source_valid`, so they are skipped.
void RunLoopSource::invalidate() const {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->valid = false;
  core_->loop.reset();
}

bool RunLoopSource::is_valid() const {
  if (!core_) return false;
  std::lock_guard lock(core_->mutex);
  return core_->valid;
}

bool RunLoopSource::post(std::function<void()> work) const {
  if (!core_ || !work) return false;
  std::shared_ptr<RunLoopCore> loop;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->valid) return false;
    loop = core_->loop.lock();
  }
  // The loop core is gone when its thread's RunLoop was destroyed; the work is then refused rather
  // than queued.
  if (!loop) return false;
  {
    std::lock_guard lock(loop->mutex);
    loop->queue.push_back({core_, std::move(work)});
  }
  loop->cv.notify_all();
  return true;
}

RunLoop::RunLoop() : core_(std::make_shared<RunLoopCore>()) {}
RunLoop::~RunLoop() = default;

std::shared_ptr<RunLoop> RunLoop::current() {
  // One loop per thread, made on first call; this thread_local copy keeps it alive until the
  // thread exits.
  thread_local std::shared_ptr<RunLoop> loop = std::make_shared<RunLoop>();
  return loop;
}

void RunLoop::add_source(const RunLoopSource& source) {
  if (!source.core_) return;
  {
    std::lock_guard lock(source.core_->mutex);
    if (!source.core_->valid) return;
    // Overwriting the link is what moves a source: the old loop's weak entry then fails
    // `source_valid` and is pruned there.
    source.core_->loop = core_;
  }
  core_->sources.push_back(source.core_);
}

namespace {
bool source_valid(const std::weak_ptr<SourceCore>& weak, const std::shared_ptr<RunLoopCore>& loop) {
  auto s = weak.lock();
  if (!s) return false;
  std::lock_guard lock(s->mutex);
  // Both checks are needed: work posted before a move must not run on the loop the source left.
  return s->valid && s->loop.lock() == loop;
}
}  // namespace

RunResult RunLoop::run_in_mode(std::chrono::duration<double> seconds) {
  // Converts fractional seconds to steady-clock ticks, e.g. 0.25 gives a deadline 250 ms after
  // now.
  return run_until(std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds));
}

RunResult RunLoop::run() { return run_until(std::nullopt); }

RunResult RunLoop::run_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Forget sources that were invalidated or moved to another loop.
  std::erase_if(core_->sources, [&](const auto& s) { return !source_valid(s, core_); });
  std::unique_lock lock(core_->mutex);
  // Judged after pruning; queued items alone keep the loop running, and items whose source is gone
  // are popped and skipped.
  if (core_->sources.empty() && core_->queue.empty()) return RunResult::finished;
  for (;;) {
    if (core_->stop_requested) {
      // Cleared here so one `stop` ends exactly one run; a `stop` made while no run was in
      // progress ends the next one at once.
      core_->stop_requested = false;
      return RunResult::stopped;
    }
    if (!core_->queue.empty()) {
      auto item = std::move(core_->queue.front());
      core_->queue.pop_front();
      // Work runs unlocked so it and other threads can post to this same loop without deadlocking
      // on the loop mutex.
      lock.unlock();
      if (source_valid(item.source, core_)) item.work();
      lock.lock();
      continue;
    }
    auto has_work = [&] { return core_->stop_requested || !core_->queue.empty(); };
    if (!deadline) {
      core_->cv.wait(lock, has_work);
      continue;
    }
    // True means work or a stop arrived before the deadline; false means the deadline passed with
    // nothing to do.
    if (core_->cv.wait_until(lock, *deadline, has_work)) continue;
    return RunResult::timed_out;
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stop_requested = true;
  }
  core_->cv.notify_all();
}

}  // namespace ostrel::desktop
