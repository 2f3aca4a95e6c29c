// The flat name table against a plain map, through growth and replacement.
#include "sorvek/core/nombres.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace nombres = sorvek::core::nombres;

TEST(TablaNombres, AnswersAsAMap) {
  std::mt19937 rng(5);
  std::vector<std::string> textos;
  for (int i = 0; i < 3000; ++i) textos.push_back("n" + std::to_string(rng() % 1500));
  textos.emplace_back("");
  // Sized too small on purpose: the table grows as names come.
  nombres::Tabla t(4);
  std::map<std::string, std::uint64_t> ref;
  for (std::size_t i = 0; i < textos.size(); ++i) {
    const std::string& s = textos[i];
    if (i % 3 == 0) {
      t.asignar(s, i);
      ref[s] = i;
    } else {
      EXPECT_EQ(t.insertar(s, i), ref.emplace(s, i).second) << s;
    }
  }
  EXPECT_EQ(t.size(), ref.size());
  for (const auto& [s, id] : ref) {
    const std::uint64_t* v = t.buscar(s);
    ASSERT_NE(v, nullptr) << s;
    EXPECT_EQ(*v, id) << s;
  }
  EXPECT_EQ(t.buscar("n1500"), nullptr);
  EXPECT_EQ(t.buscar("n"), nullptr);
  EXPECT_EQ(nombres::Tabla().buscar("x"), nullptr);
}
