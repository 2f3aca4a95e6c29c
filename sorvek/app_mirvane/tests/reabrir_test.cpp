// Saving and opening again: every save writes a file that opens to the same
// nodes showing the same values, whatever the canvas did before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

namespace fs = std::filesystem;
using core::doc::DocSorvek;
using ::sorvek::app_mirvane::prueba::contenido;

// A node as a person sees it: its name (none for an unnamed one, which comes
// back named) and the text under its title. A node awaited is named by its
// place, since reading numbers the nodes anew.
struct Visto {
  std::optional<std::string> nombre;
  std::string valor;
  friend bool operator==(const Visto& a, const Visto& b) {
    return (!a.nombre || !b.nombre || a.nombre == b.nombre) && a.valor == b.valor;
  }
  friend std::ostream& operator<<(std::ostream& o, const Visto& v) {
    return o << v.nombre.value_or("(sin nombre)") << ": " << v.valor;
  }
};

std::vector<Visto> vistos(const DocSorvek& d, const core::eval::Estado& e) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, n] : d.nodos) ids.push_back(id);
  std::vector<Visto> out;
  for (const auto& [id, n] : d.nodos) {
    const core::eval::Resultado* r = e.valor(id);
    std::string valor = r == nullptr     ? std::string("—")
                        : r->has_value() ? r->value().rotulo()
                                         : r->error().texto();
    const std::string espera = "espera al nodo ";
    if (valor.starts_with(espera)) {
      const std::uint64_t otro = std::stoull(valor.substr(espera.size()));
      const auto it = std::find(ids.begin(), ids.end(), otro);
      valor = espera + "#" + std::to_string(it - ids.begin());
    } else if (const auto q = valor.find(espera); q != std::string::npos) {
      // A node inside a subgraph: the reading numbers those anew too.
      valor = valor.substr(0, q + espera.size()) + "?";
    }
    out.push_back(Visto{n.nombre, std::move(valor)});
  }
  return out;
}

// The whole document, open levels folded into their subgraph nodes and
// wired by name, as leaving each level leaves it.
DocSorvek plegado(const Modelo& m) {
  DocSorvek hecho = m.doc;
  // Reverse iterators: clang 14 cannot build libstdc++ 12's views.
  for (auto it = m.escalones.rbegin(); it != m.escalones.rend(); ++it) {
    const Escalon& e = *it;
    DocSorvek afuera = e.doc;
    if (auto nodo = afuera.nodo_mut(e.nodo)) {
      nodo->get().cuerpo = core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(std::move(hecho))};
    }
    afuera.podar_cables();
    (void)afuera.cablear_por_nombre();
    hecho = std::move(afuera);
  }
  return hecho;
}

// Saves `m` to `p`, opens the file as the application does and checks that
// it shows what the canvas showed: the same nodes with the same values (a
// canvas inside a subgraph, or after time steps, against its whole document
// evaluated afresh, since no file holds the delays' memories), and a text
// that writes back the same. The opened model.
std::optional<Modelo> guardar_y_abrir(Modelo& m, const fs::path& p, const std::string& donde) {
  m.guardar();
  const std::string aviso = m.mensaje.value_or("");
  EXPECT_TRUE(aviso.starts_with("guardado")) << donde << aviso;
  EXPECT_EQ(aviso.find("no se podrá"), std::string::npos) << donde << aviso;
  const std::string texto = contenido(p);
  auto leido = store::guion::parsear(texto);
  if (!leido) {
    ADD_FAILURE() << donde << "no vuelve a abrir: " << leido.error().texto() << "\n" << texto;
    return std::nullopt;
  }
  // Written again, the nodes' lines are the same (a unit kept for a value
  // shown in it may go once nothing reads in it any more).
  const auto nodos = [](const std::string& t) {
    std::string out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && !l.starts_with("unidad ")) out += l + "\n";
    }
    return out;
  };
  EXPECT_EQ(nodos(store::guion::escribir(*leido)), nodos(texto)) << donde;
  Modelo otro = Modelo::nuevo(std::move(*leido), p);
  const bool en_pantalla = m.escalones.empty() && m.estado.pasos == 0;
  std::vector<Visto> antes;
  if (en_pantalla) {
    antes = vistos(m.doc, m.estado);
  } else {
    const Modelo fresco = Modelo::nuevo(plegado(m), std::nullopt);
    antes = vistos(fresco.doc, fresco.estado);
  }
  const std::vector<Visto> despues = vistos(otro.doc, otro.estado);
  EXPECT_EQ(despues, antes) << donde << texto;
  return otro;
}

class Reabrir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "sorvek-reabrir-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir = plantilla;
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(dir, e);
  }
  fs::path dir;
};

using ::sorvek::app_mirvane::prueba::teclear;

std::optional<std::uint64_t> nodo(const Modelo& m, const std::string& quien) {
  if (quien.starts_with("#")) return std::stoull(quien.substr(1));
  return m.por_nombre(quien);
}

// One step of a case: a typed line, or after "!" a command with its
// arguments: "sel x", "desel", "borrar", "perilla k", "mover k 30", "paso", "entrar s",
// "volver", "guardar" (save and check), "reabrir" (save, check and go on in
// the opened file).
void paso(Modelo& m, const std::string& s, const fs::path& p, const std::string& donde) {
  if (!s.starts_with("!")) {
    teclear(m, s);
    return;
  }
  std::istringstream in(s.substr(1));
  std::string orden, quien;
  in >> orden >> quien;
  const std::optional<std::uint64_t> id = quien.empty() ? std::nullopt : nodo(m, quien);
  if (orden == "sel") {
    if (id) m.aplicar(msg::Seleccionar{*id});
  } else if (orden == "desel") {
    m.aplicar(msg::Deseleccionar{});
  } else if (orden == "borrar") {
    m.aplicar(msg::Borrar{});
  } else if (orden == "perilla") {
    if (id) m.aplicar(msg::Perilla{static_cast<std::uint32_t>(*id)});
  } else if (orden == "mover") {
    float d = 0;
    in >> d;
    if (id) m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(*id), d});
  } else if (orden == "paso") {
    m.aplicar(msg::Avanzar{});
  } else if (orden == "entrar") {
    if (id) m.aplicar(msg::Entrar{*id});
  } else if (orden == "volver") {
    m.aplicar(msg::Volver{});
  } else if (orden == "guardar") {
    (void)guardar_y_abrir(m, p, donde);
  } else if (orden == "reabrir") {
    if (auto otro = guardar_y_abrir(m, p, donde)) m = std::move(*otro);
  } else {
    ADD_FAILURE() << "orden desconocida: " << s;
  }
}

// The shortest sequences found that saved a file which did not open again,
// or opened with other values. `mensaje` is what the status line says after
// the step marked "*" (the edit refused), empty when nothing is asked.
TEST_F(Reabrir, CasosMinimos) {
  struct Caso {
    const char* inicio;  // the script opened first
    std::vector<std::string> pasos;
    const char* mensaje = "";
  };
  const std::vector<Caso> casos = {
      // A delay whose source is cut.
      {"",
       {"sig = cuenta + 1", "cuenta = retardo(0) <- sig", "!sel sig", "!borrar", "!reabrir",
        "!paso", "!guardar"}},
      // A self-cable, typed as a line or into the node's own body.
      {"", {"*x = x + 1", "!guardar"}, "no se aplicó"},
      {"", {"x = 1", "!sel x", "*x + 1", "!guardar"}, "no se aplicó"},
      {"", {"a = b + 1", "*b = a * 2", "!guardar"}, "no se aplicó"},
      // A number past the decimal range made a knob, dragged, and a constant again.
      {"",
       {"k = 79228162514264337593543950335", "!perilla k", "!guardar", "!mover k 30", "!perilla k",
        "!reabrir", "!perilla k", "!guardar"}},
      // A second node typed inside a subgraph, or its only node cut.
      {"x = 3\ns = subgrafo\n  y = x * 2\nfin\n",
       {"!entrar s", "*z = 5", "!guardar", "!volver", "!guardar"},
       "el subgrafo"},
      {"x = 3\ns = subgrafo\n  y = x * 2\nfin\n",
       {"!entrar s", "!sel y", "*!borrar", "!guardar", "!volver", "!guardar"},
       "el subgrafo"},
      {"x = 3\ns = subgrafo\n  y = x * 2\n  w = y + 1\nfin\n",
       {"!entrar s", "!sel w", "*5", "!guardar", "!volver", "!guardar"},
       "el subgrafo"},
      // Unnamed nodes.
      {"",
       {"x = 1", "!desel", "5", "!sel x", "!borrar", "!reabrir", "7", "!reabrir", "!desel", "8",
        "!guardar"}},
      {"", {"y = n1 * 2", "!desel", "5", "!reabrir"}},
      // A knob keeps every digit of its value.
      {"",
       {"k = 1/3", "b = k * 3", "c = b - 1", "!perilla k", "!reabrir", "!mover k 7", "!reabrir",
        "!perilla k", "!reabrir"}},
      {"",
       {"k = 2 kg", "b = k * 3", "!perilla k", "!mover k 13", "!reabrir", "!perilla k",
        "!reabrir"}},
      // A unit redefined while a knob's value is shown in it.
      {"unidad saco = 50 kg\n",
       {"k = 3 saco", "!perilla k", "!mover k 20", "unidad saco = 4 m", "!reabrir",
        "unidad saco = 40 kg", "!reabrir"}},
      {"unidad saco = 50 kg\n",
       {"k = 3 saco", "b = k * 2", "unidad saco = 40 kg", "!perilla k", "unidad saco = 20 kg",
        "!reabrir"}},
      // Unit lines out of the order of what they use.
      {"unidad zorp = 2 florb\nunidad florb = 3 kg\nx = 1 zorp\n",
       {"!reabrir", "y = x * 2", "!reabrir"}},
      // A knob whose bounds are binary64 numbers.
      {"k = deslizador 0..1/3\nb = k * 3\n", {"!reabrir", "!mover k 7", "!reabrir"}},
      // A knob on a temperature below zero, moved, saved and opened again.
      {"t = deslizador -600 °C..40 °C paso 1 °C = -5 °C\n",
       {"!reabrir", "!reabrir", "!mover t -300", "!reabrir", "!perilla t", "!reabrir", "!perilla t",
        "!reabrir"}},
      {"",
       {"t = -10 °C", "f = 2 °F", "!perilla t", "!perilla f", "!reabrir", "!mover f 7", "!reabrir",
        "!reabrir"}},
      // A comment-only line typed on a node.
      {"unidad saco = 50 kg\nsacos = 3 saco de mano\n",
       {"!sel sacos", "*# una nota", "!guardar"},
       "la línea no tiene"},
  };
  const fs::path p = dir / "c.sorvek";
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    auto inicio = store::guion::parsear(c.inicio);
    ASSERT_TRUE(inicio) << inicio.error().texto();
    Modelo m = Modelo::nuevo(std::move(*inicio), p);
    std::string donde = "caso " + std::to_string(i) + ":";
    std::optional<std::string> visto;
    for (const auto& s : c.pasos) {
      donde += " " + s;
      const bool marcado = s.starts_with("*");
      paso(m, marcado ? s.substr(1) : s, p, donde + "\n");
      if (marcado) visto = m.mensaje.value_or("");
    }
    if (*c.mensaje != '\0') {
      ASSERT_TRUE(visto) << donde;
      EXPECT_NE(visto->find(c.mensaje), std::string::npos) << donde << "\n" << *visto;
    }
  }
}

// Seeded random sequences of typed lines, keys, knob moves, saves and
// reopenings, checked at every save. SORVEK_REABRIR_SEMILLAS runs more seeds
// (the suite runs a few, to stay quick under the sanitizers).
TEST_F(Reabrir, AzarGuardarYReabrir) {
  const char* pedidas = std::getenv("SORVEK_REABRIR_SEMILLAS");
  const int semillas = pedidas != nullptr ? std::atoi(pedidas) : 24;
  const std::vector<std::string> nombres = {"a",      "b",      "c",  "k",  "x",    "sig",
                                            "cuenta", "n0",     "n1", "n2", "n1_1", "m",
                                            "saco",   "unidad", "de", "pi"};
  const std::vector<std::string> valores = {
      "1",         "5",          "1/3",    "2 kg",         "79228162514264337593543950335",
      "-9",        "pi",         "0.1",    "3 saco",       "1e-40",
      "2^0.5",     "1/11",       "1/2mmm", "2 km + 300 m", "10 USD",
      "20% de 5",  "3 m of 2",   "0",      "-0",           "1e300",
      "2 m * 3 s", "-5 °C",      "2 °F",   "-600 °C",      "(2+3) °C",
      "-40 °F",    "10 km/h",    "pi h",   "10^10^10",     "100 °C - 18 °C",
      "1h/18",     "10 km/h * 2"};
  const std::vector<std::string> formas = {"{n} + 1",
                                           "{n} * 3",
                                           "{n} - 1",
                                           "{n} * 2 kg",
                                           "{n} / {m}",
                                           "{n} + {m}",
                                           "retardo(0) <- {n}",
                                           "retardo(1/3) <- {n}",
                                           "# una nota",
                                           "{v} de mano",
                                           "{n} * 2 de fechado bro\" 2024-11-30",
                                           "sin({n})",
                                           "{n} de {m}",
                                           "{v}"};
  const std::vector<std::string> inicios = {
      "",
      "x = 3\ns = subgrafo\n  y = x * 2\nfin\n",
      "unidad saco = 50 kg\nk = deslizador 0..10 paso 1 = 2\nb = k * 3\n",
      "a = 1\nt = subgrafo\n  p = a + 1\n  q = p * 2\nfin\nc = t + 1\n",
      "sig = cuenta + 1\ncuenta = retardo(0) <- sig\nb = 2 de fechado \"BCV\" 2024-03-05\n",
  };
  const fs::path p = dir / "c.sorvek";
  int fallidas = 0;
  for (int semilla = 0; semilla < semillas && fallidas < 3; ++semilla) {
    // Each seed starts in an empty directory: what earlier saves kept beside
    // the file would pile up.
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::mt19937 azar(static_cast<std::uint32_t>(semilla));
    const auto una = [&](const auto& v) -> const auto& { return v[azar() % v.size()]; };
    auto inicio = store::guion::parsear(una(inicios));
    ASSERT_TRUE(inicio);
    Modelo m = Modelo::nuevo(std::move(*inicio), p);
    std::string donde = "semilla " + std::to_string(semilla) + ":";
    const int antes = ::testing::Test::HasFailure() ? 1 : 0;
    for (int i = 0; i < 40 && !::testing::Test::HasFailure(); ++i) {
      // A node of the open level, by id.
      const auto alguno = [&]() -> std::string {
        if (m.doc.nodos.empty()) return "#0";
        auto it = m.doc.nodos.begin();
        std::advance(it, azar() % m.doc.nodos.size());
        return "#" + std::to_string(it->first);
      };
      std::string s;
      switch (azar() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
          std::string linea = una(formas);
          const auto poner = [&](const std::string& marca, const std::string& por) {
            for (auto q = linea.find(marca); q != std::string::npos; q = linea.find(marca))
              linea.replace(q, marca.size(), por);
          };
          poner("{n}", una(nombres));
          poner("{m}", una(nombres));
          poner("{v}", una(valores));
          s = azar() % 4 == 0 ? linea : una(nombres) + " = " + linea;
          break;
        }
        case 5:
          s = una(nombres) + " = " + una(valores);
          break;
        case 6:
          s = "!sel " + alguno();
          break;
        case 7:
          s = "!desel";
          break;
        case 8:
          s = "!borrar";
          break;
        case 9:
          s = "!perilla " + alguno();
          break;
        case 10:
          s = "!mover " + alguno() + " " + std::to_string(static_cast<int>(azar() % 200) - 100);
          break;
        case 11:
          s = "!paso";
          break;
        case 12:
          s = azar() % 2 ? "!entrar " + alguno() : "!volver";
          break;
        case 13:
          s = azar() % 3 == 0 ? (azar() % 2 ? "unidad saco = 50 kg" : "unidad saco = 4 m")
                              : "!guardar";
          break;
        default:
          s = "!reabrir";
          break;
      }
      donde += "\n  " + s;
      paso(m, s, p, donde + "\n");
    }
    if (!antes && ::testing::Test::HasFailure()) ++fallidas;
    if (!::testing::Test::HasFailure()) (void)guardar_y_abrir(m, p, donde + "\n  (al final)\n");
  }
}

// At the limits of what opens, the command line takes what a file can hold
// and refuses, with the limit's words, the line that would pass it; what the
// canvas then saves opens again.
const std::string kDemasiadas = "más de " + std::to_string(store::guion::kDefinicionesMaximas) +
                                " definiciones (nodos y unidades), el máximo que se abre · la "
                                "línea no se aplicó";

// The line typed, and refused for the limit: the document as it was, the
// line kept to be changed.
void rehusada(Modelo& m, const std::string& linea) {
  const std::size_t nodos = m.doc.nodos.size(), unidades = m.doc.unidades.size();
  teclear(m, linea);
  EXPECT_EQ(m.mensaje.value_or(""), kDemasiadas) << linea;
  EXPECT_EQ(m.entrada.text(), linea);
  EXPECT_EQ(m.doc.nodos.size(), nodos) << linea;
  EXPECT_EQ(m.doc.unidades.size(), unidades) << linea;
}
void tomada(Modelo& m, const std::string& linea) {
  teclear(m, linea);
  EXPECT_FALSE(m.mensaje.value_or("").ends_with("no se aplicó")) << linea << ": " << *m.mensaje;
  EXPECT_EQ(m.entrada.text(), "") << linea;
}

TEST_F(Reabrir, AlLimiteDeDefinicionesLoGuardadoVuelveAAbrir) {
  constexpr std::size_t kMax = store::guion::kDefinicionesMaximas;
  // As many definitions as a file holds (lines typed up to the limit are
  // taken in the test below).
  std::string t;
  for (std::size_t i = 0; i < kMax; ++i) t += "n" + std::to_string(i) + " = 1\n";
  Modelo m = Modelo::nuevo(prueba::leer(t), dir / "lleno.sorvek");
  rehusada(m, "b = 3");
  // What a save writes is within the limits reading takes (what else
  // reading asks of a saved file the round trips above show).
  const std::string texto = detail::texto_a_guardar(m);
  EXPECT_EQ(store::guion::contar(texto).definiciones, kMax);
  EXPECT_FALSE(store::guion::contar(texto).pasada());
}

// Inside a subgraph the count is the whole file's, the levels around
// included: a unit typed in the innermost of 64 subgraphs is defined in
// every level, and the file writes it once, in the innermost block, where
// it counts once for the file and once for every block around it. What a
// save writes at the limit reopens, and saved again is the same text.
TEST_F(Reabrir, DentroDeUnSubgrafoCuentaElDocumentoEntero) {
  constexpr std::size_t kMax = store::guion::kDefinicionesMaximas;
  constexpr std::size_t kNiveles = store::guion::kProfundidadMaxima;
  constexpr std::size_t kPorUnidad = kNiveles + 1;
  constexpr std::size_t kUnidades = (kMax - (kNiveles + 1)) / kPorUnidad;
  // Nodes at the top up to the limit, the units counted in every level.
  constexpr std::size_t kArriba = kMax - (kNiveles + 1) - kUnidades * kPorUnidad;
  // The file holds the first units, the others are typed.
  constexpr std::size_t kTecleadas = 3;
  std::string t;
  for (std::size_t i = 0; i < kNiveles; ++i) t += "s = subgrafo\n";
  for (std::size_t i = 0; i < kUnidades - kTecleadas; ++i)
    t += "unidad u" + std::to_string(i) + " = 1 kg\n";
  t += "y = 1\n";
  for (std::size_t i = 0; i < kNiveles; ++i) t += "fin\n";
  for (std::size_t i = 0; i < kArriba; ++i) t += "n" + std::to_string(i) + " = 1\n";
  Modelo m = Modelo::nuevo(prueba::leer(t), dir / "hondo.sorvek");
  for (std::size_t i = 0; i < kNiveles; ++i) m.aplicar(msg::Entrar{*m.por_nombre("s")});
  ASSERT_EQ(m.escalones.size(), kNiveles);
  for (std::size_t i = kUnidades - kTecleadas; i < kUnidades; ++i)
    tomada(m, "unidad u" + std::to_string(i) + " = 1 kg");
  rehusada(m, "unidad otra = 1 kg");
  tomada(m, "y = 2 u0");  // a rewrite defines nothing new
  for (std::size_t i = 0; i < kNiveles; ++i) m.aplicar(msg::Volver{});
  ASSERT_TRUE(m.escalones.empty());
  // At the top the file is as full: a node is refused, a unit nothing uses
  // is not saved.
  rehusada(m, "z = 1");
  tomada(m, "unidad balde = 10 kg");
  const std::string texto = detail::texto_a_guardar(m);
  EXPECT_EQ(store::guion::contar(texto).definiciones, kMax);
  auto leido = store::guion::parsear(texto);
  ASSERT_TRUE(leido) << leido.error().texto();
  EXPECT_EQ(store::guion::escribir(*leido), texto);
}

// A unit typed inside a subgraph in place of one of the levels around it
// is theirs too, and the file writes it once.
TEST_F(Reabrir, UnaUnidadDefinidaDeNuevoDentroSeGuardaUnaVez) {
  Modelo m = Modelo::nuevo(
      prueba::leer("unidad u = 3 kg\ns = subgrafo\n  s = subgrafo\n    y = 1\n  fin\nfin\n"),
      dir / "nuevo.sorvek");
  for (int i = 0; i < 2; ++i) m.aplicar(msg::Entrar{*m.por_nombre("s")});
  tomada(m, "unidad u = 2 kg");
  tomada(m, "y = 1 u");
  for (const Escalon& e : m.escalones) EXPECT_EQ(e.doc.unidades.at(0).expresion, "2 kg");
  const std::string texto = detail::texto_a_guardar(m);
  EXPECT_EQ(texto,
            "s = subgrafo\n  s = subgrafo\n    unidad u = 2 kg\n    \n    y = 1 u\n  fin\nfin\n");
  auto leido = store::guion::parsear(texto);
  ASSERT_TRUE(leido) << leido.error().texto();
  EXPECT_EQ(store::guion::escribir(*leido), texto);
}

// The expressions a file may hold are counted as reading counts them: at
// the limit one byte more is refused, a shorter rewrite makes room.
TEST_F(Reabrir, AlLimiteDeExpresionesLoGuardadoVuelveAAbrir) {
  constexpr std::size_t kLargo = expr::parse::kLongitudMaxima;
  static_assert(store::guion::kBytesDeExpresiones % kLargo == 0);
  // The same sum of two ones, blanks between them: read once, shown short.
  const std::string suma = "1" + std::string(kLargo - 3, ' ') + "+1";
  std::string t;
  for (std::size_t i = 0; i < store::guion::kBytesDeExpresiones / kLargo; ++i)
    t += "n" + std::to_string(i) + " = " + suma + "\n";
  Modelo m = Modelo::nuevo(prueba::leer(t), dir / "largo.sorvek");
  teclear(m, "x = 1");
  EXPECT_EQ(m.mensaje.value_or(""),
            "más de " + std::to_string(store::guion::kBytesDeExpresiones >> 20) +
                " MiB de expresiones, el máximo que se abre · la línea no se aplicó");
  EXPECT_FALSE(m.por_nombre("x"));
  teclear(m, "n0 = 2");
  teclear(m, "x = 1");
  EXPECT_TRUE(m.por_nombre("x")) << m.mensaje.value_or("");
  const std::string texto = detail::texto_a_guardar(m);
  EXPECT_EQ(store::guion::contar(texto).expresiones,
            store::guion::kBytesDeExpresiones - kLargo + 2);
  EXPECT_FALSE(store::guion::contar(texto).pasada());
}

// A knob's line is longer than its number's, and a knob turned may show a
// longer value: at the expressions limit neither is taken, the status line
// says why, and nothing is kept to undo; with room they are, and whatever
// the canvas saves on the way opens again as the same document.
TEST_F(Reabrir, AlLimiteDeExpresionesLasPerillasVuelvenAAbrir) {
  namespace g = store::guion;
  constexpr std::size_t kLargo = expr::parse::kLongitudMaxima;
  const auto suma = [](std::size_t largo) { return "1" + std::string(largo - 3, ' ') + "+1"; };
  // Full to the byte: the first sum one blank short, and "k = 5".
  std::string t = "n0 = " + suma(kLargo - 1) + "\n";
  for (std::size_t i = 1; i < g::kBytesDeExpresiones / kLargo; ++i)
    t += "n" + std::to_string(i) + " = " + suma(kLargo) + "\n";
  t += "k = 5\n";
  const fs::path p = dir / "perillas.sorvek";
  Modelo m = Modelo::nuevo(prueba::leer(t), p);
  ASSERT_FALSE(g::contar(detail::texto_a_guardar(m)).pasada());
  const std::string kLleno = "más de " + std::to_string(g::kBytesDeExpresiones >> 20) +
                             " MiB de expresiones, el máximo que se abre";
  const auto k = static_cast<std::uint32_t>(*m.por_nombre("k"));
  const auto holgura = [&] {
    return g::kBytesDeExpresiones - g::contar(detail::texto_a_guardar(m)).expresiones;
  };
  // The document and the history as they were, and what is saved opens as
  // the same document.
  const auto igual = [&](const std::string& donde) {
    const std::string texto = detail::texto_a_guardar(m);
    auto leido = g::parsear(texto);
    ASSERT_TRUE(leido) << donde << ": " << leido.error().texto();
    EXPECT_EQ(g::escribir(*leido), texto) << donde;
  };

  const core::doc::DocSorvek lleno = m.doc;
  m.aplicar(msg::Perilla{k});
  EXPECT_EQ(m.mensaje.value_or(""), kLleno + " · no se hizo la perilla");
  EXPECT_TRUE(m.doc == lleno);
  EXPECT_EQ(m.historia.pasos_atras(), 0u);
  igual("perilla rehusada");

  // Room for the knob, and then for nothing more.
  teclear(m, "n1 = 2");
  m.aplicar(msg::Perilla{k});
  EXPECT_EQ(m.mensaje.value_or(""), "perilla: arrastrala");
  igual("perilla hecha");
  const std::size_t largo = holgura() + 1;
  ASSERT_GT(largo, 4u);
  teclear(m, "n1 = " + suma(largo));
  ASSERT_EQ(holgura(), 0u);
  const core::doc::DocSorvek justo = m.doc;
  const std::size_t pasos = m.historia.pasos_atras();
  // 5 to 5.3, two bytes more: refused, and no step kept.
  m.aplicar(msg::ArrastrarPerilla{k, 0.3f, true});
  EXPECT_EQ(m.mensaje.value_or(""), kLleno + " · la perilla no se movió");
  EXPECT_TRUE(m.doc == justo);
  EXPECT_EQ(m.historia.pasos_atras(), pasos);
  igual("arrastre rehusado");
  // Two bytes of room: the same drag is taken, undone and redone.
  teclear(m, "n1 = " + suma(largo - 2));
  ASSERT_EQ(holgura(), 2u);
  m.mensaje.reset();
  m.aplicar(msg::ArrastrarPerilla{k, 0.3f, true});
  EXPECT_FALSE(m.mensaje.value_or("").ends_with("no se movió"));
  EXPECT_EQ(holgura(), 0u);
  EXPECT_EQ(m.historia.pasos_atras(), pasos + 2);
  igual("arrastre");
  m.aplicar(msg::Deshacer{});
  EXPECT_TRUE(m.mensaje.value_or("").starts_with("deshecho")) << *m.mensaje;
  igual("deshecho");
  m.aplicar(msg::Rehacer{});
  EXPECT_TRUE(m.mensaje.value_or("").starts_with("rehecho")) << *m.mensaje;
  igual("rehecho");
  EXPECT_FALSE(g::contar(detail::texto_a_guardar(m)).pasada());
  (void)guardar_y_abrir(m, p, "al final\n");
}

// Cables up to the last byte of expressions: nodes each reading the same two
// hundred others, half of whose names are short and half long, their sums
// as long as an expression may be. The command line refuses the line past
// the limit, takes the ones that make room, and what the canvas saves opens
// as the same document.
TEST_F(Reabrir, AlLimiteDeCablesLoGuardadoVuelveAAbrir) {
  namespace g = store::guion;
  constexpr std::size_t kLargo = expr::parse::kLongitudMaxima;
  std::string t, suma;
  for (std::size_t i = 0; i < 200; ++i) {
    const std::string n =
        i % 2 == 0 ? "n" + std::to_string(i)
                   : "fuente_de_un_nombre_largo_que_no_cabe_en_un_cable_" + std::to_string(i);
    t += n + " = 1\n";
    suma += (i == 0 ? "" : "+") + n;
  }
  // Blanks up to `largo` bytes, and a sum that still reads them all.
  const auto larga = [&](std::size_t largo) {
    return suma + std::string(largo - suma.size() - 2, ' ') + "+0";
  };
  std::size_t resta = g::kBytesDeExpresiones - g::contar(t).expresiones;
  for (std::size_t i = 0; resta > 0; ++i) {
    const std::size_t largo = resta % kLargo == 0 ? kLargo : resta % kLargo;
    t += "s" + std::to_string(i) + " = " + larga(largo) + "\n";
    resta -= largo;
  }
  const fs::path p = dir / "cables.sorvek";
  Modelo m = Modelo::nuevo(prueba::leer(t), p);
  ASSERT_EQ(g::contar(detail::texto_a_guardar(m)).expresiones, g::kBytesDeExpresiones);
  ASSERT_EQ(m.doc.aristas.size(), 256u * 200u);
  const auto valor = [&](const std::string& n) {
    const core::eval::Resultado* r = m.estado.valor(*m.por_nombre(n));
    return r != nullptr && r->has_value() ? r->value().rotulo() : std::string("—");
  };
  EXPECT_EQ(valor("s0"), "200");

  teclear(m, "x = n0");
  EXPECT_EQ(m.mensaje.value_or(""),
            "más de " + std::to_string(g::kBytesDeExpresiones >> 20) +
                " MiB de expresiones, el máximo que se abre · la línea no se aplicó");
  EXPECT_FALSE(m.por_nombre("x"));
  // A sum cut short frees its cables and the room for another line.
  tomada(m, "s0 = n0 + fuente_de_un_nombre_largo_que_no_cabe_en_un_cable_1");
  tomada(m, "x = s1 + fuente_de_un_nombre_largo_que_no_cabe_en_un_cable_199");
  tomada(m, "n0 = 5");
  EXPECT_EQ(valor("x"), "205");
  EXPECT_EQ(valor("s2"), "204");
  (void)guardar_y_abrir(m, p, "al límite de cables\n");
  m.aplicar(msg::Deshacer{});
  m.aplicar(msg::Deshacer{});
  (void)guardar_y_abrir(m, p, "deshecho\n");
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
