// The recording clock: its file, its reads, local-time parsing, and the recordings
// and stakes built on it.
#include "vimo/config/reloj.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "vimo/config/cache_corta_p.hpp"
#include "vimo/config/reloj_p.hpp"
#include "vimo/config/tests/temporal.hpp"

namespace vimo::config::reloj {
namespace {
namespace fs = std::filesystem;
using prueba::DirTemporal;

// The path is spelled out here, not taken from ruta_del_reloj, so that function can be checked
// against it.
fs::path archivo_en(const fs::path& home) { return home / ".local/state/vimo" / kArchivoReloj; }

TEST(VimoReloj, WritesEveryKeyInDeclaredOrder) {
  // Defaults are written too, and absent optionals as null, unlike the sparse settings files.
  EXPECT_EQ(escribir_reloj(RelojDeGrabacion{}),
            "{\n  \"grabando\": false,\n  \"real_inicio\": 0.0,\n  \"hora_inicio\": 0.0,\n"
            "  \"gradiente_inicio\": 0.0,\n  \"velocidad\": 0.0,\n  \"arco\": 0,\n"
            "  \"hora_pedida\": \"\",\n  \"hora_fin\": 0.0,\n  \"gradiente_fin\": 0.0,\n"
            "  \"estacas\": [],\n  \"desde\": null,\n  \"toma_desde\": null\n}");
  RelojDeGrabacion r;
  r.grabando = true;
  r.velocidad = 1.5;
  r.desde = 3;
  // Members in order: n, hora, gradiente, desde, creada, archivo. The fraction .25 is exact in
  // binary, so the number prints without rounding noise.
  r.estacas.push_back({0, 1700000000.25, 12.5, std::nullopt, 0.0, ""});
  r.estacas.push_back({1, 2.0, 3.0, 0u, 4.0, "toma-1.mkv"});
  const std::string t = escribir_reloj(r);
  EXPECT_NE(t.find("  \"estacas\": [\n    {\n      \"n\": 0,\n      \"hora\": 1700000000.25,\n"
                   "      \"gradiente\": 12.5,\n      \"desde\": null,\n      \"creada\": 0.0,\n"
                   "      \"archivo\": \"\"\n    },\n    {\n      \"n\": 1,"),
            std::string::npos)
      << t;
  EXPECT_EQ(t.back(), '}');
  EXPECT_EQ(leer_reloj(t), r);
}

// One bad part rejects the whole text; nothing is salvaged. A stake needs n, hora and gradiente,
// in the record's first three positions when it is an array. The record itself has twelve fields,
// so twelve elements or fewer pass and thirteen fail. Repeated known keys, numbers outside 32 bits
// and trailing text are refused.
TEST(VimoReloj, ReadingRules) {
  struct Caso {
    const char* texto;
    bool valido;
  };
  const Caso casos[] = {
      {R"({"otra": [1, {}], "grabando": true, "arco": 7})", true},  // extra key, any order
      {R"({"estacas": [{"gradiente": 1, "hora": 2, "n": 0}], "desde": null})", true},
      {R"({"estacas": [[0, 1.5, 2]]})", true},                  // stake as an array
      {R"([true, 1, 2, 3, 4, 5, "x", 6, 7, [], 1, 2])", true},  // the whole record as one
      {R"([true])", true},
      {R"({"estacas": [{"n": 0, "hora": 2}], "grabando": true})", false},  // no gradiente
      {R"({"estacas": [[0, 1.5]]})", false},
      {R"({"grabando": true, "grabando": false})", false},
      {R"({"estacas": [{"n": 0, "n": 1, "hora": 2, "gradiente": 3}]})", false},
      {R"({"arco": 4294967296})", false},
      {R"({"arco": -1})", false},
      {R"({"arco": 1.0})", false},
      {R"({"velocidad": "2"})", false},
      {R"([true, 1, 2, 3, 4, 5, "x", 6, 7, [], 1, 2, 3])", false},
      {R"({} x)", false},
      {"", false},
      {"\xff", false},
  };
  for (const Caso& c : casos) EXPECT_EQ(leer_reloj(c.texto).has_value(), c.valido) << c.texto;
  EXPECT_EQ(leer_reloj(R"({"arco": 7, "hora_pedida": "ayer"})")->arco, 7u);
  EXPECT_EQ(leer_reloj(R"({"estacas": [[4, 1.5, 2]]})")->estacas.at(0).n, 4u);
}

TEST(VimoReloj, UncachedReadFallsBackSilently) {
  DirTemporal home;
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()), RelojDeGrabacion{});
  prueba::escribir(archivo_en(home.ruta()),
                   R"({"grabando": true, "estacas": [{"n": 0, "hora": 1}]})");
  // The stake lacks its gradiente, so the whole record reads as the default, and even the readable
  // "grabando": true is lost.
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()), RelojDeGrabacion{});
  prueba::escribir(archivo_en(home.ruta()), R"({"toma_desde": 2, "grabando": true})");
  EXPECT_TRUE(reloj_de_grabacion_en(home.ruta()).grabando);
  EXPECT_EQ(ruta_del_reloj(home.ruta()), archivo_en(home.ruta()));
}

TEST(VimoReloj, CacheReadsOncePerHalfSecond) {
  using namespace std::chrono_literals;
  auto t = std::chrono::steady_clock::time_point{} + 100s;
  int lecturas = 0;
  // The cache takes its time from a function, so the test moves t by hand and never sleeps.
  detail::CacheCorta<RelojDeGrabacion> cache(500ms, [&] { return t; });
  auto leer = [&] {
    return cache.leer_dentro([&] {
      ++lecturas;
      RelojDeGrabacion r;
      // The read's number travels in arco, so each check shows which read produced the value.
      r.arco = static_cast<std::uint32_t>(lecturas);
      return r;
    });
  };
  EXPECT_EQ(leer().arco, 1u);
  t += 100ms;
  EXPECT_EQ(leer().arco, 1u);
  t += 399ms;  // 499 ms after the read
  EXPECT_EQ(leer().arco, 1u);
  // Hits do not renew the entry. If the one at 499 ms had, its age here would be only 101 ms and
  // the old value would still be served.
  t += 101ms;  // 600 ms after
  EXPECT_EQ(leer().arco, 2u);
  t -= 1s;  // an instant before the cached one counts as no time elapsed
  EXPECT_EQ(leer().arco, 2u);
  // Six lookups cost two reads.
  EXPECT_EQ(lecturas, 2);
}

TEST(VimoReloj, GradientTimeOutsideAndDuringARecording) {
  VimoConfig cfg;
  cfg.accent_gradient_speed = 5000;  // capped at 1000
  // The setting counts hundredths: 5000 is capped at 1000, which gives 10.0 per second, so 3
  // seconds below make 30.
  EXPECT_DOUBLE_EQ(velocidad_del_escritorio(cfg), 10.0);
  EXPECT_DOUBLE_EQ(gradiente_en(RelojDeGrabacion{}, cfg, 3.0), 30.0);
  RelojDeGrabacion r;
  r.grabando = true;
  r.real_inicio = 100.0;
  r.velocidad = 2.0;
  r.gradiente_inicio = 7.0;
  // During a recording the desktop speed plays no part: 7 + (110 - 100) * 2 = 27.
  EXPECT_DOUBLE_EQ(gradiente_en(r, cfg, 110.0), 27.0);
  // The real clock counts seconds since the Unix epoch.
  EXPECT_GT(reloj_real(), 1.7e9);
}

// The text may be a date, or a date with hours and minutes and optional seconds, with spaces
// around it. Anything else gives no value: a "T" separator, trailing words, or a day that does not
// exist, which is refused rather than rolled over into March.
TEST(VimoReloj, FakeTimeAsLocalTime) {
  struct Caso {
    const char* tz;
    const char* texto;
    std::optional<double> esperado;
  };
  // Traced for Madrid: 02:30 on 27 October happens twice, at 00:30 and at 01:30 UTC. The earlier
  // one is chosen, 1729989000; the later would be 3600 more.
  const Caso casos[] = {
      {"Europe/Madrid", "2024-03-05", 1709593200.0},
      {"Europe/Madrid", " 2024-03-05 07:30\t", 1709620200.0},
      {"Europe/Madrid", "2024-03-05 07:30:15", 1709620215.0},
      {"Europe/Madrid", "2024-01-01 10:00", 1704099600.0},
      {"Europe/Madrid", "2024-03-31 02:30", std::nullopt},  // clocks forward: skipped
      {"Europe/Madrid", "2024-10-27 02:30", 1729989000.0},  // clocks back: the earlier
      {"Europe/Madrid", "2024-10-27 03:00", 1729994400.0},  // just after the overlap
      {"America/New_York", "2024-03-10 02:30", std::nullopt},
      {"America/New_York", "2024-03-10 03:00", 1710054000.0},
      {"America/New_York", "2024-11-03 01:30", 1730611800.0},
      {"UTC", "1970-01-01", 0.0},
      {"UTC", "2024-02-30", std::nullopt},
      {"UTC", "2024-03-05 07:30 extra", std::nullopt},
      {"UTC", " \t\u00a0", std::nullopt},
      {"UTC", "", std::nullopt},
      {"UTC", "mañana", std::nullopt},
      {"UTC", "2024-03-05T07:30", std::nullopt},
  };
  for (const Caso& c : casos) {
    // Set up inside the loop so that each text is read in the zone of its own row.
    prueba::ZonaHoraria zona(c.tz);
    EXPECT_EQ(leer_hora_falsa(c.texto), c.esperado) << c.tz << " " << c.texto;
  }
}

// --- Transitions ------------------------------------------------------------------------

TEST(VimoRelojTomas, FirstStartDrivesAStartStake) {
  VimoConfig cfg;
  cfg.recording_gradient_speed = 250;
  cfg.recording_gradient_span = 90;
  // With no earlier stakes, starting also plants stake 0 at the starting point, so there is a
  // place to return to.
  const RelojDeGrabacion r = arranque(RelojDeGrabacion{}, cfg, 1000.0);
  EXPECT_TRUE(r.grabando);
  EXPECT_EQ(r.real_inicio, 1000.0);
  EXPECT_EQ(r.hora_inicio, 1000.0);
  EXPECT_EQ(r.gradiente_inicio, 1000.0);  // desktop speed 1
  EXPECT_EQ(r.velocidad, 2.5);
  EXPECT_EQ(r.arco, 90u);
  ASSERT_EQ(r.estacas.size(), 1u);
  EXPECT_EQ(r.estacas[0], (Estaca{0, 1000.0, 1000.0, std::nullopt, 1000.0, ""}));
  EXPECT_EQ(r.toma_desde, 0u);

  const RelojDeGrabacion fin = cierre(r, 1010.0);
  EXPECT_FALSE(fin.grabando);
  EXPECT_EQ(fin.hora_fin, 1010.0);
  // 1000 + 10 s * 2.5 = 1025.
  EXPECT_EQ(fin.gradiente_fin, 1025.0);
  const RelojDeGrabacion otra = arranque(fin, cfg, 2000.0);
  // Going on from a finished recording plants no further stake.
  EXPECT_EQ(otra.estacas.size(), 1u);
  EXPECT_EQ(otra.gradiente_inicio, 1025.0);  // the gradient continues where it stopped
  EXPECT_EQ(cierre(fin, 5000.0), fin);       // ending while idle changes nothing
}

TEST(VimoRelojTomas, FakeTimeContinuesOrRestarts) {
  // Must stay alive through the whole test, since each start that reads the fake time depends on
  // the local zone.
  prueba::ZonaHoraria zona("Europe/Madrid");
  VimoConfig cfg;
  cfg.recording_fake_time = "2024-01-01 10:00";
  const RelojDeGrabacion r1 = arranque(RelojDeGrabacion{}, cfg, 5000.0);
  // 10:00 in Madrid in winter is 09:00 UTC.
  EXPECT_EQ(r1.hora_inicio, 1704099600.0);
  EXPECT_EQ(r1.hora_pedida, "2024-01-01 10:00");
  const RelojDeGrabacion f1 = cierre(r1, 5060.0);
  // The fake clock runs at real pace: 60 real seconds add 60 to the start.
  EXPECT_EQ(f1.hora_fin, 1704099660.0);

  const RelojDeGrabacion igual = arranque(f1, cfg, 9000.0);
  // The requested text is the same as last time, so the clock goes on from hora_fin; the real time
  // spent between the recordings does not count.
  EXPECT_EQ(igual.hora_inicio, 1704099660.0);
  EXPECT_EQ(igual.estacas.size(), 1u);

  cfg.recording_fake_time = " 2024-01-02 ";
  // A different request restarts the clock at midnight of the new date and plants a second start
  // stake, because the time line is no longer the earlier one.
  const RelojDeGrabacion otra = arranque(f1, cfg, 9000.0);
  EXPECT_EQ(otra.hora_inicio, 1704150000.0);
  ASSERT_EQ(otra.estacas.size(), 2u);
  EXPECT_EQ(otra.estacas[1].n, 1u);
  EXPECT_EQ(otra.toma_desde, 1u);
}

TEST(VimoRelojTomas, StakesAndResuming) {
  VimoConfig cfg;
  RelojDeGrabacion r = arranque(RelojDeGrabacion{}, cfg, 100.0);
  // Planting a stake also ends the recording. The new stake points back to the one the take set
  // out from, and becomes the next starting point.
  r = clavar(r, 110.0, "toma-a.mkv");
  EXPECT_FALSE(r.grabando);
  ASSERT_EQ(r.estacas.size(), 2u);
  EXPECT_EQ(r.estacas[1], (Estaca{1, 110.0, 110.0, 0u, 110.0, "toma-a.mkv"}));
  EXPECT_EQ(r.toma_desde, 1u);
  // With nothing chosen, the starting point is toma_desde.
  EXPECT_EQ(r.partida(), 1u);
  EXPECT_EQ(r.proxima(), 2u);

  // Choosing stake 0 and starting again resumes from its gradient.
  r.desde = 0;
  EXPECT_EQ(r.partida(), 0u);
  r = arranque(r, cfg, 200.0);
  EXPECT_EQ(r.gradiente_inicio, 100.0);
  // Only the gradient goes back to the stake. With no fake time requested, the hour is simply the
  // current one.
  EXPECT_EQ(r.hora_inicio, 200.0);
  EXPECT_EQ(r.toma_desde, 0u);
  // The choice is used up by the start; toma_desde carries it from there.
  EXPECT_FALSE(r.desde);
  EXPECT_EQ(r.estacas.size(), 2u);
  r = clavar(r, 205.0, "toma-b.mkv");
  EXPECT_EQ(r.estacas.back().desde, 0u);
  // 100 at stake 0 plus 5 s at speed 1.
  EXPECT_EQ(r.estacas.back().gradiente, 105.0);

  // A chosen stake that does not exist falls back to the current take.
  r.desde = 40;
  EXPECT_EQ(r.partida(), 2u);
  EXPECT_EQ(r.estaca(40), nullptr);
}

TEST(VimoRelojTomas, RemovingStakes) {
  // 0 <- 1 <- 2 <- 3 (file names on 1 and 3, none on 2)
  RelojDeGrabacion r;
  r.estacas = {{0, 0, 0, std::nullopt, 0, ""},
               {1, 1, 1, 0u, 0, "a.mkv"},
               {2, 2, 2, 1u, 0, ""},
               {3, 3, 3, 2u, 0, "c.mkv"}};
  r.toma_desde = 3;
  // The walk goes back from the current stake 3 through 2 and 1, all removed, to 0, the first
  // survivor, and both position fields then point there. The files come in stake order, not in the
  // order asked for, and the empty name is skipped.
  auto [sin, archivos] = quitar_estacas(r, {3, 2, 1});
  EXPECT_EQ(archivos, (std::vector<std::string>{"a.mkv", "c.mkv"}));
  EXPECT_EQ(sin.estacas.size(), 1u);
  EXPECT_EQ(sin.desde, 0u);
  EXPECT_EQ(sin.toma_desde, 0u);

  // Removing a stake off the current path leaves the position alone.
  auto [otro, _] = quitar_estacas(r, {1});
  EXPECT_EQ(otro.toma_desde, 3u);
  EXPECT_FALSE(otro.desde);

  r.grabando = true;
  // With no stake left, the record starts over completely, and even a recording in progress is
  // dropped.
  EXPECT_EQ(quitar_estacas(r, {0, 1, 2, 3}).first, RelojDeGrabacion{});

  // A cycle ends the walk: both fields become absent.
  RelojDeGrabacion ciclo;
  ciclo.estacas = {{0, 0, 0, 1u, 0, ""}, {1, 0, 0, 0u, 0, ""}, {2, 0, 0, std::nullopt, 0, ""}};
  // The chosen stake takes precedence over toma_desde, so the walk starts at 0 and circles between
  // 0 and 1. Both fields are cleared even though stake 2 survives.
  ciclo.desde = 0;
  ciclo.toma_desde = 2;
  const auto quitado = quitar_estacas(ciclo, {0, 1}).first;
  EXPECT_FALSE(quitado.desde);
  EXPECT_FALSE(quitado.toma_desde);
}

// --- On the file ----------------------------------------------------------------------

TEST(VimoRelojArchivo, RecordingsOnTheFile) {
  DirTemporal home;
  VimoConfig cfg;
  empezar_grabacion_en(home.ruta(), std::nullopt, cfg);
  const RelojDeGrabacion r = reloj_de_grabacion_en(home.ruta());
  EXPECT_TRUE(r.grabando);
  EXPECT_EQ(r.estacas.size(), 1u);
  clavar_estaca_en(home.ruta(), Dueno{1, 1}, "toma.mkv");
  const RelojDeGrabacion c = reloj_de_grabacion_en(home.ruta());
  EXPECT_FALSE(c.grabando);
  ASSERT_EQ(c.estacas.size(), 2u);
  EXPECT_EQ(c.estacas[1].archivo, "toma.mkv");
  // The stake already ended the recording, so this end must leave the file's record as it is.
  terminar_grabacion_en(home.ruta(), std::nullopt);
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()), c);

  elegir_estaca_en(home.ruta(), 0u);
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()).desde, 0u);
  elegir_estaca_en(home.ruta(), 9u);
  // Choosing a stake that does not exist clears the earlier choice instead of keeping it.
  EXPECT_FALSE(reloj_de_grabacion_en(home.ruta()).desde);
  borrar_estacas_en(home.ruta());
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()), RelojDeGrabacion{});

  // Only the state and its lock file remain: no temporary file is left behind.
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(archivo_en(home.ruta()).parent_path())) {
    nombres.push_back(e.path().filename().string());
  }
  std::sort(nombres.begin(), nombres.end());
  // The names are written out so that a change to either of them shows up here; the lock file
  // stays after use.
  EXPECT_EQ(nombres,
            (std::vector<std::string>{"reloj-de-grabacion.json", "reloj-de-grabacion.json.lock"}));
  EXPECT_EQ(prueba::modo(archivo_en(home.ruta()).parent_path()), 0700u);
}

TEST(VimoRelojArchivo, CorruptStateIsNotWrittenOver) {
  DirTemporal home;
  // Cut off in the middle of "true", as an incomplete write would leave it.
  const std::string roto = R"({"estacas": [{"n": 0, "hora": 1, "gradiente": 2}], "grabando": tr)";
  prueba::escribir(archivo_en(home.ruta()), roto);
  empezar_grabacion_en(home.ruta(), std::nullopt, VimoConfig{});
  terminar_grabacion_en(home.ruta(), std::nullopt);
  clavar_estaca_en(home.ruta(), std::nullopt, "x.mkv");
  elegir_estaca_en(home.ruta(), 0u);
  EXPECT_TRUE(borrar_tomas_en(home.ruta(), {0}).empty());
  // The plain read treats a broken file as the default record, but the operations that change it
  // must not: writing a fresh record here would wipe out the stakes still legible in the text.
  EXPECT_EQ(prueba::leer(archivo_en(home.ruta())), roto);

  // Too large to read is no state either, and is left as it is.
  const std::string enorme = "[" + std::string(1u << 20, ' ') + "]";
  prueba::escribir(archivo_en(home.ruta()), enorme);
  EXPECT_EQ(reloj_de_grabacion_en(home.ruta()), RelojDeGrabacion{});
  empezar_grabacion_en(home.ruta(), std::nullopt, VimoConfig{});
  // Only the size is compared, which keeps a megabyte of spaces out of a failure message.
  EXPECT_EQ(prueba::leer(archivo_en(home.ruta()))->size(), enorme.size());
}

// The stakes asked for all go, but only plain file names are reported back. A name with a slash or
// backslash, ".", ".." and the empty name are left out of the result.
TEST(VimoRelojArchivo, RemovedTakesAreBareFileNames) {
  DirTemporal home;
  RelojDeGrabacion r;
  const char* nombres[] = {"bien.mkv", "../../.bashrc", "/etc/passwd",   "a/b.mkv", ".",
                           "..",       "c\\d.mkv",      "otra toma.mkv", ""};
  // The nine names get numbers 0 to 8, which leaves n at 9 for the stake that stays. The loop
  // below therefore selects exactly the first nine.
  std::uint32_t n = 0;
  for (const char* s : nombres) r.estacas.push_back({n++, 0, 0, std::nullopt, 0, s});
  r.estacas.push_back({n, 0, 0, std::nullopt, 0, "queda.mkv"});
  guardar(r, home.ruta(), std::nullopt);
  std::vector<std::uint32_t> todas;
  for (std::uint32_t k = 0; k < n; ++k) todas.push_back(k);
  EXPECT_EQ(borrar_tomas_en(home.ruta(), todas),
            (std::vector<std::string>{"bien.mkv", "otra toma.mkv"}));
  const auto queda = reloj_de_grabacion_en(home.ruta());
  // Stakes whose names were not reported are gone as well; only the one not asked for remains.
  ASSERT_EQ(queda.estacas.size(), 1u);
  EXPECT_EQ(queda.estacas[0].archivo, "queda.mkv");
}

TEST(VimoRelojArchivo, UnwritablePlaceReportsNothing) {
  DirTemporal dir;
  const fs::path home = dir.ruta() / "archivo";
  // A regular file stands where the home directory should be, so nothing can be created beneath
  // it, whatever the user's permissions.
  prueba::escribir(home, "no soy un directorio");
  // Neither call has a result to check: a failed write must pass quietly, without an exception.
  guardar(RelojDeGrabacion{}, home, std::nullopt);
  empezar_grabacion_en(home, std::nullopt, VimoConfig{});
  EXPECT_FALSE(fs::exists(archivo_en(home)));
  EXPECT_EQ(reloj_de_grabacion_en(home), RelojDeGrabacion{});
}

}  // namespace
}  // namespace vimo::config::reloj
