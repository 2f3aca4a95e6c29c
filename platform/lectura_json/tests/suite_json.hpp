// The cases of the JSON parsing test suite (JSONTestSuite), fetched into the build
// tree at a pinned version: each a file name whose first letter is the verdict a
// parser must give ('y' accepted, 'n' refused, 'i' either) and the file's text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace platform::lectura_json::prueba {

struct CasoSuite {
  std::string nombre;
  std::string texto;
};

// The package keeps the cases as a JavaScript module exporting one JSON array
// of {name, input}.
inline std::vector<CasoSuite> casos_suite() {
  std::ifstream f(SORVEK_JSON_TEST_SUITE, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  const std::string modulo = o.str();
  const auto inicio = modulo.find('[');
  const auto fin = modulo.rfind(']');
  std::vector<CasoSuite> casos;
  if (inicio == std::string::npos || fin == std::string::npos) {
    ADD_FAILURE() << "no cases in " << SORVEK_JSON_TEST_SUITE;
    return casos;
  }
  for (const auto& c : nlohmann::json::parse(modulo.substr(inicio, fin - inicio + 1))) {
    casos.push_back({c.at("name").get<std::string>(), c.at("input").get<std::string>()});
  }
  return casos;
}

// Checks `acepta` (whether a reader took the text) against every case's verdict, and
// that the suite is all there.
template <class F>
void contra_la_suite(F&& acepta) {
  std::size_t y = 0, n = 0, i = 0;
  for (const CasoSuite& c : casos_suite()) {
    const bool aceptado = acepta(c.texto);
    switch (c.nombre[0]) {
      case 'y':
        ++y;
        EXPECT_TRUE(aceptado) << c.nombre;
        break;
      case 'n':
        ++n;
        EXPECT_FALSE(aceptado) << c.nombre;
        break;
      default:
        ++i;  // either verdict, as long as there is one
        break;
    }
  }
  EXPECT_EQ(y, 95u);
  EXPECT_EQ(n, 188u);
  EXPECT_EQ(i, 35u);
}

}  // namespace platform::lectura_json::prueba
