#include "mirvane/widgets/text_input/rico.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>

namespace mirvane::widgets::text_input::rico {

namespace {

constexpr std::uint64_t kMaxAvisos = 200;
// Calls that reached the log, counted across threads.
std::atomic<std::uint64_t> VECES{0};

void con_un_decimal(std::string& s, float v) {
  std::array<char, 64> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed, 1);
  if (r.ec == std::errc{}) s.append(b.data(), r.ptr);
}

// Appends one line by one write(2). The name sits in a directory others may
// write to: a planted link must not redirect us and a planted FIFO must not
// block the UI thread, so links are refused, the open does not wait, and
// only a regular file of ours with a single name is written.
void anexar(const std::string& ruta, const std::string& linea) {
  const int fd =
      ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             S_IRUSR | S_IWUSR);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_nlink == 1) {
    [[maybe_unused]] const ssize_t n = ::write(fd, linea.data(), linea.size());
  }
  ::close(fd);
}

}  // namespace

std::pair<bool, std::uint64_t> CaretEstilo::visible_en(std::uint64_t now_ms,
                                                       std::uint64_t actividad_ms) const {
  if (!parpadea) return {true, 0};
  const std::uint64_t e = now_ms > actividad_ms ? now_ms - actividad_ms : 0;
  if (e < retraso_ms) return {true, e};
  const std::uint64_t periodo = std::max<std::uint64_t>(periodo_ms, 1);
  const std::uint64_t pasado = e - retraso_ms;
  return {(pasado / periodo) % 2 == 0, pasado % periodo};
}

Perseguido perseguir(float objetivo_x, float objetivo_y, float mostrado_x, float mostrado_y,
                     bool moving, float dt_ms, const CaretEstilo& estilo, bool jump) {
  const Perseguido llegado{objetivo_x, objetivo_y, false};
  if (!std::isfinite(objetivo_x) || !std::isfinite(objetivo_y) || !std::isfinite(mostrado_x) ||
      !std::isfinite(mostrado_y)) {
    return llegado;
  }
  const float dx = objetivo_x - mostrado_x;
  const float dy = objetivo_y - mostrado_y;
  // No glide: a jump, a change of row, or a caret at rest already there arrives at once.
  if (!estilo.persigue || jump || std::fabs(dy) > 0.5f || (!moving && std::fabs(dx) < 0.5f)) {
    return llegado;
  }
  // A step toward the target, slower near it; fmax and fmin pass over a NaN in the style or the
  // step.
  const float lejania = std::fmin(std::fabs(dx) / std::fmax(estilo.escala, 1.0f), 1.0f);
  const float tau = estilo.tau_cerca + (estilo.tau_lejos - estilo.tau_cerca) * lejania;
  const float dt = std::fmax(dt_ms, 0.0f);
  float k = std::fmin(1.0f - std::exp(-dt / std::fmax(tau, 1.0f)), 0.5f);
  if (!(k > 0.0f)) k = 0.0f;
  const Perseguido paso{mostrado_x + dx * k, mostrado_y + dy * k, true};
  // Within half a pixel it has arrived.
  if (std::fabs(objetivo_x - paso.x) <= 0.5f && std::fabs(objetivo_y - paso.y) <= 0.5f) {
    return llegado;
  }
  return paso;
}

void avisar_ancho_inestable(float a, float b) { avisar_ancho_inestable_en("/tmp", a, b); }

void avisar_ancho_inestable_en(const std::string& directorio, float a, float b) {
  if (a <= 1.0f || std::fabs(a - b) < 1.0f) return;
  const std::uint64_t n = VECES.fetch_add(1, std::memory_order_relaxed);
  if (n >= kMaxAvisos) return;
  std::string linea = "#";
  linea += std::to_string(n);
  linea += " ancho ";
  con_un_decimal(linea, a);
  linea += " -> ";
  con_un_decimal(linea, b);
  linea += '\n';
  anexar(directorio + "/mirvane-input-jitter.log", linea);
}

}  // namespace mirvane::widgets::text_input::rico
