// The entry of every test program. Local days in the suites are those of Europe/Berlin (a zone with
// daylight saving time, so day splits across the clock change are exercised), whatever zone the
// machine runs in: each test program can then be run on its own, not only through ctest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
