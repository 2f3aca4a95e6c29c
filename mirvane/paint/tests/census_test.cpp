#include "mirvane/paint/census.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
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

// Runs `act` in another process, as another user (nobody) when this one is
// root: what a second user does in /tmp. Whether it returned true.
template <class Act>
bool as_another_user(const Act& act) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(act() ? 0 : 1);
  }
  int st = 0;
  return ::waitpid(child, &st, 0) == child && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Another user makes the marker and puts a FIFO anyone may write at the
// report's name (`touch marca; mkfifo -m 666 capas.txt` in a shared folder):
// this user's census stays off, and a report due is written to standard
// error and returns at once, never waiting in the open for a reader. A FIFO
// of this user's own, and one with a reader, get nothing either.
TEST(Census, AnotherUsersMarkerAndFifoNeitherSwitchNorStall) {
  Fixture f;
  ASSERT_EQ(::chmod(f.dir.c_str(), 01777), 0);
  const fs::path fifo = f.dir / "capas.txt";
  ASSERT_TRUE(as_another_user([&] {
    std::ofstream(f.dir / "marca").close();
    return fs::exists(f.dir / "marca") && ::mkfifo(fifo.c_str(), 0666) == 0 &&
           ::chmod(fifo.c_str(), 0666) == 0;
  }));
  Census off = f.make(std::nullopt);
  EXPECT_EQ(::geteuid() != 0, off.active()) << "only another user's marker leaves it off";

  // A report due, with the FIFO at the name: it must come back.
  const auto due = [&](Census& c) {
    c.report(1, 0, 0, 1);
    f.now += std::chrono::seconds(2);
    auto done = std::async(std::launch::async, [&] { c.report(1, 0, 0, 1); });
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    // Stuck in the open: a reader lets it go, and the test fails.
    const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    done.wait();
    if (r >= 0) ::close(r);
    return false;
  };
  Census on = f.make("1");
  EXPECT_TRUE(due(on));
  EXPECT_NE(f.errors().find("pico hist"), std::string::npos);

  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Census own = f.make("1");
  EXPECT_TRUE(due(own));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Census with_reader = f.make("1");
  EXPECT_TRUE(due(with_reader));
  char c = 0;
  EXPECT_LE(::read(reader, &c, 1), 0);
  ::close(reader);
}

// A marker of this user's own switches it on; a link to one does not.
TEST(Census, OnlyOwnRegularMarkerSwitches) {
  Fixture f;
  std::ofstream(f.dir / "propia").close();
  fs::create_symlink(f.dir / "propia", f.dir / "marca");
  Census c = f.make(std::nullopt);
  EXPECT_FALSE(c.active());
  fs::remove(f.dir / "marca");
  fs::rename(f.dir / "propia", f.dir / "marca");
  f.now += std::chrono::seconds(1);
  EXPECT_TRUE(c.active());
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
