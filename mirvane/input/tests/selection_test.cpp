/*
 * Cuts a selection out of UTF-8 text by byte offsets, and passes it to other threads through one
 * slot shared by the process.
 */
#include "mirvane/input/selection.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace mirvane::input;
using O = std::optional<std::string>;

TEST(Selection, TextOfARange) {
  const std::string t = "año 9.8 m/s²";
  EXPECT_EQ(text_of_range(t, 0, 4), O("año"));
  EXPECT_EQ(text_of_range(t, 4, 0), O("año"));  // focus before the anchor
  EXPECT_EQ(text_of_range(t, 3, 3), O(""));
  EXPECT_EQ(text_of_range(t, 0, t.size()), O(t));
  // The letter "ñ" fills bytes 1 and 2, so offset 2 would split it and the whole range is refused.
  EXPECT_EQ(text_of_range(t, 0, 2), std::nullopt);                    // inside "ñ"
  EXPECT_EQ(text_of_range(t, t.size() - 1, t.size()), std::nullopt);  // inside "²"
  EXPECT_EQ(text_of_range(t, 0, t.size() + 1), std::nullopt);
  EXPECT_FALSE(is_copied(O("")));
  EXPECT_FALSE(is_copied(std::nullopt));
  EXPECT_TRUE(is_copied(O("a")));
}

TEST(Selection, PublishedSlot) {
  // The slot outlives the test, so it is emptied before and after.
  publicar_seleccion(std::nullopt);
  EXPECT_EQ(texto_seleccionado(), std::nullopt);
  publicar_seleccion("peso");
  std::optional<std::string> read;
  std::thread([&] { read = texto_seleccionado(); }).join();
  EXPECT_EQ(read, O("peso"));
  publicar_seleccion(std::nullopt);
  EXPECT_EQ(texto_seleccionado(), std::nullopt);
}

}  // namespace
