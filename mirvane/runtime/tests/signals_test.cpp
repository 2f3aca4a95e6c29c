// The signals that end the process reach an ordinary thread, once each, and
// the handlers that were there before come back unless one was taken.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

#include "mirvane/runtime/signals_p.hpp"

namespace {

using mirvane::runtime::windowing::detail::EndSignals;

void (*manejador_de(int senal))(int) {
  struct sigaction sa = {};
  ::sigaction(senal, nullptr, &sa);
  return sa.sa_handler;
}

// A second signal while the first is answered (the unsaved work being
// written) reaches the thread too, instead of ending the process.
TEST(EndSignals, EachOneReachesTheThreadTheSecondToo) {
  for (const int senal : {SIGTERM, SIGHUP, SIGINT}) {
    std::signal(senal, SIG_IGN);
    std::promise<int> first, second;
    int arrivals = 0;
    auto s = EndSignals::create([&](int n) { (arrivals++ == 0 ? first : second).set_value(n); });
    ASSERT_TRUE(s) << s.error();
    for (auto* p : {&first, &second}) {
      auto future = p->get_future();
      ASSERT_EQ(std::raise(senal), 0);
      ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready) << senal;
      EXPECT_EQ(future.get(), senal);
      EXPECT_NE(manejador_de(senal), SIG_DFL) << senal;
    }
    s->reset();
    EXPECT_EQ(manejador_de(senal), SIG_IGN) << senal;
    std::signal(senal, SIG_DFL);
  }
}

// After one was taken the process is on its way out: a later one arriving
// while it tears down is ignored rather than killing it. With none taken
// the handlers that were there before come back.
TEST(EndSignals, AfterOneIsTakenLaterOnesAreIgnored) {
  for (const bool taken : {false, true}) {
    std::signal(SIGTERM, SIG_DFL);
    std::promise<int> arrived;
    auto s = EndSignals::create([&](int n) { arrived.set_value(n); });
    ASSERT_TRUE(s) << s.error();
    if (taken) {
      auto future = arrived.get_future();
      ASSERT_EQ(std::raise(SIGTERM), 0);
      ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    s->reset();
    EXPECT_EQ(manejador_de(SIGTERM), taken ? SIG_IGN : SIG_DFL) << taken;
  }
  std::signal(SIGTERM, SIG_DFL);
}

TEST(EndSignals, OnlyOneAtATime) {
  auto a = EndSignals::create([](int) {});
  ASSERT_TRUE(a) << a.error();
  EXPECT_FALSE(EndSignals::create([](int) {}));
  a->reset();
  EXPECT_TRUE(EndSignals::create([](int) {}));
}

}  // namespace
