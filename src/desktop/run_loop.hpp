#pragma once
// A per-thread run loop in the manner of the platform's: sources are attached to it, backends
// post work for a source from their own threads, and the owning thread runs that work inside
// `run_in_mode`. One implementation serves every backend, since the backends only post work.
//
// Thread affinity: `current()`, `add_source`, `run_in_mode` and `run` belong to the owning thread;
// `stop`, `RunLoopSource::invalidate` and posting work may be called from any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::desktop {

class RunLoop;
struct RunLoopCore;
struct SourceCore;

// Why `run_in_mode` returned.
enum class RunResult {
  finished,   // no valid source was attached: there was nothing to run
  stopped,    // `stop` was called
  timed_out,  // the time given passed
};

// A source of work for one run loop (an observer's). Invalidating it detaches it for good:
// work posted for it and not yet run is dropped.
class RunLoopSource {
 public:
  RunLoopSource() = default;
  explicit operator bool() const { return core_ != nullptr; }
  void invalidate() const;
  bool is_valid() const;
  // Queues `work` on the run loop the source is attached to; returns false when the source is
  // invalid or attached to no live loop.
  bool post(std::function<void()> work) const;

  static RunLoopSource make();

 private:
  friend class RunLoop;
  explicit RunLoopSource(std::shared_ptr<SourceCore> core) : core_(std::move(core)) {}
  std::shared_ptr<SourceCore> core_;
};

class RunLoop {
 public:
  // The calling thread's run loop, created on first use; it lives while the thread holds it.
  static std::shared_ptr<RunLoop> current();

  // Attaches a valid source (one loop per source; a second attach moves it).
  void add_source(const RunLoopSource& source);
  // Runs posted work until `stop`, or for at most `seconds`. Returns at once with `finished`
  // when no valid source is attached.
  RunResult run_in_mode(std::chrono::duration<double> seconds);
  // The same with no time limit: it sleeps until work is posted or `stop` is called.
  RunResult run();
  // Makes the running (or the next) `run_in_mode` return `stopped` after the work in hand.
  void stop();

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  friend class RunLoopSource;
  RunResult run_until(std::optional<std::chrono::steady_clock::time_point> deadline);
  std::shared_ptr<RunLoopCore> core_;
};

}  // namespace ostrel::desktop
