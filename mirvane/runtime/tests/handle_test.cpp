/*
 * Checks how messages reach the runtime through a handle, and how long its loop waits. A proxy
 * handle posts into a shared queue that wakes the loop and is emptied by take(); once the queue is
 * closed, posts are refused. Lifted handles pass each message to a function instead, and detached
 * ones drop it.
 */
#include "mirvane/runtime/handle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mirvane/runtime/steps/windowing.hpp"

namespace {

using mirvane::runtime::Handle;
using mirvane::runtime::ProxyQueue;
using mirvane::runtime::UserEvent;

TEST(Handle, FloodFromManyThreadsLosesNothingAndWakesOncePerBatch) {
  std::atomic<int> wakes{0};
  auto queue = std::make_shared<ProxyQueue<int>>([&] { ++wakes; });
  const auto h = Handle<int>::proxy(queue);
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([h, t] {
      for (int i = 0; i < 1000; ++i) h.send(t * 1000 + i);
    });
  for (auto& t : ts) t.join();
  auto got = queue->take();
  ASSERT_EQ(got.size(), 8000u);
  // Nothing takes from the queue during the flood, so only the post that finds it empty wakes the
  // loop.
  EXPECT_EQ(wakes.load(), 1);
  std::vector<bool> seen(8000);
  for (auto& e : got)
    seen[static_cast<std::size_t>(std::get<UserEvent<int>::Message>(e.v).msg)] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(Handle, SendsAfterTheLoopEndedAreDropped) {
  int wakes = 0;
  auto queue = std::make_shared<ProxyQueue<int>>([&] { ++wakes; });
  const auto h = Handle<int>::proxy(queue);
  h.send(1);
  queue->close();
  EXPECT_FALSE(h.post({UserEvent<int>::Message{2}}));
  h.exit();
  // Closing also discards the message sent before it, although that one had already caused the
  // single wake.
  EXPECT_TRUE(queue->take().empty());
  EXPECT_EQ(wakes, 1);
  // A file request after the end is answered by its broken promise, not a hang.
  auto f = h.pick_file();
  EXPECT_THROW(f.get(), std::future_error);
}

TEST(Handle, LiftedPassesMessagesOnDetachedDropsThem) {
  std::vector<int> got;
  const auto l = Handle<int>::lifted([&](int m) { got.push_back(m * 10); });
  l.send(3);
  l.exit();
  EXPECT_EQ(got, std::vector<int>{30});
  EXPECT_TRUE(l.is_lifted());
  const auto d = Handle<int>::detached();
  d.send(1);
  EXPECT_TRUE(d.is_detached());
  EXPECT_FALSE(d.post({UserEvent<int>::Wake{}}));
}

TEST(Wait, RoundsUpAndNeverNegative) {
  using namespace std::chrono;
  const auto t = steady_clock::now();
  EXPECT_EQ(mirvane::runtime::windowing::wait_ms(t, t), 0u);
  EXPECT_EQ(mirvane::runtime::windowing::wait_ms(t, t - milliseconds(5)), 0u);
  EXPECT_EQ(mirvane::runtime::windowing::wait_ms(t, t + microseconds(1)), 1u);
  // 2500 microseconds are 2.5 ms and give 3: rounding down would end the wait before the deadline.
  EXPECT_EQ(mirvane::runtime::windowing::wait_ms(t, t + microseconds(2500)), 3u);
  EXPECT_EQ(mirvane::runtime::windowing::wait_ms(t, t + milliseconds(40)), 40u);
}

}  // namespace
