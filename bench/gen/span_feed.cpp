/*
 * Drives the real tracker with a fixed rotation of sample windows on a fake clock. The constructor
 * wraps the connection in an AppState, builds the matcher from its keywords and starts the
 * tracker. Each next() advances the clock's instant, which the clock lambda reads on every call,
 * then hands the tracker the next window stamped with that moment.
 */
#include "gen/span_feed.hpp"

#include <string>
#include <vector>

#include "matcher/matcher.hpp"

namespace ostrel::bench {
namespace {

class NullSink : public shell::EventSink {
 public:
  // Events the tracker emits are dropped, since no front end listens.
  void emit(const std::string&, const nlohmann::json&) override {}
};

struct Sample {
  const char* title;
  const char* url;  // nullptr: not a browser
  const char* executable;
  const char* bundle;
};

// Everyday windows: editors, terminals, browsers with tabs, chat, mail; some match nothing.
const Sample kWindows[kSampleWindows] = {
    {"tracker.cpp - ostrel - Visual Studio Code", nullptr, "Visual Studio Code", "code"},
    {"Pull requests · ostrel/main", "https://github.com/ostrel/main/pulls", "Firefox", "firefox"},
    {"#general | Team - Slack", nullptr, "Slack", "slack"},
    {"Inbox (3) - me@example.org", "https://mail.example.org/u/0/#inbox", "Firefox", "firefox"},
    {"~/src/ostrel: make test", nullptr, "Terminal", "org.gnome.Terminal"},
    {"Quarterly plan.pdf", nullptr, "Document Viewer", "org.gnome.Evince"},
    {"How to bind parameters in SQLite - Stack Overflow", "https://stackoverflow.com/questions/1234567", "Chromium",
     "chromium"},
    {"Lo-fi beats to code to - YouTube", "https://www.youtube.com/watch?v=abcdefghijk", "Chromium", "chromium"},
    {"Untitled 1", nullptr, "Text Editor", "org.gnome.TextEditor"},
    {"Figma – Onboarding flow", "https://www.figma.com/file/abc/onboarding", "Firefox", "firefox"},
};

}  // namespace

tracker::Window sample_window(size_t i) {
  // Wraps around, so any index is valid; for example, 13 gives the fourth sample.
  const Sample& s = kWindows[i % kSampleWindows];
  tracker::Window w;
  w.title = s.title;
  if (s.url) w.url = s.url;
  w.executable_name = s.executable;
  w.bundle_identifier = s.bundle;
  return w;
}

SpanFeed::SpanFeed(sqlite::Connection conn)
    : state_(std::make_shared<AppState>(std::move(conn))),
      at_(local_time::parse_rfc3339("2026-03-02T09:00:00+01:00")->instant),
      now_([this] {
        // The fake clock's monotonic reading moves with its wall time.
        return tracker::Moment{local_time::to_local(at_), local_time::Monotonic(at_.time_since_epoch())};
      }) {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->managed.manage(state_);
  ctx->events = std::make_shared<NullSink>();
  app_ = shell::AppHandle(ctx);
  // Built before the tracker starts, so the very first window is already matched against the
  // keywords.
  matcher::generate_matcher(*state_);
  tracker_ = tracker::TrackerState::start(now_);
}

void SpanFeed::next() {
  at_ += std::chrono::milliseconds(7'250);  // each span a few seconds long, whole and fraction
  tracker::Window w = sample_window(i_++);
  const tracker::Moment at = now_();
  // Both ends of the window carry the current moment, 7.25 s after the previous window's.
  w.date_from = w.date_to = at.wall;
  w.steady_from = w.steady_to = at.steady;
  tracker::handle_notification(app_, tracker_, std::move(w), now_);
}

}  // namespace ostrel::bench
