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

// Announced names give back their own hash; a name announced for another step,
// or another text at the same address range, is hashed afresh; what is never
// asked for is dropped once a later step asks.
TEST(TablaNombres, AnnouncedLookupsGiveTheNamesOwnHash) {
  nombres::Tabla t;
  const std::string texto = "alfa beta gamma alfa";
  const std::string_view v = texto;
  const std::string_view alfa = v.substr(0, 4);
  const std::string_view beta = v.substr(5, 4);
  const std::string_view gamma = v.substr(10, 5);
  const std::string_view otra_alfa = v.substr(16, 4);
  const auto h = [](std::string_view s) { return nombres::Tabla::clave(s); };

  nombres::Anticipo a(t);
  a.poner(0, alfa);
  a.poner(0, beta);
  a.poner(2, gamma);
  a.poner(3, alfa);
  EXPECT_FALSE(a.cabe(nombres::Anticipo::kCupo - 3));
  EXPECT_TRUE(a.cabe(nombres::Anticipo::kCupo - 4));
  EXPECT_EQ(a.clave(0, alfa), h(alfa));
  EXPECT_EQ(a.clave(0, otra_alfa), h(alfa));  // equal text elsewhere: hashed afresh
  EXPECT_EQ(a.clave(0, beta), h(beta));
  EXPECT_EQ(a.clave(1, gamma), h(gamma));           // announced for step 2, asked at 1
  EXPECT_EQ(a.clave(3, v.substr(0, 3)), h("alf"));  // gamma dropped; another length
  EXPECT_EQ(a.clave(3, alfa), h(alfa));
  EXPECT_TRUE(a.cabe(nombres::Anticipo::kCupo));

  // Past its room, the oldest announcements give way to the newest.
  std::vector<std::string> muchos;
  for (std::size_t i = 0; i < nombres::Anticipo::kCupo + 5; ++i) {
    muchos.push_back("m" + std::to_string(i));
  }
  for (std::size_t i = 0; i < muchos.size(); ++i) a.poner(10 + i, muchos[i]);
  EXPECT_FALSE(a.cabe(1));
  for (std::size_t i = 0; i < muchos.size(); ++i) {
    EXPECT_EQ(a.clave(10 + i, muchos[i]), h(muchos[i])) << i;
  }
  EXPECT_TRUE(a.cabe(nombres::Anticipo::kCupo));

  // Round the queue many times, with every other announcement left unasked.
  std::vector<std::string> ns;
  for (int i = 0; i < 200; ++i) ns.push_back("n" + std::to_string(i));
  for (std::size_t p = 0; p < ns.size(); ++p) {
    ASSERT_TRUE(a.cabe(2));
    a.poner(100 + p, ns[p]);
    a.poner(100 + p, ns[(p + 1) % ns.size()]);
    EXPECT_EQ(a.clave(100 + p, ns[(p + 1) % ns.size()]), h(ns[(p + 1) % ns.size()])) << p;
  }
}

// A lookup, an insertion or an assignment given the name's hash answers as the
// one that works it out.
TEST(TablaNombres, CallsGivenTheHashAnswerAsWithout) {
  nombres::Tabla con;
  nombres::Tabla sin;
  std::mt19937 rng(11);
  for (std::uint64_t i = 0; i < 2000; ++i) {
    const std::string s = "x" + std::to_string(rng() % 700);
    const std::size_t h = nombres::Tabla::clave(s);
    con.anticipar(h);
    if (i % 4 == 0) {
      con.asignar(s, i, h);
      sin.asignar(s, i);
    } else {
      EXPECT_EQ(con.insertar(s, i, h), sin.insertar(s, i)) << s;
    }
    const std::uint64_t* a = con.buscar(s, h);
    const std::uint64_t* b = sin.buscar(s);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(*a, *b) << s;
  }
  EXPECT_EQ(con.size(), sin.size());
}
