// The system clipboard against another X client (xclip) on a private server.
#include "mirvane/clipboard/clipboard.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/xvfb/xvfb.hpp"

namespace {

using mirvane::clipboard::kByteLimit;
using mirvane::clipboard::SystemClipboard;
using platform::xvfb::PrivateXvfb;
using platform::xvfb::run_client;

// SDL answers selection requests from its event pump, as the runtime's loop does.
void pump() { SDL_PumpEvents(); }

// Each test gets its own X server, so no clipboard text carries over from one test to the next.
// The environment is set before the adapter is built, because SDL looks at DISPLAY and
// SDL_VIDEODRIVER when its video subsystem starts.
class ClipboardX : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = PrivateXvfb::start();
    ASSERT_TRUE(xvfb_.has_value()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    clip_ = std::make_unique<SystemClipboard>();
    ASSERT_TRUE(clip_->has_handle()) << SDL_GetError();
  }
  // The adapter gives back its video reference before SDL_Quit. The server, a member, is destroyed
  // only after this, so it outlives SDL's connection to it.
  void TearDown() override {
    clip_.reset();
    SDL_Quit();
  }

  // Another program owns the clipboard with these bytes.
  void set_with_xclip(const std::string& bytes) {
    // The process id keeps test processes that run side by side from sharing a file.
    const std::string path = "/tmp/mirvane-clipboard-test-" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(
        run_client("xclip -selection clipboard -i " + path + " >/dev/null 2>&1", xvfb_->display()));
    std::remove(path.c_str());
    // xclip serves from a background process: wait until it owns the selection.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!run_client("xclip -selection clipboard -o -t TARGETS", xvfb_->display()))
      ASSERT_LT(std::chrono::steady_clock::now(), fin) << "xclip never took the clipboard";
  }
  // While xclip waits for the text, this process may be the one that has to deliver it, so `pump`
  // is handed over to keep SDL answering.
  std::optional<std::string> get_with_xclip() {
    return run_client("xclip -selection clipboard -o", xvfb_->display(), pump);
  }

  std::optional<PrivateXvfb> xvfb_;
  std::unique_ptr<SystemClipboard> clip_;
};

TEST_F(ClipboardX, EmptyClipboardGivesNone) { EXPECT_EQ(clip_->get(), std::nullopt); }

TEST_F(ClipboardX, SetTextIsWhatAnotherProgramReads) {
  clip_->set("peso = masa · 9.8 m/s^2");
  EXPECT_EQ(get_with_xclip(), "peso = masa · 9.8 m/s^2");
  EXPECT_EQ(clip_->get(), "peso = masa · 9.8 m/s^2");
}

TEST_F(ClipboardX, GetReadsAnotherProgramsText) {
  set_with_xclip("año\nnuevo");
  EXPECT_EQ(clip_->get(), "año\nnuevo");
}

TEST_F(ClipboardX, CopiesShareTheClipboard) {
  SystemClipboard other = *clip_;
  other.set("compartido");
  clip_.reset();  // the copy's handle keeps the clipboard alive
  EXPECT_EQ(other.get(), "compartido");
}

TEST_F(ClipboardX, IllFormedTextFromOthersIsRepaired) {
  // 0xFF never occurs in UTF-8. The literal is split because `b` is a hex digit and would
  // otherwise join the escape.
  set_with_xclip(
      "a\xff"
      "b");
  EXPECT_EQ(clip_->get(),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(ClipboardX, RefusedTextLeavesTheClipboardAsItWas) {
  clip_->set("antes");
  // The explicit length keeps the NUL inside the string: three letters, the NUL and three more
  // make 7.
  clip_->set(std::string("con\0nul", 7));
  // 0xC3 opens a two-byte sequence whose second byte is missing.
  clip_->set("mal\xc3");
  // 50 MiB, over the limit of 16 MiB.
  clip_->set(std::string(50u << 20, 'x'));
  EXPECT_EQ(clip_->get(), "antes");
  EXPECT_EQ(get_with_xclip(), "antes");
}

TEST_F(ClipboardX, TextOverTheLimitFromOthersGivesNone) {
  set_with_xclip(std::string(50u << 20, 'y'));
  EXPECT_EQ(clip_->get(), std::nullopt);
}

TEST(Clipboard, AdmissibleText) {
  EXPECT_TRUE(mirvane::clipboard::acceptable_text(""));
  EXPECT_TRUE(mirvane::clipboard::acceptable_text(std::string(kByteLimit, 'a')));
  EXPECT_FALSE(mirvane::clipboard::acceptable_text(std::string(kByteLimit + 1, 'a')));
  // These bytes decode to U+D800.
  EXPECT_FALSE(mirvane::clipboard::acceptable_text("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
