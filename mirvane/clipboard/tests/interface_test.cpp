/*
 * Checks the two clipboards that need no system through the `Clipboard` interface: one repeats its
 * last text, the other stays empty even after a set.
 */
#include "mirvane/clipboard/interface.hpp"

#include <gtest/gtest.h>

namespace {

using mirvane::clipboard::Clipboard;
using mirvane::clipboard::MemClipboard;
using mirvane::clipboard::NullClipboard;

TEST(Clipboard, MemKeepsTheLastText) {
  MemClipboard mem;
  Clipboard& cb = mem;
  EXPECT_EQ(cb.get(), std::nullopt);
  cb.set("hola");
  EXPECT_EQ(cb.get(), "hola");
  // Reading does not consume the text.
  EXPECT_EQ(cb.get(), "hola");
  cb.set("adios");
  EXPECT_EQ(cb.get(), "adios");
  cb.set("");
  EXPECT_EQ(cb.get(), std::optional<std::string>(""));  // present, not absent
}

TEST(Clipboard, NullHoldsNothing) {
  NullClipboard null;
  Clipboard& cb = null;
  cb.set("hola");
  EXPECT_EQ(cb.get(), std::nullopt);
}

}  // namespace
