// The layer budget that painting obeys, and the layer census: how deep each
// paint call's layer stack went and how many images it drew, reported once
// a second grouped by the size of the painted range.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirvane::paint::census {

// Blend and opacity layers open only while fewer layers than this are open.
std::size_t max_capas();
// 0 is ignored.
void set_max_capas(std::size_t n);

// Whether the census is on now: MIRVANE_DEBUG_CAPAS set to valid UTF-8 other
// than "0", or the marker "/tmp/mirvane-capas" present as a regular file of
// this user (checked at most once a second). The report is appended to
// "/tmp/mirvane-capas.txt", made 0600 when missing, only while that is a
// regular file of this user; nothing there ever blocks.
bool sonda_capas_activa();
// One paint call's figures.
void reportar_capas(std::size_t profundidad, std::size_t imagenes, std::size_t imagenes_total,
                    std::size_t nodos);

struct Forma {
  std::uint64_t nodos = 0;
  std::uint64_t pintadas = 0;
  std::uint64_t imagenes = 0;
  std::uint64_t imagenes_total = 0;
  std::uint64_t profundidad = 0;
};

namespace detail {

// The census state with its clock, environment and paths given, so tests
// run it without sleeping or touching /tmp. The process has one.
class Census {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  Census(std::optional<std::string> env, std::string marker, std::string file, Clock clock,
         std::FILE* err);

  bool active();
  void report(std::size_t profundidad, std::size_t imagenes, std::size_t imagenes_total,
              std::size_t nodos);
  std::uint64_t pico() const { return pico_; }

 private:
  void append_to_file(const std::string& line);

  bool env_on_;
  std::string marker_;
  std::string file_;
  Clock clock_;
  std::FILE* err_;
  std::mutex cent_mutex_;
  bool cent_ = false;
  std::optional<std::chrono::steady_clock::time_point> cent_at_;
  std::mutex records_mutex_;
  std::vector<Forma> formas_;
  std::uint64_t pico_ = 0;
  std::optional<std::chrono::steady_clock::time_point> t0_;
  std::uint64_t ultimo_ms_ = 0;
};

// "{nodos}n×{pintadas} img {imagenes}/{imagenes_total} prof {profundidad}"
// joined by " | ", most painted first.
std::string report_line(std::vector<Forma> formas, std::uint64_t pico);

}  // namespace detail
}  // namespace mirvane::paint::census
