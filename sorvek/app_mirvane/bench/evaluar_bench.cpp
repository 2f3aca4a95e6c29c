// What an edit costs to evaluate on documents of 1,000 to 100,000 nodes:
// Enter rewriting a constant nothing reads ("n5 = 8" on lines "nN = N"),
// Enter adding a node and its undo, and a knob drag whose knob 999 nodes
// read, and the steps of a knob, a cable and a cut with their undo. Each
// is measured as the evaluation step of the update (the model's
// evaluator, beside the whole pass it replaces) and as the whole update.
// Then Enter after a cable, a cut or a time step, in a document with
// delays or inside a subgraph, and lines refused for the loop they would
// close: each should cost what it changed, whatever the document holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "mirvane/runtime/handle.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace modelo = sorvek::app_mirvane::modelo;
namespace doc = sorvek::core::doc;
namespace ev = sorvek::core::eval;
namespace ex = sorvek::expr;
using sorvek::app_mirvane::app::Sorvek;

constexpr std::int64_t kCono = 999;

enum class Forma { Constantes, Perilla, Pares, Retardos, Subgrafo };

// Delays in the `Retardos` document, each fed from one of its constants.
constexpr std::int64_t kRetardos = 10;

// Lines "nN = N", after: with `Perilla`, a knob "k" and 999 nodes reading
// it ("cN = k * N"); with `Pares`, "n5 = 5" and then pairs "aN = N",
// "bN = aN + 1", one cable each, up to `n` nodes; with `Retardos`, delays
// "rN = retardo(0) <- nN" fed from the first constants; with `Subgrafo`, a
// subgraph "g" of half the nodes, "mN" as a binary tree whose leaves are
// constants ("mN = 1 + m(2N+1) + m(2N+2)", one head, a leaf's cone as deep
// as the tree). Read as a file is read.
modelo::Modelo documento(std::int64_t n, Forma forma) {
  const bool perilla = forma == Forma::Perilla;
  std::string guion;
  std::int64_t hay = 0;
  // Appended piece by piece: GCC 12 warns falsely on a short concatenation.
  const auto linea = [&](std::string_view nombre, std::int64_t i, std::string_view texto) {
    guion.append(nombre).append(std::to_string(i)).append(" = ").append(texto);
    guion.append(std::to_string(i)).push_back('\n');
  };
  if (perilla) {
    guion += "k = deslizador 0..10 paso 0.1 = 5\n";
    ++hay;
    for (std::int64_t i = 1; i <= kCono; ++i, ++hay) linea("c", i, "k * ");
  }
  if (forma == Forma::Pares) {
    linea("n", 5, "");
    ++hay;
    for (std::int64_t i = 0; hay + 1 < n; ++i, hay += 2) {
      linea("a", i, "");
      linea("b", i, "1 + a");
    }
  }
  if (forma == Forma::Subgrafo) {
    const std::int64_t dentro = n / 2;
    guion += "g = subgrafo\n";
    ++hay;
    for (std::int64_t i = 0; i < dentro; ++i, ++hay) {
      guion.append("  m").append(std::to_string(i)).append(" = ");
      if (2 * i + 1 < dentro) {
        guion.append("1 + m").append(std::to_string(2 * i + 1));
        if (2 * i + 2 < dentro) guion.append(" + m").append(std::to_string(2 * i + 2));
      } else {
        guion.append(std::to_string(i));
      }
      guion.push_back('\n');
    }
    guion += "fin\n";
  }
  const std::int64_t retardos = forma == Forma::Retardos ? kRetardos : 0;
  for (std::int64_t i = 0; hay + retardos < n; ++i, ++hay) linea("n", i, "");
  for (std::int64_t i = 0; i < retardos; ++i, ++hay) {
    guion.append("r").append(std::to_string(i)).append(" = retardo(0) <- n");
    guion.append(std::to_string(i)).push_back('\n');
  }
  auto d = sorvek::store::guion::parsear(guion);
  if (!d) std::abort();
  return modelo::Modelo::nuevo(std::move(*d), std::nullopt);
}

ex::Valor num(std::int64_t n) { return ex::Valor::numero(ex::Magnitud::entero(n)); }

std::uint64_t id_de(const modelo::Modelo& m, const char* nombre) {
  const auto id = m.por_nombre(nombre);
  if (!id) std::abort();
  return *id;
}

// The evaluation step of Enter on "n5 = 8": the body written, then what
// the update evaluates after it (with `entera`, the whole pass it was
// before). The value goes back and forth so that every iteration changes it.
void evaluar_linea(benchmark::State& st, Forma forma, bool entera, bool nombrados = false) {
  modelo::Modelo m = documento(st.range(0), forma);
  const std::uint64_t n5 = id_de(m, "n5");
  // The heap the evaluator's index takes, built by the first edit.
  const std::size_t antes = ::mallinfo2().uordblks;
  m.reevaluar(ev::Cambios{{n5}});
  const std::size_t despues = ::mallinfo2().uordblks;
  st.counters["indice_MiB"] =
      static_cast<double>(despues > antes ? despues - antes : 0) / (1024.0 * 1024.0);
  std::int64_t v = 8;
  for (auto _ : st) {
    m.doc.nodos.at(n5).cuerpo = doc::Cuerpo{doc::cuerpo::Constante{num(v)}};
    if (entera) {
      m.reevaluar_todo();
    } else if (nombrados) {
      m.reevaluar(ev::Cambios{.nodos = {n5}, .cables = ev::Cambios::Cables{}});
    } else {
      m.reevaluar(ev::Cambios{{n5}});
    }
    v = v == 8 ? 5 : 8;
  }
  st.counters["cables"] = static_cast<double>(m.doc.aristas.size());
  st.counters["evaluados"] = static_cast<double>(m.evaluador.evaluados());
}
void BM_LineaEvaluar(benchmark::State& st) { evaluar_linea(st, Forma::Constantes, false); }
void BM_LineaEvaluarTodo(benchmark::State& st) { evaluar_linea(st, Forma::Constantes, true); }
// The same on a document where half the nodes read the other half: every
// cable is compared with the ones seen last, which is the part of the step
// that grows with the document.
void BM_LineaEvaluarConCables(benchmark::State& st) { evaluar_linea(st, Forma::Pares, false); }
// The same as a line of one node asks it, naming the cables it moved (none
// here): nothing is compared.
void BM_LineaEvaluarConCablesNombrados(benchmark::State& st) {
  evaluar_linea(st, Forma::Pares, false, true);
}
// The whole update of Enter: the line read, written, wired by name and
// kept for undo, then evaluated.
void BM_LineaActualizar(benchmark::State& st) {
  // With the report file there every line appends a report of the whole
  // document to it, which is neither the update's cost nor this process's
  // file to fill (the window tests read it).
  if (std::filesystem::exists(sorvek::app_mirvane::diag::kRuta)) {
    st.SkipWithError("the evaluation report file exists: a line would append to it");
    return;
  }
  modelo::Modelo m = documento(st.range(0), Forma::Constantes);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  bool ocho = true;
  for (auto _ : st) {
    m.entrada.editor.set_text(ocho ? "n5 = 8" : "n5 = 5");
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
    ocho = !ocho;
  }
  const ev::Resultado* r = m.estado.valor(id_de(m, "n5"));
  if (r == nullptr || !r->has_value() ||
      (ex::a_texto(r->value()) != "8" && ex::a_texto(r->value()) != "5"))
    st.SkipWithError("n5 does not hold the value written");
  st.counters["evaluados"] = static_cast<double>(m.evaluador.evaluados());
}

// Enter on "n5 = 8" and back after another message each time: a cable
// from one constant to another node's pin and back, a cut and its undo, a
// time step; or on a document with delays; or inside a subgraph, on a leaf
// of its tree. Each costs what it changed, whatever the document holds.
enum class Antes { Nada, Cable, Cortar, Avanzar };
void linea_tras(benchmark::State& st, Forma forma, Antes antes, std::string_view nombre = "n5") {
  if (std::filesystem::exists(sorvek::app_mirvane::diag::kRuta)) {
    st.SkipWithError("the evaluation report file exists: a line would append to it");
    return;
  }
  modelo::Modelo m = documento(st.range(0), forma);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  if (forma == Forma::Subgrafo) {
    m = Sorvek::update(std::move(m), modelo::msg::Entrar{id_de(m, "g")}, h);
    if (m.escalones.empty()) {
      st.SkipWithError("the subgraph did not open");
      return;
    }
  }
  std::string ocho(nombre), cinco(nombre);
  ocho.append(" = 8");
  cinco.append(" = 5");
  const std::uint64_t b0 = forma == Forma::Pares ? id_de(m, "b0") : 0;
  const std::uint64_t a0 = forma == Forma::Pares ? id_de(m, "a0") : 0;
  const std::uint64_t a1 = forma == Forma::Pares ? id_de(m, "a1") : 0;
  const std::uint64_t b3 = forma == Forma::Pares ? id_de(m, "b3") : 0;
  // The first line after opening builds what the next ones keep along.
  m.entrada.editor.set_text(cinco);
  m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
  bool par = true;
  for (auto _ : st) {
    switch (antes) {
      case Antes::Nada:
        break;
      case Antes::Cable:
        m = Sorvek::update(std::move(m),
                           modelo::msg::Conectar{static_cast<std::uint32_t>(par ? a1 : a0),
                                                 static_cast<std::uint32_t>(b0), 0},
                           h);
        break;
      case Antes::Cortar:
        m.seleccion = b3;
        m = Sorvek::update(std::move(m), modelo::msg::Borrar{}, h);
        m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
        break;
      case Antes::Avanzar:
        m = Sorvek::update(std::move(m), modelo::msg::Avanzar{}, h);
        break;
    }
    m.entrada.editor.set_text(par ? ocho : cinco);
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
    par = !par;
  }
  if (m.mensaje && !m.mensaje->starts_with("paso")) st.SkipWithError(m.mensaje->c_str());
  const ev::Resultado* r = m.estado.valor(id_de(m, std::string(nombre).c_str()));
  if (r == nullptr || !r->has_value() ||
      (ex::a_texto(r->value()) != "8" && ex::a_texto(r->value()) != "5"))
    st.SkipWithError("the line did not hold the value written");
}
void BM_LineaTrasCable(benchmark::State& st) { linea_tras(st, Forma::Pares, Antes::Cable); }
void BM_LineaTrasCortar(benchmark::State& st) { linea_tras(st, Forma::Pares, Antes::Cortar); }
void BM_LineaConRetardos(benchmark::State& st) { linea_tras(st, Forma::Retardos, Antes::Nada); }
void BM_LineaTrasAvanzar(benchmark::State& st) { linea_tras(st, Forma::Retardos, Antes::Avanzar); }
void BM_LineaEnSubgrafo(benchmark::State& st) {
  // The last leaf of the tree: its cone is the path up to the head.
  std::string hoja = "m";
  hoja.append(std::to_string(st.range(0) / 2 - 1));
  linea_tras(st, Forma::Subgrafo, Antes::Nada, hoja);
}

// A line refused for the loop it would close ("a2 = b2 * 2"), right after
// opening or after a cable or a cut: it costs the line.
void rechazada_tras(benchmark::State& st, Antes antes) {
  if (std::filesystem::exists(sorvek::app_mirvane::diag::kRuta)) {
    st.SkipWithError("the evaluation report file exists: a line would append to it");
    return;
  }
  modelo::Modelo m = documento(st.range(0), Forma::Pares);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  const auto b0 = static_cast<std::uint32_t>(id_de(m, "b0"));
  const auto a0 = static_cast<std::uint32_t>(id_de(m, "a0"));
  const auto a1 = static_cast<std::uint32_t>(id_de(m, "a1"));
  const std::uint64_t b3 = id_de(m, "b3");
  bool par = true;
  bool rechazadas = true;
  for (auto _ : st) {
    if (antes == Antes::Cable) {
      m = Sorvek::update(std::move(m), modelo::msg::Conectar{par ? a1 : a0, b0, 0}, h);
    } else if (antes == Antes::Cortar) {
      m.seleccion = b3;
      m = Sorvek::update(std::move(m), modelo::msg::Borrar{}, h);
    }
    m.entrada.editor.set_text("a2 = b2 * 2");
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
    rechazadas = rechazadas && m.mensaje && m.mensaje->ends_with("la línea no se aplicó");
    if (antes == Antes::Cortar) m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
    par = !par;
  }
  if (!rechazadas) st.SkipWithError("the line was not refused");
}
void BM_RechazadaTrasAbrir(benchmark::State& st) { rechazada_tras(st, Antes::Nada); }
void BM_RechazadaTrasCable(benchmark::State& st) { rechazada_tras(st, Antes::Cable); }
void BM_RechazadaTrasCortar(benchmark::State& st) { rechazada_tras(st, Antes::Cortar); }

// The whole update of Enter on a line that adds a node ("z = n5 + 1", fed by
// a node of the document), then the model's undo of it, which takes the
// step back in place (the update around an undo still keeps a copy of the
// document against memory running out). The document holds one node less
// than the size, so that the line fits within the definitions a file may
// hold however large it is.
void BM_LineaNuevaYDeshacer(benchmark::State& st) {
  if (std::filesystem::exists(sorvek::app_mirvane::diag::kRuta)) {
    st.SkipWithError("the evaluation report file exists: a line would append to it");
    return;
  }
  modelo::Modelo m = documento(st.range(0) - 1, Forma::Constantes);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  const std::size_t nodos = m.doc.nodos.size();
  bool tomada = true;
  for (auto _ : st) {
    m.entrada.editor.set_text("z = n5 + 1");
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
    tomada = tomada && m.doc.nodos.size() == nodos + 1;
    m.aplicar(modelo::msg::Deshacer{});
  }
  if (!tomada) st.SkipWithError("the line was refused");
  if (m.doc.nodos.size() != nodos) st.SkipWithError("the line was not taken back");
}

// Enter on a line that adds a node to a document of as many definitions as
// a file may hold: refused, with the limit's text, at the cost of the line.
// With `seguida`, after a line taken, whose record of names and count the
// refused lines then keep along; without, right after opening, when each
// refused line takes the whole path.
void linea_rechazada(benchmark::State& st, bool seguida) {
  if (std::filesystem::exists(sorvek::app_mirvane::diag::kRuta)) {
    st.SkipWithError("the evaluation report file exists: a line would append to it");
    return;
  }
  modelo::Modelo m = documento(st.range(0), Forma::Constantes);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  if (seguida) {
    m.entrada.editor.set_text("n5 = 7");
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
  }
  for (auto _ : st) {
    m.entrada.editor.set_text("z = n5 + 1");
    m = Sorvek::update(std::move(m), modelo::msg::Enviar{}, h);
  }
  if (m.doc.nodos.size() != static_cast<std::size_t>(st.range(0)) || !m.mensaje ||
      !m.mensaje->ends_with("la línea no se aplicó"))
    st.SkipWithError("the line was not refused");
}
void BM_LineaRechazada(benchmark::State& st) { linea_rechazada(st, false); }
void BM_LineaRechazadaSeguida(benchmark::State& st) { linea_rechazada(st, true); }

// The evaluation step of a knob drag: the knob set, clamped and snapped,
// and its cone evaluated.
void BM_PerillaEvaluar(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const std::uint64_t k = id_de(m, "k");
  double x = 0;
  for (auto _ : st) {
    m.mover_perilla(k, x);
    x = x > 9 ? 0 : x + 0.3;
  }
  st.counters["evaluados"] = static_cast<double>(m.evaluador.evaluados());
}
// The same schedule as `Estado::recalcular` evaluates it, as it was.
void BM_PerillaRecalcular(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const std::uint64_t k = id_de(m, "k");
  std::int64_t v = 1;
  for (auto _ : st) {
    if (auto* perilla = m.doc.nodos.at(k).cuerpo.como<doc::cuerpo::Deslizador>())
      perilla->valor = num(v);
    benchmark::DoNotOptimize(m.estado.recalcular(m.doc, {k}));
    v = v == 9 ? 1 : v + 1;
  }
}
// The whole update of a drag event.
void BM_PerillaActualizar(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto k = static_cast<std::uint32_t>(id_de(m, "k"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  // Up and down the track from 5 to 9 and back, so that the knob never
  // rests at an end.
  float paso = 0.5f;
  int i = 0;
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::ArrastrarPerilla{k, paso}, h);
    if (++i % 8 == 0) paso = -paso;
  }
  st.counters["evaluados"] = static_cast<double>(m.evaluador.evaluados());
}

// One whole drag of the knob per iteration, pressed, moved and let go in
// one event: each drag is a step of its own, so this is the update that
// keeps it, and the cone evaluated.
void BM_PerillaArrastre(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto k = static_cast<std::uint32_t>(id_de(m, "k"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  float paso = 0.5f;
  int i = 0;
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::ArrastrarPerilla{k, paso, true}, h);
    if (++i % 8 == 0) paso = -paso;
  }
  if (m.historia.pasos_atras() == 0) st.SkipWithError("no drag was kept");
  st.counters["evaluados"] = static_cast<double>(m.evaluador.evaluados());
}
// The same drag and its undo.
void BM_PerillaArrastreYDeshacer(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto k = static_cast<std::uint32_t>(id_de(m, "k"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::ArrastrarPerilla{k, 0.5f, true}, h);
    m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
  }
  if (m.historia.pasos_adelante() == 0) st.SkipWithError("no drag was taken back");
}
// A cable message: one node of the cone fed from another source and back,
// each a step of its own.
void BM_CableActualizar(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto k = static_cast<std::uint32_t>(id_de(m, "k"));
  const auto c2 = static_cast<std::uint32_t>(id_de(m, "c2"));
  const auto c1 = static_cast<std::uint32_t>(id_de(m, "c1"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  bool desde_k = false;
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::Conectar{desde_k ? k : c2, c1, 0}, h);
    desde_k = !desde_k;
  }
  if (m.mensaje) st.SkipWithError("the cable was refused");
}
// The same cable and its undo.
void BM_CableYDeshacer(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto c2 = static_cast<std::uint32_t>(id_de(m, "c2"));
  const auto c1 = static_cast<std::uint32_t>(id_de(m, "c1"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::Conectar{c2, c1, 0}, h);
    m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
  }
  if (m.historia.pasos_adelante() == 0) st.SkipWithError("no cable was taken back");
}
// A cut of one node of the cone, and its undo.
void BM_CortarYDeshacer(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const std::uint64_t c1 = id_de(m, "c1");
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  for (auto _ : st) {
    m.seleccion = c1;
    m = Sorvek::update(std::move(m), modelo::msg::Borrar{}, h);
    m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
  }
  if (!m.doc.nodos.contains(c1)) st.SkipWithError("the cut was not taken back");
}
// The knob made a constant again, and its undo.
void BM_PerillaVolverYDeshacer(benchmark::State& st) {
  modelo::Modelo m = documento(st.range(0), Forma::Perilla);
  const auto k = static_cast<std::uint32_t>(id_de(m, "k"));
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  for (auto _ : st) {
    m = Sorvek::update(std::move(m), modelo::msg::Perilla{k}, h);
    m = Sorvek::update(std::move(m), modelo::msg::Deshacer{}, h);
  }
  if (m.historia.pasos_adelante() == 0) st.SkipWithError("the knob was not taken back");
}

#define TAMANOS ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LineaEvaluar) TAMANOS;
BENCHMARK(BM_LineaEvaluarConCables) TAMANOS;
BENCHMARK(BM_LineaEvaluarConCablesNombrados) TAMANOS;
BENCHMARK(BM_LineaEvaluarTodo) TAMANOS;
BENCHMARK(BM_LineaActualizar) TAMANOS;
BENCHMARK(BM_LineaNuevaYDeshacer) TAMANOS;
BENCHMARK(BM_LineaRechazada)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineaRechazadaSeguida)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineaTrasCable) TAMANOS;
BENCHMARK(BM_LineaTrasCortar) TAMANOS;
BENCHMARK(BM_LineaConRetardos) TAMANOS;
BENCHMARK(BM_LineaTrasAvanzar) TAMANOS;
BENCHMARK(BM_LineaEnSubgrafo) TAMANOS;
BENCHMARK(BM_RechazadaTrasAbrir) TAMANOS;
BENCHMARK(BM_RechazadaTrasCable) TAMANOS;
BENCHMARK(BM_RechazadaTrasCortar) TAMANOS;
BENCHMARK(BM_PerillaEvaluar) TAMANOS;
BENCHMARK(BM_PerillaRecalcular) TAMANOS;
BENCHMARK(BM_PerillaActualizar) TAMANOS;
BENCHMARK(BM_PerillaArrastre) TAMANOS;
BENCHMARK(BM_PerillaArrastreYDeshacer) TAMANOS;
BENCHMARK(BM_CableActualizar) TAMANOS;
BENCHMARK(BM_CableYDeshacer) TAMANOS;
BENCHMARK(BM_CortarYDeshacer) TAMANOS;
BENCHMARK(BM_PerillaVolverYDeshacer) TAMANOS;
#undef TAMANOS

}  // namespace
