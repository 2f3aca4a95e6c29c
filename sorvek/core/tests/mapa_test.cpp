// The flat ordered map against std::map over random edits, and the
// reference stability its callers rely on.
#include "sorvek/core/mapa.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mapa = sorvek::core::mapa::Mapa<std::uint64_t, std::string>;
using Referencia = std::map<std::uint64_t, std::string>;

void igual(const Mapa& m, const Referencia& r) {
  ASSERT_EQ(m.size(), r.size());
  ASSERT_EQ(m.empty(), r.empty());
  auto i = m.begin();
  for (const auto& [k, v] : r) {
    ASSERT_NE(i, m.end());
    ASSERT_EQ(i->first, k);
    ASSERT_EQ(i->second, v);
    ++i;
  }
  ASSERT_EQ(i, m.end());
  // The walk by key array gives the same keys and the entries themselves.
  auto w = r.begin();
  m.recorrer([&](std::uint64_t clave, const auto& entrada) {
    ASSERT_NE(w, r.end());
    EXPECT_EQ(clave, w->first);
    EXPECT_EQ(&entrada, &*m.find(clave));
    ++w;
  });
  EXPECT_EQ(w, r.end());
  // Backwards too.
  auto j = m.end();
  for (auto k = r.rbegin(); k != r.rend(); ++k) {
    --j;
    ASSERT_EQ(j->first, k->first);
  }
}

// Keys as documents make them: mostly the next id, some old ones again, some
// below the highest, a few far away.
std::uint64_t clave(std::mt19937_64& rng, std::uint64_t& siguiente) {
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2:
    case 3:
      return siguiente++;
    case 4:
    case 5:
      return siguiente == 0 ? 0 : rng() % siguiente;
    case 6:
      return rng() % 64;
    case 7:
      return (rng() % 4) * (UINT64_MAX / 4) + rng() % 3;
  }
  return 0;
}

// Keys that run on from the first, as a document's ids do until one is
// taken out of order: the next id, an earlier one again, and only late in
// the run a key that breaks it.
std::uint64_t clave_seguida(std::mt19937_64& rng, std::uint64_t& siguiente, int paso) {
  const auto r = rng() % 100;
  if (r < 85 || siguiente == 0) return siguiente++;
  if (r < 99 || paso < 5000) return rng() % siguiente;
  return siguiente + 7;
}

class MapaAzar : public ::testing::TestWithParam<unsigned> {};

// Seeds from 100 on draw keys that run on.
TEST_P(MapaAzar, AnswersAsStdMap) {
  std::mt19937_64 rng(GetParam());
  Mapa m;
  Referencia r;
  std::uint64_t siguiente = 0;
  for (int paso = 0; paso < 6000; ++paso) {
    const std::uint64_t k =
        GetParam() >= 100 ? clave_seguida(rng, siguiente, paso) : clave(rng, siguiente);
    const std::string v = "v" + std::to_string(paso);
    switch (rng() % 13) {
      case 0: {
        auto a = m.try_emplace(k, v);
        auto b = r.try_emplace(k, v);
        ASSERT_EQ(a.second, b.second);
        ASSERT_EQ(a.first->first, k);
        ASSERT_EQ(a.first->second, b.first->second);
        break;
      }
      case 1:
        ASSERT_EQ(m.insert_or_assign(k, v).second, r.insert_or_assign(k, v).second);
        break;
      case 2:
        m[k] += v;
        r[k] += v;
        break;
      case 3:
        m.emplace_hint(m.end(), k, v);
        r.emplace_hint(r.end(), k, v);
        break;
      case 4:
      case 5:
        ASSERT_EQ(m.erase(k), r.erase(k));
        break;
      case 6: {
        // Erase through an iterator, keeping on with the one returned.
        auto a = m.lower_bound(k);
        auto b = r.lower_bound(k);
        for (int n = 0; n < 3 && b != r.end(); ++n) {
          ASSERT_NE(a, m.end());
          ASSERT_EQ(a->first, b->first);
          a = m.erase(a);
          b = r.erase(b);
        }
        ASSERT_EQ(a == m.end(), b == r.end());
        if (b != r.end()) {
          ASSERT_EQ(a->first, b->first);
        }
        break;
      }
      case 7: {
        auto a = m.find(k);
        auto b = r.find(k);
        ASSERT_EQ(a == m.end(), b == r.end());
        if (b != r.end()) {
          ASSERT_EQ(a->second, b->second);
        }
        ASSERT_EQ(m.count(k), r.count(k));
        ASSERT_EQ(m.contains(k), r.contains(k));
        break;
      }
      case 8: {
        auto a = m.upper_bound(k);
        auto b = r.upper_bound(k);
        ASSERT_EQ(a == m.end(), b == r.end());
        if (b != r.end()) {
          ASSERT_EQ(a->first, b->first);
        }
        break;
      }
      case 9: {
        // A range erase of a few entries.
        auto a = m.lower_bound(k);
        auto b = r.lower_bound(k);
        auto a2 = a;
        auto b2 = b;
        for (int n = 0; n < 4 && b2 != r.end(); ++n, ++a2, ++b2) {
        }
        a = m.erase(a, a2);
        b = r.erase(b, b2);
        ASSERT_EQ(a == m.end(), b == r.end());
        if (b != r.end()) {
          ASSERT_EQ(a->first, b->first);
        }
        break;
      }
      case 10:
        if (rng() % 40 == 0) {
          m.clear();
          r.clear();
        }
        break;
      case 11:
        if (rng() % 20 == 0) {
          Mapa copia = m;
          ASSERT_TRUE(copia == m);
          Mapa movida = std::move(copia);
          ASSERT_TRUE(movida == m);
          m = movida;
          ASSERT_TRUE(m == movida);
          m = std::move(movida);
        }
        break;
      case 12:
        // Room asked ahead, and two maps traded whole.
        if (rng() % 2 == 0) {
          m.reserve(m.size() + rng() % 64);
        } else {
          Mapa otro = m;
          m.swap(otro);
          swap(m, otro);
          m.swap(otro);
        }
        break;
    }
    if (paso % 250 == 0) igual(m, r);
  }
  igual(m, r);
  Mapa otro = m;
  if (!r.empty()) otro.begin()->second += "x";
  EXPECT_EQ(otro == m, r.empty());
}

INSTANTIATE_TEST_SUITE_P(Semillas, MapaAzar,
                         ::testing::Values(1u, 2u, 3u, 4u, 100u, 101u, 102u, 103u));

TEST(Mapa, EntriesStayWhereTheyAreWhileOthersComeAndGo) {
  Mapa m;
  std::vector<const std::string*> vistos;
  for (std::uint64_t k = 0; k < 200; k += 2)
    vistos.push_back(&m.try_emplace(k, "e" + std::to_string(k)).first->second);
  // Insert below, between and above; erase others until the arrays compact.
  for (std::uint64_t k = 1; k < 400; k += 2) m.try_emplace(k, "o");
  for (std::uint64_t k = 1; k < 400; k += 2) m.erase(k);
  for (std::uint64_t k = 1000; k < 3000; ++k) m[k] = "a";
  for (std::uint64_t k = 1000; k < 3000; ++k) m.erase(k);
  for (std::size_t i = 0; i < vistos.size(); ++i) {
    const std::uint64_t k = 2 * i;
    EXPECT_EQ(&m.at(k), vistos[i]);
    EXPECT_EQ(*vistos[i], "e" + std::to_string(k));
  }
  EXPECT_EQ(m.size(), 100u);
}

// A value whose construction fails for one text.
struct Fragil {
  std::string s;
  Fragil(const std::string& x) : s(x) {  // NOLINT: built from its text
    if (x == "falla") throw std::runtime_error("falla");
  }
};

// An entry that fails to build leaves the map as it was, and the room it
// would have taken, like that of an erased entry, goes to the next one.
TEST(Mapa, AnEntryThatFailsToBuildLeavesTheMapAsItWas) {
  sorvek::core::mapa::Mapa<std::uint64_t, Fragil> m;
  for (std::uint64_t k = 0; k < 5; ++k) m.try_emplace(k, "e" + std::to_string(k));
  const Fragil* borrado = &m.at(2);
  m.erase(2);
  EXPECT_THROW(m.try_emplace(7, std::string("falla")), std::runtime_error);
  EXPECT_EQ(m.size(), 4u);
  EXPECT_FALSE(m.contains(7));
  EXPECT_EQ(&m.try_emplace(9, std::string("n")).first->second, borrado);
  std::vector<std::uint64_t> claves;
  for (const auto& [k, v] : m) claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::uint64_t>{0, 1, 3, 4, 9}));
  EXPECT_EQ(m.at(4).s, "e4");
}

TEST(Mapa, AtRefusesAMissingKey) {
  Mapa m{{3, "tres"}};
  EXPECT_EQ(m.at(3), "tres");
  EXPECT_THROW((void)m.at(4), std::out_of_range);
  m.erase(3);
  EXPECT_THROW((void)m.at(3), std::out_of_range);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
}

}  // namespace
