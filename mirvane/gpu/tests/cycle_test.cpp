// The acquire procedure over stand-in steps: every status and repair path
// without a window.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "mirvane/gpu/surface_body_p.hpp"

using namespace mirvane::gpu;
using detail::AcquireStatus;

namespace {

// Drives acquire_with_repair with scripted steps and checks the error, the number of calls and the
// notices that come out. Each obtain takes the next status from the front of the queue, so a
// script must list at least one status per attempt the procedure makes. With e1 set, reconfigure
// fails with that cause; with e2 set, recreate fails with that one; left empty, the step succeeds.
// The steps write their counts and notices back into the script, which the tests read after run().
struct Script {
  explicit Script(std::deque<AcquireStatus> es, std::optional<std::string> a = {},
                  std::optional<std::string> b = {})
      : statuses(std::move(es)), e1(std::move(a)), e2(std::move(b)) {}
  std::deque<AcquireStatus> statuses;
  std::optional<std::string> e1;
  std::optional<std::string> e2;
  int obtain = 0, reconfigure = 0, recreate = 0;
  std::vector<std::string> notices;

  detail::AcquireResult run() {
    detail::AcquireSteps p;
    p.obtain = [this] {
      ++obtain;
      // front() on an empty deque is undefined behaviour, so an unexpected extra attempt is not
      // reported neatly here; the obtain counts in the tests state how many are expected.
      AcquireStatus e = statuses.front();
      statuses.pop_front();
      return e;
    };
    p.reconfigure = [this]() -> platform::Result<void, HalError> {
      ++reconfigure;
      if (e1) return platform::Err(HalError::validation(*e1));
      return {};
    };
    p.recreate = [this]() -> platform::Result<void, HalError> {
      ++recreate;
      if (e2) return platform::Err(HalError::create_surface(*e2));
      return {};
    };
    p.notify = [this](std::string s) { notices.push_back(std::move(s)); };
    return detail::acquire_with_repair(p);
  }
};

using T = SurfaceError::Kind;

}  // namespace

// These statuses end the procedure at the first attempt. Validation comes out as Other carrying
// the status's name as its text.
TEST(Cycle, StatusesWithoutRepair) {
  struct Case {
    AcquireStatus e;
    std::optional<SurfaceError> error;
  };
  const Case cases[] = {
      {AcquireStatus::Acquired, std::nullopt},
      {AcquireStatus::Suboptimal, std::nullopt},  // used as it is, no reconfigure
      {AcquireStatus::Timeout, SurfaceError(T::Timeout)},
      {AcquireStatus::Occluded, SurfaceError(T::Occluded)},
      {AcquireStatus::Validation, SurfaceError(T::Other, "Validation")},
      {AcquireStatus::DeviceLost, SurfaceError(T::DeviceLost)},
  };
  for (const auto& c : cases) {
    Script g({c.e});
    auto r = g.run();
    EXPECT_EQ(r.error, c.error) << detail::name(c.e);
    EXPECT_EQ(g.obtain, 1);
    EXPECT_EQ(g.reconfigure, 0);
    EXPECT_TRUE(g.notices.empty());
  }
}

// With e1 empty the reconfigure succeeds, and the second obtain takes Acquired from the queue. The
// repair stays silent because the OS surface was not replaced.
TEST(Cycle, OutdatedFixedByReconfigureWritesNoNotice) {
  Script g({AcquireStatus::Outdated, AcquireStatus::Acquired});
  auto r = g.run();
  EXPECT_FALSE(r.error);
  EXPECT_EQ(g.reconfigure, 1);
  EXPECT_EQ(g.recreate, 0);
  EXPECT_TRUE(g.notices.empty());
}

// Even Lost goes through reconfigure first; recreate runs because e1 makes that fail. The second
// attempt returns Suboptimal, which counts as a frame. The notice joins the default `recreated`
// text, the status that started the repair and the reconfigure cause.
TEST(Cycle, LostRecreatedWritesANotice) {
  Script g({AcquireStatus::Lost, AcquireStatus::Suboptimal}, std::string("surface perdida"));
  auto r = g.run();
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.repair_failed);
  EXPECT_EQ(g.recreate, 1);
  EXPECT_EQ(
      g.notices,
      std::vector<std::string>{
          "mirvane-hal: WinitSurface RECREADA tras Lost (reconfigure falló: surface perdida)"});
}

// One status is enough, since nothing is obtained again once both repairs fail. The single notice
// holds both causes as they were given, without the "create_surface failed: " that texto() would
// put in front.
TEST(Cycle, DoubleFailureIsDeviceLost) {
  Script g({AcquireStatus::Outdated}, std::string("e1"),
           std::string("create_surface: sin ventana"));
  auto r = g.run();
  EXPECT_EQ(r.error, SurfaceError(T::DeviceLost));
  EXPECT_TRUE(r.repair_failed);
  EXPECT_EQ(g.obtain, 1);
  EXPECT_EQ(g.notices, std::vector<std::string>{
                           "mirvane-hal: reconfigurar tras Outdated falló (e1); recrear también "
                           "falló (create_surface: sin ventana) → DeviceLost"});
}

// No e1 here, so the reconfigure after Lost succeeds and the second status decides the result.
// Outdated or Lost again becomes DeviceLost instead of starting another repair, which bounds the
// procedure at two attempts; repair_failed stays false because the repair itself worked.
TEST(Cycle, SecondAttempt) {
  struct Case {
    AcquireStatus second_status;
    std::optional<SurfaceError> error;
  };
  const Case cases[] = {
      {AcquireStatus::Outdated, SurfaceError(T::DeviceLost)},
      {AcquireStatus::Lost, SurfaceError(T::DeviceLost)},
      {AcquireStatus::Timeout, SurfaceError(T::Timeout)},
      {AcquireStatus::Occluded, SurfaceError(T::Occluded)},
      {AcquireStatus::Validation, SurfaceError(T::Other, "Validation")},
  };
  for (const auto& c : cases) {
    Script g({AcquireStatus::Lost, c.second_status});
    auto r = g.run();
    EXPECT_EQ(r.error, c.error) << detail::name(c.second_status);
    EXPECT_FALSE(r.repair_failed);
    EXPECT_EQ(g.obtain, 2);
  }
}

// With a period of 3 the calls numbered 3, 6 and 9 trip. Without a period nothing trips and the
// counter is not advanced.
TEST(Cycle, SimulationEveryN) {
  std::atomic<std::uint64_t> counter{0};
  std::vector<int> trips;
  for (int i = 1; i <= 9; ++i)
    if (simulate_device_loss_trip::trip(3, counter)) trips.push_back(i);
  EXPECT_EQ(trips, (std::vector<int>{3, 6, 9}));
  std::atomic<std::uint64_t> other{0};
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(simulate_device_loss_trip::trip(std::nullopt, other));
  EXPECT_EQ(other.load(), 0u);
}

// texto() gives the readable message and debug() the kind's name, with the quoted text added for
// Other.
TEST(Cycle, SurfaceErrorTexts) {
  EXPECT_EQ(SurfaceError(T::Occluded).texto(), "ventana tapada (no es falla: saltear el cuadro)");
  EXPECT_EQ(SurfaceError(T::DeviceLost).texto(), "device lost (full GPU-stack rebuild required)");
  EXPECT_EQ(SurfaceError(T::Other, "Validation").texto(), "surface error: Validation");
  EXPECT_EQ(SurfaceError(T::Other, "Validation").debug(), "Other(\"Validation\")");
  EXPECT_EQ(SurfaceError(T::Timeout).texto(), "surface timeout");
  EXPECT_EQ(SurfaceError(T::Lost).texto(), "surface lost");
  EXPECT_EQ(SurfaceError(T::Outdated).texto(), "surface outdated");
  EXPECT_EQ(SurfaceError(T::OutOfMemory).texto(), "surface out of memory");
  EXPECT_EQ(SurfaceError(T::DeviceLost).debug(), "DeviceLost");
}
