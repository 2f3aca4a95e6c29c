#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "sorvek/app_mirvane/celdas_p.hpp"

namespace sorvek::app_mirvane::lugares::detail {
namespace {

// What a grid holds, kept the plain way: every rectangle and its place.
struct Llano {
  struct Puesto {
    Rect r;
    std::uint32_t i;
  };
  std::vector<Puesto> puestos;
  float ancho;

  bool cruzan(const Rect& a, const Rect& b) const {
    const auto c = [&](float v) { return Celdas::celda(v, ancho); };
    return c(a.x0) <= c(b.x1) && c(b.x0) <= c(a.x1) && c(a.y0) <= c(b.y1) && c(b.y0) <= c(a.y1);
  }
  std::set<std::uint32_t> en(const Rect& q) const {
    std::set<std::uint32_t> s;
    for (const Puesto& p : puestos)
      if (cruzan(p.r, q)) s.insert(p.i);
    return s;
  }
  std::set<std::uint32_t> todos() const {
    std::set<std::uint32_t> s;
    for (const Puesto& p : puestos) s.insert(p.i);
    return s;
  }
  // A rectangle of more cells than hold anything may read them all.
  bool muchas(const Rect& q) const {
    std::set<std::pair<std::int64_t, std::int64_t>> llenas;
    const auto c = [&](float v) { return Celdas::celda(v, ancho); };
    for (const Puesto& p : puestos)
      for (std::int64_t x = c(p.r.x0); x <= c(p.r.x1); ++x)
        for (std::int64_t y = c(p.r.y0); y <= c(p.r.y1); ++y) llenas.insert({x, y});
    return static_cast<double>(c(q.x1) - c(q.x0) + 1) * static_cast<double>(c(q.y1) - c(q.y0) + 1) >
           static_cast<double>(llenas.size());
  }
  std::size_t entradas() const {
    std::size_t n = 0;
    const auto c = [&](float v) { return Celdas::celda(v, ancho); };
    for (const Puesto& p : puestos)
      n += static_cast<std::size_t>((c(p.r.x1) - c(p.r.x0) + 1) * (c(p.r.y1) - c(p.r.y0) + 1));
    return n;
  }
};

std::set<std::uint32_t> leidos(const Celdas& c, const Rect& q, float ancho,
                               std::uint32_t ronda = 0) {
  std::set<std::uint32_t> s;
  c.en(
      q, [&](std::uint32_t i) { s.insert(i); }, ronda, ancho);
  return s;
}

// Filled at once, then edited at random (moved, added, taken out, many more
// times than it holds, so that what changes is folded in again and again),
// the grid answers every rectangle as the plain list does, at the sizes
// boxes and cables' reaches have, and counts its entries as it does.
TEST(Celdas, ContestaComoLaListaLlanaTrasCambiosAlAzar) {
  struct Caso {
    float ancho;
    float campo;  // how far from the origin things stand
    float lado;   // how large they are at most
    std::uint32_t cuantos, cambios;
  };
  const Caso casos[] = {
      {512.0f, 3000.0f, 300.0f, 200, 2000},     {512.0f, 40000.0f, 3000.0f, 50, 600},
      {4096.0f, 100000.0f, 5000.0f, 300, 1500}, {512.0f, 200.0f, 100.0f, 30, 400},
      {512.0f, 3000.0f, 300.0f, 0, 300},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(testing::Message() << k.ancho << " " << k.campo << " " << k.cuantos);
    std::mt19937 rng(k.cuantos + k.cambios);
    std::uniform_real_distribution<float> pos(-k.campo, k.campo), lado(0.0f, k.lado);
    const auto rect = [&] {
      const float x = pos(rng), y = pos(rng);
      return Rect{x, y, x + lado(rng), y + lado(rng)};
    };
    Llano llano{{}, k.ancho};
    for (std::uint32_t i = 0; i < k.cuantos; ++i) llano.puestos.push_back({rect(), i});
    Celdas c;
    c.llenar(
        [&](auto&& f) {
          for (const auto& p : llano.puestos) f(p.r, p.i);
        },
        k.ancho);
    std::uint32_t siguiente = k.cuantos, ronda = 0;
    // Beyond where anything can stand: what a rectangle of more cells than
    // the grid holds reads (the whole grid) is then what it meets.
    const float lejos = 2 * k.campo + 2 * k.lado;
    const Rect todo{-lejos, -lejos, lejos, lejos};
    for (std::uint32_t paso = 0; paso <= k.cambios; ++paso) {
      if (paso % 37 == 0) {
        SCOPED_TRACE(paso);
        ASSERT_EQ(c.entradas(), llano.entradas());
        for (int q = 0; q < 6; ++q) {
          Rect r = rect();
          if (q == 5) r = todo;
          if (llano.muchas(r)) {
            const std::set<std::uint32_t> l = leidos(c, r, k.ancho), e = llano.en(r);
            ASSERT_TRUE(std::includes(l.begin(), l.end(), e.begin(), e.end()));
            const std::set<std::uint32_t> t = llano.todos();
            ASSERT_TRUE(std::includes(t.begin(), t.end(), l.begin(), l.end()));
          } else {
            ASSERT_EQ(leidos(c, r, k.ancho), llano.en(r));
          }
        }
        // In one round, a cell read once is not read again, and what two
        // rectangles read together is what both hold.
        const Rect a = rect(), b = rect();
        if (llano.muchas(a) || llano.muchas(b)) continue;
        ++ronda;
        std::set<std::uint32_t> juntos = leidos(c, a, k.ancho, ronda);
        EXPECT_EQ(juntos, llano.en(a));
        EXPECT_TRUE(leidos(c, a, k.ancho, ronda).empty());
        const std::set<std::uint32_t> mas = leidos(c, b, k.ancho, ronda);
        juntos.insert(mas.begin(), mas.end());
        std::set<std::uint32_t> ambos = llano.en(a);
        const std::set<std::uint32_t> de_b = llano.en(b);
        ambos.insert(de_b.begin(), de_b.end());
        EXPECT_EQ(juntos, ambos);
      }
      const std::uint32_t que = rng() % 4;
      if (que == 0 || llano.puestos.empty()) {
        const Rect r = rect();
        c.archivar(r, siguiente, k.ancho);
        llano.puestos.push_back({r, siguiente++});
      } else {
        const std::size_t j = rng() % llano.puestos.size();
        c.desarchivar(llano.puestos[j].r, llano.puestos[j].i, k.ancho);
        if (que == 1) {
          llano.puestos.erase(llano.puestos.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
          // Moved a little, mostly within its cells, or anywhere.
          Rect& r = llano.puestos[j].r;
          if (que == 2) {
            const float d = r.x0 > 0 ? -10.0f : 10.0f;
            r = {r.x0 + d, r.y0 - d, r.x1 + d, r.y1 - d};
          } else {
            r = rect();
          }
          c.archivar(r, llano.puestos[j].i, k.ancho);
        }
      }
    }
    c.olvidar_rondas();
    EXPECT_EQ(leidos(c, todo, k.ancho, 1), llano.en(todo));
  }
}

}  // namespace
}  // namespace sorvek::app_mirvane::lugares::detail
