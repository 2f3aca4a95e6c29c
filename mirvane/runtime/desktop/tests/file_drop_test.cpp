// The drag-out bridge takes a drag's files and changes nothing: the files
// stay where and as they were, and nothing is written.
#include "mirvane/runtime/desktop/file_drop.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileDrop, TheBridgeTakesFilesAndLeavesThemAsTheyWere) {
  char pattern[] = "/tmp/file-drop-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path a = dir / "a.sorvek", b = dir / "b.txt";
  std::ofstream(a, std::ios::binary) << "uno";
  std::ofstream(b, std::ios::binary) << "dos";

  mirvane::runtime::file_drop::Puente bridge;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bridge.arrastrar({a, b, dir / "missing"});
  bridge.arrastrar({});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(read(a), "uno");
  EXPECT_EQ(read(b), "dos");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

}  // namespace
