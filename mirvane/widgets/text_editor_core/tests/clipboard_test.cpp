/*
 * Uses both clipboards through the Clipboard interface: MemClipboard gives back the last text set,
 * and NullClipboard drops it.
 */
#include "mirvane/widgets/text_editor_core/clipboard.hpp"

#include <gtest/gtest.h>

namespace {

using mirvane::widgets::text_editor_core::clipboard::Clipboard;
using mirvane::widgets::text_editor_core::clipboard::MemClipboard;
using mirvane::widgets::text_editor_core::clipboard::NullClipboard;

TEST(Clipboard, MemKeepsTheLastText) {
  MemClipboard mem;
  Clipboard& cb = mem;
  EXPECT_EQ(cb.get(), std::nullopt);
  cb.set("hola");
  EXPECT_EQ(cb.get(), "hola");
  // A second read gives the same text, so get() does not use it up.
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
