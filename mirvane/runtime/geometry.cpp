#include "mirvane/runtime/geometry.hpp"

#include <atomic>
#include <mutex>

namespace mirvane::runtime::geometry {

namespace {
std::atomic<std::uint64_t> CUADRO{0};
std::mutex GEOMETRY_MUTEX;
std::shared_ptr<const Geometria> GEOMETRIA;  // guarded by GEOMETRY_MUTEX
}  // namespace

std::optional<layout::Rect> Geometria::rect(std::uint64_t clave) const {
  for (const Medido& m : medidos) {
    if (m.clave == clave) return m.rect;
  }
  return std::nullopt;
}

void publicar_geometria(Geometria g) {
  // Numbered before the lock, so two publishers would still get distinct numbers.
  g.cuadro = CUADRO.fetch_add(1) + 1;
  auto nueva = std::make_shared<const Geometria>(std::move(g));
  std::shared_ptr<const Geometria> old;
  {
    std::lock_guard lock(GEOMETRY_MUTEX);
    old = std::exchange(GEOMETRIA, std::move(nueva));
  }
  // The old snapshot is released outside the lock.
}

void publish_measured(std::vector<Medido> medidos) {
  if (medidos.empty() && CUADRO.load() == 0) return;
  publicar_geometria(Geometria{std::move(medidos), 0});
}

std::shared_ptr<const Geometria> geometria() {
  std::lock_guard lock(GEOMETRY_MUTEX);
  return GEOMETRIA;
}

std::uint64_t cuadro() noexcept { return CUADRO.load(); }

}  // namespace mirvane::runtime::geometry
