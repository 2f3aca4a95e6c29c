#include "mirvane/paint/census.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mirvane::paint::census {
namespace {

using detail::Census;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Fixture {
  fs::path dir;
  Clock::time_point now{};
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* err = open_memstream(&buf, &len);
  Fixture() {
    dir = fs::temp_directory_path() /
          ("censo-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Fixture() {
    std::fclose(err);
    std::free(buf);
    fs::remove_all(dir);
  }
  Census make(std::optional<std::string> env) {
    return Census(
        std::move(env), (dir / "marca").string(), (dir / "capas.txt").string(),
        [this] { return now; }, err);
  }
  std::string errors() {
    std::fflush(err);
    return std::string(buf, len);
  }
  std::string file() {
    std::ifstream in(dir / "capas.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(Census, SwitchFromTheEnvironmentAndTheMarker) {
  Fixture f;
  EXPECT_TRUE(f.make("").active());
  EXPECT_TRUE(f.make("00").active());
  EXPECT_FALSE(f.make("\xff").active());
  Census c = f.make("0");
  EXPECT_FALSE(c.active());
  std::ofstream(f.dir / "marca") << "";
  EXPECT_FALSE(c.active());  // checked less than a second ago
  f.now += std::chrono::milliseconds(1000);
  EXPECT_TRUE(c.active());
}

TEST(Census, OneReportASecondMostPaintedFirstWithTheHistoricPeak) {
  Fixture f;
  Census c = f.make("1");
  c.report(5, 0, 0, 7);  // starts the clock
  f.now += std::chrono::milliseconds(1500);
  c.report(1, 0, 0, 7);  // reports the 5
  f.errors();
  f.now += std::chrono::milliseconds(100);
  for (int k = 0; k < 5; ++k) c.report(1, 1, 2, 45);
  for (int k = 0; k < 9; ++k) c.report(2, 0, 1, 120);
  EXPECT_EQ(f.errors().find("120n"), std::string::npos);
  f.now += std::chrono::milliseconds(1000);
  c.report(2, 0, 1, 120);
  const std::string last =
      "mirvane-capas \u00b7 en 1s por \u00e1rbol: 120n\u00d710 img 0/10 prof 2 | 45n\u00d75 img "
      "5/10 prof 1 \u00b7 pico hist\u00f3rico 5\n";
  const std::string err = f.errors();
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  const std::string file = f.file();
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

TEST(Census, PlantedLinkIsNotFollowed) {
  Fixture f;
  const fs::path target = f.dir / "victima";
  std::ofstream(target) << "intacto";
  fs::create_symlink(target, f.dir / "capas.txt");
  Census c = f.make("1");
  c.report(1, 0, 0, 1);
  f.now += std::chrono::seconds(2);
  c.report(1, 0, 0, 1);
  EXPECT_NE(f.errors().find("mirvane-capas"), std::string::npos);
  std::ifstream in(target);
  std::string s;
  std::getline(in, s);
  EXPECT_EQ(s, "intacto");
}

TEST(Census, UnopenableFileStillWritesTheLine) {
  Fixture f;
  fs::create_directories(f.dir / "capas.txt");  // a directory: open fails
  Census c = f.make("1");
  c.report(1, 0, 0, 1);
  f.now += std::chrono::seconds(2);
  c.report(1, 0, 0, 1);
  EXPECT_NE(f.errors().find("pico hist"), std::string::npos);
}

TEST(MaxCapas, ZeroIsIgnored) {
  const std::size_t before = max_capas();
  set_max_capas(0);
  EXPECT_EQ(max_capas(), before);
  set_max_capas(7);
  EXPECT_EQ(max_capas(), 7u);
  set_max_capas(before);
}

}  // namespace
}  // namespace mirvane::paint::census
