// Opening a large document as the program starts: the file read, the script
// read or refused, the user's catalogue, the model (evaluation and the text a
// save would write, to tell unsaved changes) and the first canvas built at
// the window's size. Reports the time and the most memory an opening held
// beyond what was held before it, in MB and per byte of the file, and whether
// the opening kept within its aim: 2 s, and 10 bytes per byte of the file
// plus 150 MB.
//
// The documents are the worst cases of their kind up to the size a file may
// have (64 MiB): the most lines, nodes, cables, units or nesting that size
// holds. `--escribir=<carpeta>` writes them there as files and exits, for
// measuring the program itself on them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/text/typesetter.hpp"
#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/tema.hpp"
#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/bench/memoria_contada.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace app = sorvek::app_mirvane;
namespace fs = std::filesystem;

constexpr std::size_t kTope = platform::file::kLimit;

// Lines appended by `linea(i)` while the next one still fits in `tope`
// bytes after `t`, `lineas` of them at most.
std::string llenar(std::string t, const std::function<std::string(std::size_t)>& linea,
                   std::size_t tope = kTope, std::size_t lineas = SIZE_MAX) {
  for (std::size_t i = 0; i < lineas; ++i) {
    std::string l = linea(i);
    if (t.size() + l.size() > tope) return t;
    t += l;
  }
  return t;
}

// A short name for `i`: "n" and its digits in base 36.
std::string nombre(std::size_t i) {
  std::string s;
  do {
    s += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
    i /= 36;
  } while (i != 0);
  return "n" + s;
}

// 64 blocks nested, each holding `nodos` lines of a chain, indented as the
// writer indents them or not, and the innermost ending in its head; the
// text stops growing at the bound.
std::string anidado(std::size_t nodos, bool sangrar) {
  constexpr std::size_t kNiveles = 64;
  const auto sangria = [&](std::size_t i) {
    return sangrar ? std::string(2 * i, ' ') : std::string();
  };
  std::string cierre;
  for (std::size_t i = kNiveles; i-- > 0;) cierre += sangria(i) + "fin\n";
  const std::size_t sobra = kTope - cierre.size() - sangria(kNiveles).size() - 8;
  std::string t;
  for (std::size_t i = 0; i < kNiveles; ++i) {
    t += sangria(i) + "s = subgrafo\n";
    // Each level reads the value of the block inside it and ends in a head
    // of its own.
    const std::size_t tope = t.size() + (sobra - t.size()) / (kNiveles - i);
    t = llenar(
        std::move(t),
        [&](std::size_t k) {
          return sangria(i + 1) +
                 (k == 0 ? "n0 = s + 1\n" : nombre(k) + " = " + nombre(k - 1) + " + 1\n");
        },
        tope, nodos);
  }
  t += sangria(kNiveles) + "s = 1\n";
  return t + cierre;
}

constexpr std::size_t kDefs = sorvek::store::guion::kDefinicionesMaximas;

// A sum of `n` ones: 2n - 1 bytes (near the longest expression for 32,500).
std::string unos(std::size_t n) {
  std::string t(2 * n - 1, '+');
  for (std::size_t i = 0; i < t.size(); i += 2) t[i] = '1';
  return t;
}

// The first 6,000 nodes and, in each further one, a sum of all of them.
std::string abanico() {
  std::string t, suma;
  for (std::size_t i = 0; i < 6000; ++i) {
    t += nombre(i);
    t += "=1\n";
    if (i > 0) suma += '+';
    suma += nombre(i);
  }
  return llenar(std::move(t), [&](std::size_t i) {
    std::string l = "s";
    l += nombre(i);
    l += '=';
    l += suma;
    l += '\n';
    return l;
  });
}

// The lines of a flat script before the one that passes a limit of what
// opens: the largest document of its kind that opens.
std::string al_limite(std::string t) {
  namespace g = sorvek::store::guion;
  const auto r = g::parsear(t);
  if (r || !(std::holds_alternative<g::falla::DemasiadasDefiniciones>(r.error().falla) ||
             std::holds_alternative<g::falla::DemasiadasExpresiones>(r.error().falla)))
    return t;
  std::size_t fin = 0;
  for (std::uint64_t k = 1; k < r.error().linea; ++k) fin = t.find('\n', fin) + 1;
  t.resize(fin);
  return t;
}

// Unit lines in the innermost of 64 blocks, where every level holds them.
std::string unidades_anidadas(std::size_t lineas) {
  std::string t;
  for (int i = 0; i < 64; ++i) t += i == 0 ? "s=subgrafo\n" : "n0=s+1\ns=subgrafo\n";
  t += "s=1\nn0=s+1\n";
  std::string cierre;
  for (int i = 0; i < 64; ++i) cierre += "fin\n";
  return llenar(
             std::move(t), [](std::size_t i) { return "unidad u_" + nombre(i) + "=2 kg\n"; },
             kTope - cierre.size(), lineas) +
         cierre;
}

struct Documento {
  const char* nombre;
  std::function<std::string()> texto;
  bool abre;  // whether it opens, or is refused
};

// Each kind of document twice where it has a limit: as large as a file may
// be, and as large as it may be and open.
const std::vector<Documento>& documentos() {
  const auto cortas = [](std::size_t i) { return nombre(i) + "=1\n"; };
  const auto cadena = [](std::size_t i) {
    return i == 0 ? std::string("n0=1\n") : nombre(i) + "=" + nombre(i - 1) + "+1\n";
  };
  const auto larga = [](std::size_t i) { return nombre(i) + "=" + unos(32'500) + "\n"; };
  const auto unidad = [](std::size_t i) {
    return i % 8 == 0 ? "unidad u_" + nombre(i) + "=2 kg\n"
                      : "unidad u_" + nombre(i) + "=2 u_" + nombre(i / 2) + "\n";
  };
  const auto subgrafo = [](std::size_t i) {
    return i == 0 ? std::string("x=1\n") : nombre(i) + "=subgrafo\ny=x\nfin\n";
  };
  const auto perilla = [](std::size_t i) { return nombre(i) + "=deslizador 0..1\n"; };
  const auto retardo = [](std::size_t i) { return nombre(i) + "=retardo(0)<-" + nombre(i) + "\n"; };
  static const std::vector<Documento> ds{
      {"linea-50MB", [] { return "y = " + unos(25'000'001) + "\n"; }, false},
      {"anidado-5000",
       [] {  // 5,000 blocks deep as the writer indents them: 25 MB
         std::string t;
         for (std::size_t i = 0; i < 5000; ++i) t += std::string(2 * i, ' ') + "s = subgrafo\n";
         t += "y = 1\n";
         for (std::size_t i = 0; i < 5000; ++i) t += "fin\n";
         return t;
       },
       false},
      {"nombre-50MB", [] { return std::string(50'000'000, 'a') + " = 1\n"; }, true},
      // 64 blocks deep with a chain of 1,000 nodes in each, indented: 5 MB.
      {"niveles-64x1000", [] { return anidado(1000, true); }, true},
      {"niveles-64", [] { return anidado(SIZE_MAX, false); }, false},
      {"niveles-64-al-limite", [] { return anidado(kDefs / 64 - 2, false); }, true},
      // The most one-line nodes: the shortest names, and a number each.
      {"lineas-cortas", [=] { return llenar("", cortas); }, false},
      {"lineas-cortas-al-limite", [=] { return al_limite(llenar("", cortas)); }, true},
      // Each node reads the one before: the longest chain of cables.
      {"cadena", [=] { return llenar("", cadena); }, false},
      {"cadena-al-limite", [=] { return al_limite(llenar("", cadena)); }, true},
      // Lines near the longest expression, each a sum of ones.
      {"lineas-largas", [=] { return llenar("", larga); }, false},
      {"lineas-largas-al-limite", [=] { return al_limite(llenar("", larga)); }, true},
      // The same lines in a file of 3.9 MB, which once passed the limit.
      {"lineas-largas-3.9MB", [=] { return llenar("", larga, 3'900'000); }, true},
      // Nodes each reading the same 6,000 others: the most cables into one.
      {"abanico", [] { return abanico(); }, false},
      {"abanico-al-limite", [] { return al_limite(abanico()); }, true},
      // Unit lines, most defined by an earlier one.
      {"unidades", [=] { return llenar("", unidad); }, false},
      {"unidades-al-limite", [=] { return al_limite(llenar("", unidad)); }, true},
      {"unidades-anidadas", [] { return unidades_anidadas(SIZE_MAX); }, false},
      {"unidades-anidadas-al-limite", [] { return unidades_anidadas((kDefs - 200) / 65); }, true},
      // Small blocks side by side, each a nested document (two definitions).
      {"subgrafos", [=] { return llenar("", subgrafo); }, false},
      {"subgrafos-al-limite", [=] { return llenar("", subgrafo, kTope, kDefs / 2); }, true},
      {"deslizadores", [=] { return llenar("", perilla); }, false},
      {"deslizadores-al-limite", [=] { return al_limite(llenar("", perilla)); }, true},
      {"retardos", [=] { return llenar("", retardo); }, false},
      {"retardos-al-limite", [=] { return al_limite(llenar("", retardo)); }, true},
      // Lines that hold nothing.
      {"comentarios", [] { return llenar("", [](std::size_t) { return std::string("#\n"); }); },
       true},
      // Lines near the longest expression as above, each another text (its
      // last term its number): no reading of one serves another.
      {"lineas-largas-distintas-al-limite",
       [] {
         return al_limite(llenar("", [](std::size_t i) {
           return nombre(i) + "=" + unos(32'495) + "+" + std::to_string(i) + "\n";
         }));
       },
       true},
      // One-line nodes each holding another number: no reading serves
      // another, and each keeps its own tree.
      {"numeros-distintos-al-limite",
       [] {
         return al_limite(
             llenar("", [](std::size_t i) { return nombre(i) + "=" + std::to_string(i) + "\n"; }));
       },
       true},
  };
  return ds;
}

void BM_AbrirDocumentoGrande(benchmark::State& s) {
  const Documento& doc = documentos()[static_cast<std::size_t>(s.range(0))];
  s.SetLabel(doc.nombre);
  std::string dir = (fs::temp_directory_path() / "sorvek-abrir-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    s.SkipWithError("mkdtemp");
    return;
  }
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // no user catalogue
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  const fs::path ruta = fs::path(dir) / "grande.sorvek";
  std::size_t bytes = 0;
  {
    const std::string t = doc.texto();
    bytes = t.size();
    std::ofstream(ruta, std::ios::binary) << t;
  }
  mirvane::text::TypesetterParley ts;
  const app::tema::Tema tema;
  std::size_t pico = 0, nodos = 0;
  double segundos = 0;
  bool abre = false;
  for (auto _ : s) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t antes = g_vivos.load();
    g_pico.store(antes);
    app::modelo::Modelo m = app::app::arrancar({"sorvek-app", ruta.string()}, nullptr);
    // The canvas at the window's size, as the first frame builds it.
    std::vector<mirvane::view::Constraints> medidas;
    {
      mirvane::layout::LayoutTree t;
      auto mm = mirvane::mount::mount(t, app::vista::raiz_a_medida(m, tema));
      auto c = t.compute_with_measure_reciclando(
          mm.root, 1200, 800, mirvane::mount::measure::leaf_measure(ts, mm, false));
      if (!c) std::abort();
      medidas = mirvane::mount::layout_builder::collect_builder_constraints(mm.nodes, *c);
    }
    std::size_t k = 0;
    mirvane::layout::LayoutTree arbol;
    auto mm = mirvane::mount::mount(arbol, mirvane::mount::layout_builder::expand_rec(
                                               app::vista::raiz_a_medida(m, tema), medidas, k));
    auto c = arbol.compute_with_measure_reciclando(
        mm.root, 1200, 800, mirvane::mount::measure::leaf_measure(ts, mm, false));
    if (!c) std::abort();
    segundos = std::max(
        segundos, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    nodos = m.doc.nodos.size();
    abre = !m.archivo_ilegible;
    pico = std::max(pico, g_pico.load() - antes);
  }
  fs::remove_all(dir);
  const double tope_MB = 10.0 * static_cast<double>(bytes) / 1e6 + 150;
  s.counters["MB_archivo"] = static_cast<double>(bytes) / 1e6;
  s.counters["pico_MB"] = static_cast<double>(pico) / 1e6;
  s.counters["pico_por_byte"] = static_cast<double>(pico) / static_cast<double>(bytes);
  s.counters["nodos"] = static_cast<double>(nodos);
  s.counters["abre"] = abre ? 1 : 0;
  s.counters["en_2s"] = segundos <= 2.0 ? 1 : 0;
  s.counters["en_memoria"] = static_cast<double>(pico) / 1e6 <= tope_MB ? 1 : 0;
  if (abre != doc.abre) s.SkipWithError(abre ? "opened, but should be refused" : "refused");
}
BENCHMARK(BM_AbrirDocumentoGrande)
    ->ArgName("documento")
    ->DenseRange(0, static_cast<int>(documentos().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The documents written as files into `carpeta`.
int escribir(const fs::path& carpeta) {
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  for (const Documento& d : documentos()) {
    std::ofstream f(carpeta / (std::string(d.nombre) + ".sorvek"), std::ios::binary);
    f << d.texto();
    if (!f) {
      std::fprintf(stderr, "no se pudo escribir %s en %s\n", d.nombre, carpeta.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kEscribir = "--escribir=";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with(kEscribir))
      return escribir(std::string_view(argv[i]).substr(kEscribir.size()));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
