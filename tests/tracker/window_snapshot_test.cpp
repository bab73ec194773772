// The snapshot the observer sends: stamped with the backend's two clocks and the time since the
// last input, naming the window it shows, its title bounded as it is stored.
#include <gtest/gtest.h>

#include <string>

#include "desktop/scripted/scripted_backend.hpp"
#include "notification/notification.hpp"
#include "platforms/macos/window_observer.hpp"

namespace {

using namespace ostrel;
using namespace std::chrono_literals;

// Registers application 4242 with window 7 and the given title, sets the observer's stored bundle
// identifier and executable name, sends that window, and returns the Window message taken from the
// channel.
notification::Window snapshot_of(desktop::ScriptedBackend& backend, std::optional<std::string> title) {
  backend.add_application(4242, "org.example.term", "Terminal");
  backend.add_window(4242, 7, std::move(title));
  *platforms::macos::BUNDLE_IDENTIFIER().lock() = "org.example.term";
  *platforms::macos::EXECUTABLE_NAME().lock() = "Terminal";
  platforms::macos::send_window(backend, desktop::Element::window(4242, 7));
  auto message = notification::CHANNEL().try_receive();
  EXPECT_TRUE(message.has_value());
  return std::get<notification::Window>(*message);
}

TEST(WindowSnapshot, CarriesBothClocksTheTimeSinceInputAndTheWindowItShows) {
  desktop::ScriptedBackend backend;
  backend.set_now(*local_time::parse_rfc3339("2024-05-01T09:00:00+02:00"));
  const auto steady = backend.clock().now_monotonic();
  // 1'500'000'000 idle nanoseconds is expected back as since_input of 1500ms.
  backend.set_idle_nanoseconds(1'500'000'000);
  auto w = snapshot_of(backend, "bash");
  EXPECT_EQ(w.date_from.instant, local_time::parse_rfc3339("2024-05-01T09:00:00+02:00")->instant);
  EXPECT_EQ(w.steady_from, steady);
  // Nothing advances between the two steady stamps here, so the span is empty: steady_to equals
  // steady_from.
  EXPECT_EQ(w.steady_to, steady);
  EXPECT_EQ(w.since_input, 1500ms);
  EXPECT_EQ(w.source, (notification::WindowSource{4242, 7}));
  EXPECT_FALSE(w.is_placeholder());

  // A jump of the wall clock moves the wall stamp only.
  backend.set_now(*local_time::parse_rfc3339("2024-05-01T08:00:00+02:00"));
  // The wall clock is set an hour back, then advanced 2s: the wall stamp reads 08:00:02, while the
  // steady stamp moves only by the 2s.
  backend.advance(2s);
  auto later = snapshot_of(backend, "bash");
  EXPECT_EQ(later.date_from.instant, local_time::parse_rfc3339("2024-05-01T08:00:02+02:00")->instant);
  EXPECT_EQ(later.steady_from, steady + 2s);

  // Nothing can be seen: a snapshot without texts, stamped the same way.
  backend.fail_idle_reads("no display");
  // Idle reads now fail, so since_input is expected empty; the steady stamp is unchanged because
  // the clock was not advanced.
  platforms::macos::send_placeholder(backend);
  auto placeholder = std::get<notification::Window>(*notification::CHANNEL().try_receive());
  EXPECT_TRUE(placeholder.is_placeholder());
  EXPECT_EQ(placeholder.steady_from, steady + 2s);
  EXPECT_EQ(placeholder.since_input, std::nullopt);
}

TEST(WindowSnapshot, TitlesAreCutAtTheFirstNulAndAtTheLimitOnACharacterBoundary) {
  const std::string two_byte = "\xC3\xA9";  // é
  struct Case {
    const char* name;
    std::string title;
    std::string stored;
  } cases[] = {
      {"short", "notes.txt", "notes.txt"},
      {"empty", "", ""},
      {"NUL inside", std::string("visible\0hidden", 14), "visible"},
      {"exactly the limit", std::string(2048, 'a'), std::string(2048, 'a')},
      {"1 MiB", std::string(1 << 20, 'a'), std::string(2048, 'a')},
      {"a character across the limit", std::string(2047, 'a') + two_byte + "tail", std::string(2047, 'a')},
      {"a character ending at the limit", std::string(2046, 'a') + two_byte + "tail",
       std::string(2046, 'a') + two_byte},
  };
  // The limit is 2048 bytes. 2047 'a' plus a two-byte character would end at byte 2049, so the
  // character is dropped. 2046 'a' plus the same character ends at 2048, so it is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platforms::macos::bounded_title(c.title), c.stored);
  }
  desktop::ScriptedBackend backend;
  // The same bound holds through send_window: a 1 MiB title arrives as 2048 bytes.
  auto w = snapshot_of(backend, std::string(1 << 20, 'x'));
  EXPECT_EQ(w.title, std::string(2048, 'x'));
}

}  // namespace
