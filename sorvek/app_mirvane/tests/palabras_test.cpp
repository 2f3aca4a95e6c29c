// The canvas in words: each kind of node described, and the charts read as
// the numbers they are drawn from.
#include "sorvek/app_mirvane/palabras.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sorvek/app_mirvane/tests/ayuda.hpp"

namespace sorvek::app_mirvane {
namespace {

using modelo::Modelo;
using prueba::leer;

constexpr const char* kGuion =
    "c = 3 kg\n"
    "k = deslizador 0 km/h..10 km/h paso 1 km/h = 5 km/h\n"
    "j = deslizador -1..1 = 0\n"
    "y = (k / (1 km/h) - 2)^2\n"
    "z = k / (1 km/h) * j\n"
    "nuevo = saldo * 1.05\n"
    "saldo = retardo(1000 EUR) <- nuevo\n"
    "s = subgrafo\n"
    "  doble = x * 2\n"
    "fin\n"
    "x = 1\n"
    "mal = c + 1 m\n"
    "suma = 5 kg + 10 lb\n";

std::uint64_t id(const Modelo& m, const char* nombre) { return *m.por_nombre(nombre); }

TEST(Palabras, CadaClaseDeNodoSeDescribe) {
  const Modelo m = Modelo::nuevo(leer(kGuion), std::nullopt);
  const struct {
    const char* nombre;
    std::string dicho;
  } casos[] = {
      {"c", "3 kg, constante"},
      {"x", "1, constante"},
      // A knob's number is its slider's: only what kind of knob it is.
      {"k", "perilla de 0 a 10 km/h, paso 1 km/h"},
      {"j", "perilla de -1 a 1, paso 0.02"},
      {"y", "≈9, calculado: (k / (1 km/h) - 2)^2"},
      {"saldo", "1000 EUR, retardo desde 1000 EUR, toma «nuevo» del paso anterior"},
      {"s", "2, subgrafo de 1 nodo"},
      {"mal", m.estado.valor(id(m, "mal"))->error().texto() + ", calculado: c + 1 m"},
      {"suma", "9.5359237 kg, constante: 5 kg + 10 lb"},
  };
  for (const auto& c : casos) EXPECT_EQ(palabras::descripcion(m, id(m, c.nombre)), c.dicho);
}

TEST(Palabras, LasGraficasSeLeenConSusNumeros) {
  Modelo m = Modelo::nuevo(leer(kGuion), std::nullopt);
  const auto k = id(m, "k"), j = id(m, "j"), y = id(m, "y"), z = id(m, "z");
  const auto puntos = m.barrido(k, y, 11);
  ASSERT_TRUE(puntos);
  EXPECT_EQ(palabras::curva(m, y, k, *puntos),
            "curva de «y» sobre «k» de 0 a 10 km/h: mínimo 0 en k = 2 km/h; máximo 64 en k = 10 "
            "km/h");
  // ∂z/∂k = j and ∂z/∂j = k: the longest arrow is at k's top and j's ends.
  const auto uv = m.campo(k, j, z, 3, 3);
  ASSERT_TRUE(uv);
  const std::string campo = palabras::campo(m, z, k, j, uv->first, uv->second, 3, 3);
  EXPECT_TRUE(campo.starts_with(
      "campo del gradiente de «z» sobre «k» de 0 a 10 km/h y «j» de -1 a 1: flecha más larga "))
      << campo;
  EXPECT_NE(campo.find("en k = 10 km/h, j = -1"), std::string::npos) << campo;
  EXPECT_EQ(palabras::yupana(m, id(m, "c"), 3), "yupana de «c»: 3");
  // A curve with no value anywhere says so.
  EXPECT_EQ(palabras::curva(m, y, k, {{0.0, std::nan("")}}),
            "curva de «y» sobre «k» de 0 a 10 km/h: sin valores");
}

}  // namespace
}  // namespace sorvek::app_mirvane
