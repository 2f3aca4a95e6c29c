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

using mirvane::clipboard::kLimiteBytes;
using mirvane::clipboard::SystemClipboard;
using platform::xvfb::PrivateXvfb;
using platform::xvfb::run_client;

// SDL answers selection requests from its event pump, as the runtime's loop does.
void bombear() { SDL_PumpEvents(); }

class ClipboardX : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = PrivateXvfb::start();
    ASSERT_TRUE(xvfb_.has_value()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    clip_ = std::make_unique<SystemClipboard>();
    ASSERT_TRUE(clip_->tiene_handle()) << SDL_GetError();
  }
  void TearDown() override {
    clip_.reset();
    SDL_Quit();
  }

  // Another program owns the clipboard with these bytes.
  void poner_con_xclip(const std::string& bytes) {
    const std::string ruta = "/tmp/mirvane-clipboard-test-" + std::to_string(getpid());
    std::ofstream(ruta, std::ios::binary) << bytes;
    ASSERT_TRUE(
        run_client("xclip -selection clipboard -i " + ruta + " >/dev/null 2>&1", xvfb_->display()));
    std::remove(ruta.c_str());
    // xclip serves from a background process: wait until it owns the selection.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!run_client("xclip -selection clipboard -o -t TARGETS", xvfb_->display()))
      ASSERT_LT(std::chrono::steady_clock::now(), fin) << "xclip never took the clipboard";
  }
  std::optional<std::string> leer_con_xclip() {
    return run_client("xclip -selection clipboard -o", xvfb_->display(), bombear);
  }

  std::optional<PrivateXvfb> xvfb_;
  std::unique_ptr<SystemClipboard> clip_;
};

TEST_F(ClipboardX, EmptyClipboardGivesNone) { EXPECT_EQ(clip_->get(), std::nullopt); }

TEST_F(ClipboardX, SetTextIsWhatAnotherProgramReads) {
  clip_->set("peso = masa · 9.8 m/s^2");
  EXPECT_EQ(leer_con_xclip(), "peso = masa · 9.8 m/s^2");
  EXPECT_EQ(clip_->get(), "peso = masa · 9.8 m/s^2");
}

TEST_F(ClipboardX, GetReadsAnotherProgramsText) {
  poner_con_xclip("año\nnuevo");
  EXPECT_EQ(clip_->get(), "año\nnuevo");
}

TEST_F(ClipboardX, CopiesShareTheClipboard) {
  SystemClipboard otro = *clip_;
  otro.set("compartido");
  clip_.reset();  // the copy's handle keeps the clipboard alive
  EXPECT_EQ(otro.get(), "compartido");
}

TEST_F(ClipboardX, IllFormedTextFromOthersIsRepaired) {
  poner_con_xclip(
      "a\xff"
      "b");
  EXPECT_EQ(clip_->get(),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(ClipboardX, RefusedTextLeavesTheClipboardAsItWas) {
  clip_->set("antes");
  clip_->set(std::string("con\0nul", 7));
  clip_->set("mal\xc3");
  clip_->set(std::string(50u << 20, 'x'));
  EXPECT_EQ(clip_->get(), "antes");
  EXPECT_EQ(leer_con_xclip(), "antes");
}

TEST_F(ClipboardX, TextOverTheLimitFromOthersGivesNone) {
  poner_con_xclip(std::string(50u << 20, 'y'));
  EXPECT_EQ(clip_->get(), std::nullopt);
}

TEST(Clipboard, AdmissibleText) {
  EXPECT_TRUE(mirvane::clipboard::texto_admisible(""));
  EXPECT_TRUE(mirvane::clipboard::texto_admisible(std::string(kLimiteBytes, 'a')));
  EXPECT_FALSE(mirvane::clipboard::texto_admisible(std::string(kLimiteBytes + 1, 'a')));
  EXPECT_FALSE(mirvane::clipboard::texto_admisible("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
