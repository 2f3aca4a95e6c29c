#include "mirvane/widgets/text_input/rico.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace mirvane::widgets::text_input::rico {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VisibleAt, Table) {
  CaretEstilo e;
  e.retraso_ms = 500;
  e.periodo_ms = 100;
  struct Case {
    std::uint64_t now, activity;
    bool visible;
    std::uint64_t phase;
  };
  const std::vector<Case> cases = {
      {1000, 1000, true, 0},  {1499, 1000, true, 499},  // steady after activity
      {1500, 1000, true, 0},  {1599, 1000, true, 99},   // first half-period: on
      {1600, 1000, false, 0}, {1650, 1000, false, 50},  // second: off
      {1700, 1000, true, 0},                            // third: on again
      {10, 1000, true, 0},  // a clock behind the activity counts as no time
  };
  for (const Case& c : cases) {
    const auto [visible, phase] = e.visible_en(c.now, c.activity);
    EXPECT_EQ(visible, c.visible) << c.now;
    EXPECT_EQ(phase, c.phase) << c.now;
  }
  e.periodo_ms = 0;  // taken as 1 ms
  EXPECT_FALSE(e.visible_en(1501, 1000).first);
  EXPECT_TRUE(e.visible_en(1502, 1000).first);
  e.parpadea = false;
  EXPECT_TRUE(e.visible_en(1501, 1000).first);
}

TEST(Perseguir, JumpsAndGlide) {
  CaretEstilo e;
  e.tau_cerca = 80.0f;
  e.tau_lejos = 20.0f;
  e.escala = 100.0f;
  struct Case {
    const char* nombre;
    float ox, oy, mx, my;
    bool moving;
    float dt;
    bool jumps;
    Chased r;
  };
  const std::vector<Case> cases = {
      {"jump asked for", 100, 0, 0, 0, true, 16, true, {100, 0, false}},
      {"a vertical move jumps", 100, 20, 0, 0, true, 16, false, {100, 20, false}},
      {"a tiny move from rest jumps", 0.3f, 0, 0, 0, false, 16, false, {0.3f, 0, false}},
      {"NaN target", kNaN, 0, 5, 0, true, 16, false, {kNaN, 0, false}},
      {"a step of no time stays put", 100, 0, 0, 0, true, 0, false, {0, 0, true}},
      {"a negative step stays put", 100, 0, 0, 0, true, -50, false, {0, 0, true}},
      {"NaN step stays put", 100, 0, 0, 0, true, kNaN, false, {0, 0, true}},
      {"at most half the distance", 100, 0, 0, 0, true, 1e6f, false, {50, 0, true}},
      {"snaps within half a pixel", 100, 0, 99.8f, 0, true, 1e6f, false, {100, 0, false}},
  };
  for (const Case& c : cases) {
    const Chased r = perseguir(c.ox, c.oy, c.mx, c.my, c.moving, c.dt, e, c.jumps);
    if (std::isnan(c.r.x)) {
      EXPECT_TRUE(std::isnan(r.x)) << c.nombre;
    } else {
      EXPECT_FLOAT_EQ(r.x, c.r.x) << c.nombre;
    }
    EXPECT_FLOAT_EQ(r.y, c.r.y) << c.nombre;
    EXPECT_EQ(r.moving, c.r.moving) << c.nombre;
  }
  // A far move is covered faster than a near one in the same step.
  const float lejos = perseguir(200, 0, 0, 0, true, 10, e, false).x / 200.0f;
  const float cerca = perseguir(10, 0, 0, 0, true, 10, e, false).x / 10.0f;
  EXPECT_GT(lejos, cerca);
  EXPECT_NEAR(lejos, 1.0f - std::exp(-10.0f / 20.0f), 1e-5);
  // A style that does not glide jumps.
  e.persigue = false;
  EXPECT_EQ(perseguir(200, 0, 0, 0, true, 10, e, false), (Chased{200, 0, false}));
}

// A fresh directory for the log, removed afterwards.
class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (std::filesystem::temp_directory_path() / "jitterXXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir = plantilla;
    log = dir / "mirvane-input-jitter.log";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::string leer(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void avisar(float a, float b) const { avisar_ancho_inestable_en(dir.string(), a, b); }
  // A file of ours that a planted name points at.
  std::filesystem::path victim() const {
    std::filesystem::path v = dir / "victima";
    std::ofstream(v) << "intacto\n";
    return v;
  }

  std::filesystem::path dir;
  std::filesystem::path log;
};

TEST_F(LogDir, FormatAndThreshold) {
  avisar(0.5f, 9.0f);    // the first width too small
  avisar(10.0f, 10.5f);  // under a pixel apart
  EXPECT_FALSE(std::filesystem::exists(log));
  avisar(10.0f, 12.3f);
  avisar(200.04f, 150.0f);
  const std::string t = leer(log);
  // Each case runs in its own process under CTest, so the count starts at 0
  // there; read the first number rather than assume it.
  ASSERT_EQ(t.front(), '#');
  const std::size_t n = std::stoul(t.substr(1));
  EXPECT_EQ(t, "#" + std::to_string(n) + " ancho 10.0 -> 12.3\n#" + std::to_string(n + 1) +
                   " ancho 200.0 -> 150.0\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogDir, AtMost200PerProcess) {
  for (int i = 0; i < 260; ++i) avisar(10.0f, 20.0f);
  std::istringstream lineas(leer(log));
  std::vector<std::string> vistas;
  for (std::string l; std::getline(lineas, l);) vistas.push_back(l);
  ASSERT_FALSE(vistas.empty());
  ASSERT_LE(vistas.size(), 200u);
  EXPECT_EQ(vistas.back(), "#199 ancho 10.0 -> 20.0");
  // Consecutive counts up to the last one written.
  const std::size_t first = 200 - vistas.size();
  for (std::size_t i = 0; i < vistas.size(); ++i) {
    EXPECT_EQ(vistas[i], "#" + std::to_string(first + i) + " ancho 10.0 -> 20.0");
  }
}

TEST_F(LogDir, DoesNotFollowSymbolicLinks) {
  const std::filesystem::path v = victim();
  std::filesystem::create_symlink(v, log);
  avisar(10.0f, 20.0f);
  EXPECT_EQ(leer(v), "intacto\n");
  EXPECT_TRUE(std::filesystem::is_symlink(log));
}

TEST_F(LogDir, DoesNotWriteToAFileWithAnotherName) {
  const std::filesystem::path v = victim();
  std::filesystem::create_hard_link(v, log);
  avisar(10.0f, 20.0f);
  EXPECT_EQ(leer(v), "intacto\n");
  EXPECT_EQ(std::filesystem::hard_link_count(log), 2u);
}

TEST_F(LogDir, AFifoNeitherBlocksNorReceives) {
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  // Without a reader the open fails at once instead of waiting for one.
  const auto t0 = std::chrono::steady_clock::now();
  avisar(10.0f, 20.0f);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // With a reader the open succeeds, but a FIFO is not a regular file.
  const int lector = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(lector, 0);
  avisar(10.0f, 20.0f);
  char b[64];
  EXPECT_LE(::read(lector, b, sizeof b), 0);
  ::close(lector);
}

TEST_F(LogDir, MissingDirectoryIsSilent) {
  avisar_ancho_inestable_en((dir / "no-existe").string(), 10.0f, 20.0f);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-existe"));
}

}  // namespace
}  // namespace mirvane::widgets::text_input::rico
