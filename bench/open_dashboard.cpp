// "Open Dashboard" to content in the window program: the real program on an Xvfb of its own, on a
// copy of the generated year whose days are moved so that its last day is today (the dashboard
// opens on today). The window is closed to the tray for 10 s (5 s after the close the program has
// handed back what showing it left, as for a window closed a while ago), then the benchmark asks
// for the dashboard through the instance's socket, as a second start does; the program then does
// what the tray item "Open Dashboard" does. Last, today's activity is removed from the database
// while the window is closed, and the opening after that must show no picture from before the
// close (what the window keeps while closed must not show old figures first).
//
//   bench_open_dashboard [--runs N] [--binary PATH] [--database FILE] [--frames DIR]
//
// The year is FILE, or the file of OSTREL_BENCH_QUERIES_DB (default year_of_queries.sqlite3 in
// the working directory), made on the first run. Every drawing on the screen is seen through the
// X server's damage reports, and the window's pixels are read at each. Printed, from the request,
// as the median of N openings (default 5) after the first start: when the window is shown (its
// first pixels), and when it shows its content, that is, the first picture that differs from the
// settled one (nothing but small drawings for 3 s, or 8 s after a first picture that stays) in at
// most 0.5 % of its pixels, beside the goal; then the count of stale pictures. --frames writes each
// opening's pictures as PPM files into DIR, to see what was counted.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.hpp"
#include "e2e/running_instance.hpp"
#include "gen/year_file.hpp"
#include "main/database.hpp"
#include "main/instance_socket.hpp"
#include "main/second_start.hpp"
#include "support/x_server.hpp"

// After x_server.hpp, which brings Xlib.
#include <X11/extensions/Xdamage.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int runs = 5;
  std::string binary = e2e::binary();
  std::string database;
  std::string frames;  // where the pictures go, when given
};

constexpr double kGoalMs = 600;
// A picture this close to the settled one shows the content.
constexpr double kContentTolerance = 0.005;
// Nothing drawn for this long after the page drew: the picture has settled.
constexpr auto kSettled = 3s;
// Nothing drawn for this long after the window's first picture: that picture was the settled one
// (a window that shows a page it kept draws it whole at once).
constexpr auto kSettledAtOnce = 8s;
// A drawing smaller than this (in pixels) neither counts as a change of the picture nor is read.
constexpr long kSmallDrawing = 80 * 80;
constexpr auto kLongest = 60s;
// Every second pixel of every second row is compared.
constexpr int kStep = 2;
// How long the window stays closed before each opening.
constexpr auto kClosedFor = 10s;

// --- The year, moved to today --------------------------------------------------------------------

std::string year_file(const Options& o) {
  std::string path = !o.database.empty()
                         ? o.database
                         : ostrel::bench::year_file_path("OSTREL_BENCH_QUERIES_DB", "year_of_queries.sqlite3");
  bool generated = false;
  { auto conn = ostrel::bench::open_year_file(path, &generated); }
  if (generated) std::printf("generated the year into %s\n", path.c_str());
  return path;
}

// Moves every stored instant and day of the database by whole days, so that its last day is today.
void move_to_today(const fs::path& database) {
  auto conn = ostrel::sqlite::Connection::open(database.string());
  std::string last;
  {
    auto st = conn.prepare("SELECT max(date_created) FROM daily_category_reports");
    if (st.step()) last = st.column_text(0);
  }
  if (last.empty()) throw std::runtime_error("the year holds no day");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  long days = 0;
  {
    auto st = conn.prepare("SELECT CAST(julianday(?1) - julianday(?2) AS INTEGER)");
    st.bind(1, std::string(today)).bind(2, last);
    if (st.step()) days = st.column_int64(0);
  }
  // A day column is unique per category or keyword: the days go first past every stored one, then
  // back, so that no row takes a day another still holds.
  auto shift = [&](long by) {
    std::string n = (by >= 0 ? "+" : "") + std::to_string(by) + " days";
    conn.execute_batch("UPDATE daily_category_reports SET date_created = date(date_created, '" + n +
                       "');"
                       "UPDATE daily_keyword_reports SET date_created = date(date_created, '" +
                       n + "');");
  };
  conn.execute_batch("BEGIN");
  shift(days + 10'000);
  shift(-10'000);
  std::string n = "'" + std::string(days >= 0 ? "+" : "") + std::to_string(days) + " days'";
  conn.execute_batch("UPDATE triggers SET date_from = date(substr(date_from, 1, 10), " + n +
                     ") || substr(date_from, 11), date_to = date(substr(date_to, 1, 10), " + n +
                     ") || substr(date_to, 11); COMMIT");
}

// Removes today's activity (its spans and the day's reports), as if the day had just begun.
void clear_today(const fs::path& database) {
  auto conn = ostrel::sqlite::Connection::open(database.string());
  // Spans are stored in UTC, the days in local time.
  conn.execute_batch(
      "PRAGMA foreign_keys = ON; BEGIN;"
      "DELETE FROM daily_category_reports WHERE date_created >= date('now', 'localtime');"
      "DELETE FROM daily_keyword_reports WHERE date_created >= date('now', 'localtime');"
      "DELETE FROM triggers WHERE date_to >= datetime('now', 'localtime', 'start of day', 'utc');"
      "COMMIT");
}

// --- The screen ---------------------------------------------------------------------------------

struct Frame {
  double at_ms = 0;  // from the request
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // every kStep-th pixel of every kStep-th row
};

// The share of the compared pixels that differ between two pictures of one size.
double difference(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    uint32_t x = a.pixels[i], y = b.pixels[i];
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((x >> shift) & 0xff) - static_cast<int>((y >> shift) & 0xff);
      if (d > 16 || d < -16) {
        ++differ;
        break;
      }
    }
  }
  return static_cast<double>(differ) / static_cast<double>(a.pixels.size());
}

// A window can go between a damage report and the reading of its pixels: such a reading fails
// and is skipped, instead of ending the benchmark (Xlib's default handler).
int skip_gone_windows(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
  std::fprintf(stderr, "bench_open_dashboard: X error %d\n", e->error_code);
  std::exit(1);
}

// Watches what is drawn on the screen through damage reports on the root window.
class Drawing {
 public:
  explicit Drawing(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(&skip_gone_windows);
    int error_base = 0;
    if (!d_ || !XDamageQueryExtension(d_, &event_base_, &error_base))
      throw std::runtime_error("the X server does not report damage");
    damage_ = XDamageCreate(d_, DefaultRootWindow(d_), XDamageReportBoundingBox);
    XSync(d_, False);
  }
  ~Drawing() {
    XDamageDestroy(d_, damage_);
    XCloseDisplay(d_);
  }

  // The window's picture now.
  Frame picture(Window w) { return grab(w); }

  // The pictures of the window titled `title` from `start` until nothing was drawn for
  // kSettled: one at every damage report while the window is mapped.
  std::vector<Frame> watch(x11_test::XClient& wm, const std::string& title, Clock::time_point start) {
    std::vector<Frame> frames;
    auto last_drawn = Clock::now();
    Window window = None;
    // Settled: nothing but small drawings (the pinging dot of a focused window) for kSettled,
    // after the page drew at least once, or for kSettledAtOnce after the first picture.
    auto settled = [&] {
      auto quiet = Clock::now() - last_drawn;
      return frames.size() >= 2 ? quiet >= kSettled : !frames.empty() && quiet >= kSettledAtOnce;
    };
    while (!settled() && Clock::now() - start < kLongest) {
      if (!XPending(d_)) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        ::poll(&p, 1, 50);
        if (!XPending(d_)) continue;
      }
      long largest = 0;  // the largest damaged area reported, in pixels
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != event_base_ + XDamageNotify) continue;
        const XRectangle& area = reinterpret_cast<XDamageNotifyEvent*>(&e)->area;
        largest = std::max(largest, static_cast<long>(area.width) * area.height);
      }
      if (largest == 0) continue;
      auto at = Clock::now();
      XDamageSubtract(d_, damage_, None, None);
      if (window == None) window = wm.find_titled(title).value_or(None);
      if (window == None || (!frames.empty() && largest < kSmallDrawing)) continue;
      last_drawn = at;
      Frame f = grab(window);
      if (f.pixels.empty()) {
        window = None;  // unmapped meanwhile
        continue;
      }
      f.at_ms = std::chrono::duration<double, std::milli>(at - start).count();
      frames.push_back(std::move(f));
    }
    return frames;
  }

 private:
  Frame grab(Window w) {
    Frame f;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return f;
    XImage* image = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return f;
    f.width = a.width / kStep;
    f.height = a.height / kStep;
    f.pixels.reserve(static_cast<size_t>(f.width) * f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) f.pixels.push_back(XGetPixel(image, x * kStep, y * kStep) & 0xffffff);
    XDestroyImage(image);
    return f;
  }

  Display* d_;
  int event_base_ = 0;
  Damage damage_ = None;
};

void write_frames(const std::vector<Frame>& frames, const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    char file[64];
    std::snprintf(file, sizeof file, "%s-%03zu-%05.0fms.ppm", name.c_str(), i, f.at_ms);
    std::ofstream out(dir / file, std::ios::binary);
    out << "P6\n" << f.width << " " << f.height << "\n255\n";
    for (uint32_t p : f.pixels) out << char((p >> 16) & 0xff) << char((p >> 8) & 0xff) << char(p & 0xff);
  }
}

// Input on `display`, as a user's hand on the mouse gives: nobody touching anything for long
// would make the program report the user away, and the page would dim.
void touch(const std::string& display) {
  std::string command = "DISPLAY=" + display + " xdotool mousemove_relative -- 1 0 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool did not move the pointer");
}

// Closes the window to the tray and leaves it closed for kClosedFor.
void close_and_wait(x11_test::XClient& wm, const std::string& display) {
  auto window = wm.find_titled("Ostrel");
  if (!window) throw std::runtime_error("the window is not shown");
  touch(display);
  wm.request_close(*window);
  auto deadline = Clock::now() + 30s;
  while (wm.find_titled("Ostrel") && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
  if (wm.find_titled("Ostrel")) throw std::runtime_error("the window did not close");
  // 5 s after the window closed, the program hands back what showing it left.
  std::this_thread::sleep_for(kClosedFor);
}

struct Opening {
  double shown_ms = NAN;    // the window's first picture
  double content_ms = NAN;  // the first picture close to the settled one
  size_t frames = 0;
};

Opening judge(const std::vector<Frame>& frames) {
  Opening o;
  o.frames = frames.size();
  if (frames.empty()) return o;
  o.shown_ms = frames.front().at_ms;
  for (const Frame& f : frames) {
    if (difference(f, frames.back()) <= kContentTolerance) {
      o.content_ms = f.at_ms;
      break;
    }
  }
  return o;
}

// --- The program --------------------------------------------------------------------------------

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  if (n == 0) return NAN;
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage() {
  std::cerr << "usage: bench_open_dashboard [--runs N] [--binary PATH] [--database FILE] [--frames DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("TZ", "Europe/Berlin", 0);
  tzset();
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--runs") o.runs = std::atoi(value().c_str());
    else if (a == "--binary") o.binary = value();
    else if (a == "--database") o.database = value();
    else if (a == "--frames") o.frames = value();
    else if (a.rfind("--benchmark", 0) == 0) continue;  // options meant for the other benchmarks
    else return usage();
  }
  if (o.runs <= 0) return usage();
  try {
    std::string year = year_file(o);
    e2e::DataDir data;
    std::ofstream(data.path / ".settings") << R"({"donationPopupCompleted":true})";
    fs::copy_file(year, data.path / ostrel::app::kDatabaseFileName);
    move_to_today(data.path / ostrel::app::kDatabaseFileName);

    x11_test::Xvfb xvfb("1600x1200x24");
    if (!xvfb.ok()) throw std::runtime_error("Xvfb did not start");
    x11_test::XClient wm(xvfb.name());
    wm.set_supported(true);
    Drawing screen(xvfb.name());
    auto env = data.env();
    env["DISPLAY"] = xvfb.name();
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
    auto started = Clock::now();
    e2e::Child program({}, env, o.binary);
    Opening first = judge(screen.watch(wm, "Ostrel", started));
    if (first.frames == 0) throw std::runtime_error("the window did not appear: " + program.err());

    std::vector<Opening> openings;
    for (int run = 0; run < o.runs; ++run) {
      close_and_wait(wm, xvfb.name());
      auto request = Clock::now();
      auto answer = ostrel::app::ask_instance(data.path, ostrel::app::kOpenRequest, 5s, 30s);
      if (!answer.ok) throw std::runtime_error(answer.text);
      auto frames = screen.watch(wm, "Ostrel", request);
      if (!o.frames.empty()) write_frames(frames, o.frames, "open" + std::to_string(run + 1));
      openings.push_back(judge(frames));
    }

    // Today's activity goes while the window is closed: the opening must not show the picture it
    // had when it was closed.
    size_t stale = 0;
    {
      auto window = wm.find_titled("Ostrel");
      if (!window) throw std::runtime_error("the window is not shown");
      Frame before = screen.picture(*window);
      close_and_wait(wm, xvfb.name());
      clear_today(data.path / ostrel::app::kDatabaseFileName);
      auto request = Clock::now();
      auto answer = ostrel::app::ask_instance(data.path, ostrel::app::kOpenRequest, 5s, 30s);
      if (!answer.ok) throw std::runtime_error(answer.text);
      auto frames = screen.watch(wm, "Ostrel", request);
      if (!o.frames.empty()) write_frames(frames, o.frames, "cleared");
      if (frames.empty() || difference(frames.back(), before) <= kContentTolerance)
        throw std::runtime_error("the window did not show the day without its activity");
      for (const Frame& f : frames) stale += difference(f, before) <= kContentTolerance ? 1 : 0;
    }

    std::vector<double> shown, content;
    for (auto& op : openings) {
      shown.push_back(op.shown_ms);
      content.push_back(op.content_ms);
    }
    double m = median(content);
    std::printf("\"Open Dashboard\" to content in the window program on Xvfb, on the generated year moved to today\n");
    std::printf("%-34s %12s %10s %8s\n", "(ms, from the request)", "shown", "content", "goal");
    std::printf("%-34s %12.0f %10.0f %8s\n", "first start (from the process start)", first.shown_ms, first.content_ms,
                "-");
    std::printf("%-34s %12.0f %10.0f %8s%s\n",
                ("open, closed before (median of " + std::to_string(o.runs) + ")").c_str(), median(shown), m, "<= 600",
                m <= kGoalMs ? " [met]" : " [MISSED]");
    std::printf("  by run (shown/content, pictures):");
    for (auto& op : openings) std::printf(" %.0f/%.0f (%zu)", op.shown_ms, op.content_ms, op.frames);
    std::printf("\n");
    std::printf("%-34s %23zu %8s%s\n", "stale pictures, day changed closed", stale, "0",
                stale == 0 ? " [met]" : " [MISSED]");
  } catch (const std::exception& e) {
    std::printf("bench_open_dashboard: %s\n", e.what());
    return 1;
  }
  return 0;
}
