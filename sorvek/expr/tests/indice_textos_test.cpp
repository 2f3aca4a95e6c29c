#include "sorvek/expr/indice_textos.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvek::expr {
namespace {

// Against a map of the texts, through many growths of the table: every text
// placed is found at its first position, a repeated text keeps that one, and
// a text never placed (or only a prefix of one) is not found.
TEST(IndiceTextos, AnswersAsAMapOfItsTexts) {
  std::mt19937 rng(57);
  std::vector<std::string> lista;
  const auto texto = [&](std::size_t i) -> const std::string& { return lista[i]; };
  IndiceTextos indice;
  std::unordered_map<std::string, std::size_t> ref;
  for (std::size_t k = 0; k < 20'000; ++k) {
    // Short texts, so that many repeat; now and then the empty one.
    std::string t = "u" + std::to_string(rng() % 12'000);
    if (rng() % 500 == 0) t.clear();
    lista.push_back(t);
    const std::size_t puesto = indice.poner(lista.size() - 1, texto);
    const auto [it, nuevo] = ref.try_emplace(t, lista.size() - 1);
    ASSERT_EQ(puesto, it->second) << t;
    ASSERT_EQ(indice.size(), ref.size());
  }
  for (const auto& [t, i] : ref) {
    EXPECT_EQ(indice.buscar(t, texto), i) << t;
    const auto otro = ref.find(t + "x");
    EXPECT_EQ(indice.buscar(t + "x", texto),
              otro == ref.end() ? std::nullopt : std::optional<std::size_t>(otro->second))
        << t;
  }
  EXPECT_EQ(indice.buscar("ninguno", texto), std::nullopt);

  indice.clear();
  EXPECT_EQ(indice.size(), 0u);
  EXPECT_EQ(indice.buscar("u1", texto), std::nullopt);
  indice.reservar(lista.size(), texto);
  EXPECT_EQ(indice.poner(3, texto), 3u);
  EXPECT_EQ(indice.buscar(lista[3], texto), 3u);
}

}  // namespace
}  // namespace sorvek::expr
