// The run loop the observer thread runs in: why it returns, and what happens to work
// posted for sources that are gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desktop/run_loop.hpp"

using namespace std::chrono_literals;
using ostrel::desktop::RunLoop;
using ostrel::desktop::RunLoopSource;
using ostrel::desktop::RunResult;

TEST(RunLoop, ReasonsForReturning) {
  RunLoop loop;
  // No source attached: nothing to run.
  EXPECT_EQ(loop.run_in_mode(10ms), RunResult::finished);

  auto source = RunLoopSource::make();
  loop.add_source(source);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(loop.run_in_mode(50ms), RunResult::timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);  // most likely while the loop waits (a stop before counts too)
    loop.stop();
  });
  EXPECT_EQ(loop.run_in_mode(5s), RunResult::stopped);
  stopper.join();

  // With no time limit it sleeps until work comes or it is stopped.
  int ran = 0;
  std::thread poster([&] {
    std::this_thread::sleep_for(20ms);  // most likely while the loop sleeps
    source.post([&] {
      ++ran;
      loop.stop();
    });
  });
  EXPECT_EQ(loop.run(), RunResult::stopped);
  poster.join();
  EXPECT_EQ(ran, 1);

  source.invalidate();
  EXPECT_EQ(loop.run_in_mode(10ms), RunResult::finished);
  EXPECT_EQ(loop.run(), RunResult::finished);
}

TEST(RunLoop, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
  RunLoop loop;
  auto source = RunLoopSource::make();
  EXPECT_FALSE(source.post([] {})) << "a source on no loop takes no work";
  loop.add_source(source);
  std::thread::id ran_on;
  std::thread poster([&] {
    EXPECT_TRUE(source.post([&] {
      ran_on = std::this_thread::get_id();
      loop.stop();
    }));
  });
  poster.join();
  EXPECT_EQ(loop.run_in_mode(5s), RunResult::stopped);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(RunLoop, InvalidatingASourceDropsItsQueuedWork) {
  RunLoop loop;
  auto kept = RunLoopSource::make();
  auto dropped = RunLoopSource::make();
  loop.add_source(kept);
  loop.add_source(dropped);
  int ran = 0;
  ASSERT_TRUE(dropped.post([&] { ran += 10; }));
  ASSERT_TRUE(kept.post([&] { ran += 1; }));
  dropped.invalidate();
  EXPECT_FALSE(dropped.post([&] { ran += 100; }));
  EXPECT_EQ(loop.run_in_mode(30ms), RunResult::timed_out);
  EXPECT_EQ(ran, 1);
}

TEST(RunLoop, CurrentIsOnePerThread) {
  auto a = RunLoop::current();
  EXPECT_EQ(a, RunLoop::current());
  std::shared_ptr<RunLoop> other;
  std::thread([&] { other = RunLoop::current(); }).join();
  EXPECT_NE(a, other);
}
