#pragma once
// The bridge's connections suspended until a worker has their answer (or an event stream's next
// bytes). Both the requests that wait and the streams suspend through it, and stopping resumes
// through it every connection at once, so it is a file of its own that both include.
#include <microhttpd.h>

#include <mutex>
#include <set>

namespace ostrel::shell {

// The connections suspended until a worker has their answer (or a stream's next bytes). The
// library refuses to stop while one is suspended, so `stop` resumes them all, and none is
// suspended again once it has begun. Its lock is taken before the library's own.
struct Suspensions {
  std::mutex mutex;
  std::set<MHD_Connection*> connections;
  bool stopping = false;

  // Under `mutex`, on the library's thread: false once stopping (the request is ended instead).
  bool suspend(MHD_Connection* c) {
    if (stopping) return false;
    MHD_suspend_connection(c);
    connections.insert(c);
    return true;
  }
  // Under `mutex`, on any thread.
  void resume(MHD_Connection* c) {
    if (connections.erase(c)) MHD_resume_connection(c);
  }
  void resume_all() {
    std::lock_guard lock(mutex);
    stopping = true;
    for (auto* c : connections) MHD_resume_connection(c);
    connections.clear();
  }
};

}  // namespace ostrel::shell
