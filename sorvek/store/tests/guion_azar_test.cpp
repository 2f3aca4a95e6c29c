// Seeded random documents: what the writer writes reads back, and writing
// that again gives the same text and, read again, the same document.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pulte/core/keypair.hpp"
#include "sorvek/core/eval.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/expr.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::store::guion {
namespace {

using core::doc::CajaDoc;
using core::doc::DocSorvek;
namespace cuerpo = core::doc::cuerpo;
namespace og = core::origen;

// Names the reader takes back as written: keywords, non-ASCII letters, inner
// blanks. None looks like the "n" + id of a node without a name.
const std::vector<std::string> kNombres = {
    "masa", "peso", "unidad", "unit", "Δt", "µ_total", "名前", "mi nodo", "x1", "tasa_2", "°C",
};
// Of those, the ones an expression can name (so cables come back by name).
bool nombrable(const std::string& n) { return n.find(' ') == std::string::npos && n != "°C"; }

const std::vector<std::string> kExpresiones = {
    "1",        "2 km + 300 m", "sin(0.5)", "3 saco",   "10 USD * 2",     "1 +",
    "pi * 2 m", "3 m of 2",     "20% de 5", "2^0.5",    "x * 2",          "-10 °C",
    "(2+3) °C", "-40 °F -> °C", "pi h",     "10^10^10", "100 °C - 18 °C", "20 °C + 10 °C",
};
const std::vector<std::string> kEnCadena = {"2 * ", "1 + ", "sin(1) + ", "2 de "};
const std::vector<std::string> kValores = {"0",      "2.5 m",   "1/3",     "10 USD",
                                           "3 saco", "-4 kg",   "7",       "-5 °C",
                                           "2 °F",   "-600 °C", "10 km/h", "-459.67 °F"};

expr::Valor valor(const std::string& t, const expr::Catalogo& cat) {
  auto v = expr::eval::calcular_con(t, expr::SinVariables{}, cat);
  return v ? *v : *expr::eval::calcular_con("1", expr::SinVariables{}, cat);
}

class Generador {
 public:
  explicit Generador(std::uint32_t semilla) : azar_(semilla) {}

  // A document whose nodes form one chain inside blocks (one head, no delay),
  // and anything at the top.
  DocSorvek documento(int profundidad) {
    DocSorvek d;
    const bool bloque = profundidad > 0;
    // Units only at the top: a block's units are defined in the enclosing
    // document as well when read back.
    if (!bloque && una_de(2) == 0) (void)d.definir_unidad("saco", "50 kg");
    if (!bloque && una_de(4) == 0) (void)d.definir_unidad("legua", "5 km");
    const expr::Catalogo cat = d.catalogo();
    std::vector<std::string> libres = kNombres;
    std::vector<std::string> anteriores;  // names an expression may use
    const int n = 1 + una_de(bloque ? 3 : 7);
    for (int i = 0; i < n; ++i) {
      std::uint64_t id = 0;
      const int forma = una_de(bloque ? 3 : 6);
      if (bloque && i > 0) {
        // In a block each node uses the one before: a chain has one head.
        id = d.expresion(elegir(kEnCadena) + anteriores.back());
      } else if (forma == 0) {
        std::string t = elegir(kExpresiones);
        if (!anteriores.empty() && una_de(2) == 0) t += " + " + elegir(anteriores);
        id = d.expresion(t);
      } else if (forma == 1) {
        id = d.agregar(cuerpo::Constante{valor(elegir(kValores), cat)});
      } else if (forma == 2 && profundidad < 2) {
        id = d.agregar(cuerpo::Subgrafo{CajaDoc(documento(profundidad + 1))});
      } else if (forma == 3) {
        const auto a = valor(elegir(kValores), cat);
        const auto b = valor(elegir(kValores), cat);
        id = d.agregar(cuerpo::Deslizador{a, b, valor(elegir(kValores), cat), a});
      } else if (forma == 4 && !d.nodos.empty()) {
        id = d.agregar(cuerpo::Retardo{valor(elegir(kValores), cat)});
        // Fed by a node before it, or by itself.
        const std::uint64_t fuente = una_de(3) == 0 ? id : d.nodos.begin()->first;
        EXPECT_TRUE(d.conectar(fuente, id, "entrada"));
      } else {
        id = d.expresion(elegir(kExpresiones));
      }
      d.nodos.at(id).x = static_cast<float>(una_de(100));  // positions are not written
      if (const auto o = procedencia()) {
        EXPECT_TRUE(d.declarar_origen(id, *o));
      }
      // Nameless nodes come back named "n" and their id; a block names all,
      // so the chain's names are the ones its expressions use.
      if (bloque || una_de(4) != 0) {
        const std::size_t k = static_cast<std::size_t>(una_de(static_cast<int>(libres.size())));
        std::string nombre = libres[k];
        if (bloque && !nombrable(nombre)) nombre = "b" + std::to_string(i);
        libres.erase(libres.begin() + static_cast<std::ptrdiff_t>(k));
        EXPECT_TRUE(d.nombrar(id, nombre));
        if (nombrable(nombre)) anteriores.push_back(nombre);
      }
    }
    return d;
  }

 private:
  int una_de(int n) { return static_cast<int>(azar_() % static_cast<std::uint32_t>(n)); }
  const std::string& elegir(const std::vector<std::string>& v) {
    return v[static_cast<std::size_t>(una_de(static_cast<int>(v.size())))];
  }

  std::optional<og::Origen> procedencia() {
    og::Bytes32 h{};
    for (auto& b : h) b = static_cast<std::uint8_t>(azar_());
    switch (una_de(6)) {
      case 0:
        return og::Origen(og::variante::Tecleado{});
      case 1:
        return og::Origen(og::variante::Documento{h, una_de(2) ? "docs/mi ruta.sorvek" : ""});
      case 2:
        return og::Origen(og::variante::Fechado{"BCV", *og::Fecha::parsear("2024-03-05")});
      case 3: {
        static const auto par = pulte::core::Keypair::from_seed(pulte::core::Semilla{7});
        const auto firma = par.sign(h);
        return og::Origen(og::variante::Atestado{h, par.public_key(), firma});
      }
    }
    return std::nullopt;
  }

  std::mt19937 azar_;
};

// A constant comes back as an expression of its text.
std::string forma(const core::doc::Cuerpo& c) {
  if (c.es<cuerpo::Deslizador>()) return "deslizador";
  if (c.es<cuerpo::Retardo>()) return "retardo";
  if (c.es<cuerpo::Subgrafo>()) return "subgrafo";
  return "expresion";
}

// The oracle: what the writer writes reads back as the same nodes, every one
// named as written, with the same units and the same knob and delay values
// (exactness included); written again it is the same text, and read again the
// same document.
void ida_y_vuelta(const DocSorvek& d, const std::string& que) {
  const std::string escrito = escribir(d);
  auto uno = parsear(escrito);
  ASSERT_TRUE(uno) << que << "\n" << escrito << uno.error().texto();
  ASSERT_EQ(uno->nodos.size(), d.nodos.size()) << escrito;
  auto it = d.nodos.begin();
  for (const auto& [id, n] : uno->nodos) {
    EXPECT_EQ(n.nombre, it->second.nombre.value_or("n" + std::to_string(it->first))) << escrito;
    EXPECT_EQ(forma(n.cuerpo), forma(it->second.cuerpo)) << escrito;
    if (n.cuerpo.es<cuerpo::Deslizador>() || n.cuerpo.es<cuerpo::Retardo>()) {
      EXPECT_EQ(n.cuerpo, it->second.cuerpo) << que << "\n" << escrito;
    }
    ++it;
  }
  EXPECT_EQ(uno->unidades, d.unidades) << escrito;
  const std::string otra_vez = escribir(*uno);
  EXPECT_EQ(otra_vez, escrito) << que;
  auto dos = parsear(otra_vez);
  ASSERT_TRUE(dos) << otra_vez << dos.error().texto();
  EXPECT_EQ(*dos, *uno) << que << "\n" << escrito;
}

TEST(GuionAzar, WriteReadWrite) {
  for (std::uint32_t semilla = 1; semilla <= 80; ++semilla) {
    Generador g(semilla);
    ida_y_vuelta(g.documento(0), "semilla " + std::to_string(semilla));
  }
}

// The limits of what opens count a document as reading its script counts
// them, so that the canvas can tell before a save what would not open: the
// random documents (blocks, sliders, delays, provenances, unnamed nodes),
// and read back, whose blocks' units stand in the documents around too.
TEST(GuionAzar, ADocumentCountsAsItsScriptReads) {
  for (std::uint32_t semilla = 1; semilla <= 80; ++semilla) {
    Generador g(semilla);
    const DocSorvek d = g.documento(0);
    const std::string escrito = escribir(d);
    ASSERT_EQ(escrito.find('#'), std::string::npos);  // a comment would count less
    EXPECT_EQ(contar(d), contar(escrito)) << "semilla " << semilla << "\n" << escrito;
    auto leido = parsear(escrito);
    ASSERT_TRUE(leido) << leido.error().texto();
    EXPECT_EQ(contar(*leido), contar(escribir(*leido))) << "semilla " << semilla;
  }
  const auto d = parsear("s = subgrafo\n  unidad u = 2 kg\n  y = 1 u\nfin\nz = s\n");
  ASSERT_TRUE(d) << d.error().texto();
  // The unit's line in the block alone, counted there and at the top;
  // three nodes.
  EXPECT_EQ(contar(*d), (Cuenta{5, 2 * 4 + 8 + 3 + 1}));
  EXPECT_EQ(contar(*d), contar(escribir(*d)));
}

// A script with unit lines at every level of its blocks, before and after
// their nodes, some using others of their block or of blocks inside it: each
// block holds one node, so it has one head.
class GuionConUnidades {
 public:
  explicit GuionConUnidades(std::uint32_t semilla) : azar_(semilla) {}
  std::string texto() {
    std::vector<std::string> en_rango;
    std::string t;
    nivel(t, 0, en_rango);
    return t;
  }

 private:
  void nivel(std::string& t, int hondura, std::vector<std::string>& en_rango) {
    const std::string sangria(static_cast<std::size_t>(2 * hondura), ' ');
    const int nodos = hondura == 0 ? 1 + una_de(4) : 1;
    for (int i = 0; i < nodos; ++i) {
      unidades(t, sangria, en_rango);
      if (hondura < 5 && una_de(3) != 0) {
        t += sangria + "s" + std::to_string(i) + " = subgrafo\n";
        std::vector<std::string> dentro;
        nivel(t, hondura + 1, dentro);
        t += sangria + "fin\n";
        en_rango.insert(en_rango.end(), dentro.begin(), dentro.end());
      } else {
        const std::string u = en_rango.empty() ? "kg" : en_rango[una_de(en_rango.size())];
        t += sangria + "y" + std::to_string(i) + " = 3 " + u + " -> kg\n";
      }
      unidades(t, sangria, en_rango);
    }
  }
  void unidades(std::string& t, const std::string& sangria, std::vector<std::string>& en_rango) {
    for (int k = una_de(3); k > 0; --k) {
      const std::string u = "u" + std::to_string(siguiente_++);
      const std::string de =
          en_rango.empty() || una_de(2) == 0 ? "kg" : en_rango[una_de(en_rango.size())];
      t += sangria + "unidad " + u + " = " + std::to_string(2 + una_de(5)) + " " + de + "\n";
      en_rango.push_back(u);
    }
  }
  std::size_t una_de(std::size_t n) { return azar_() % n; }
  int una_de(int n) { return static_cast<int>(azar_() % static_cast<std::uint32_t>(n)); }
  std::mt19937 azar_;
  int siguiente_ = 0;
};

// Saved, such a script's document keeps its values, reopens to what saving
// it writes again, and counts no more than the script read.
TEST(GuionAzar, UnitsInBlocksSaveOnceAndAgainTheSame) {
  for (std::uint32_t semilla = 1; semilla <= 60; ++semilla) {
    const std::string t = GuionConUnidades(semilla).texto();
    const std::string que = "semilla " + std::to_string(semilla) + "\n" + t;
    auto d = parsear(t);
    ASSERT_TRUE(d) << que << d.error().texto();
    const std::string escrito = escribir(*d);
    EXPECT_LE(contar(escrito).definiciones, contar(t).definiciones) << que;
    EXPECT_EQ(contar(escrito), contar(*d)) << que;
    auto uno = parsear(escrito);
    ASSERT_TRUE(uno) << que << "\n" << escrito << uno.error().texto();
    EXPECT_EQ(uno->unidades.size(), d->unidades.size()) << que;
    core::eval::Estado a, b;
    a.evaluar_todo(*d);
    b.evaluar_todo(*uno);
    for (const auto& [id, n] : d->nodos) {
      const auto* va = a.valor(id);
      const auto* vb = b.valor(id);
      ASSERT_TRUE(va != nullptr && vb != nullptr && *va && *vb) << que;
      EXPECT_EQ(expr::a_texto(**va), expr::a_texto(**vb)) << que << "\n" << escrito;
    }
    const std::string otra_vez = escribir(*uno);
    EXPECT_EQ(otra_vez, escrito) << que;
    auto dos = parsear(otra_vez);
    ASSERT_TRUE(dos);
    EXPECT_EQ(*dos, *uno) << que;
  }
}

// Files that used to open wrongly or not at all, through the same oracle.
TEST(GuionAzar, TheReproducersRoundTrip) {
  const char* casos[] = {
      "unidad zorp = 2 florb\nunidad florb = 3 kg\nx = 1 zorp\n",
      "x = 2 alfo\nunidad alfo = 2 betu\nunidad betu = 2 kg\n",
      "k = deslizador 0..1/3\nb = k * 3\n",
      "k = deslizador 0..2/3 paso 1/300 = 1/3\nr = retardo(1/3) <- k\n",
      "n1 = 1\n",
  };
  for (const char* t : casos) {
    auto d = parsear(t);
    ASSERT_TRUE(d) << t << d.error().texto();
    ida_y_vuelta(*d, t);
  }
}

}  // namespace
}  // namespace sorvek::store::guion
