#include "mirvane/paint/census.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/environment/environment.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::paint::census {

namespace {
std::atomic<std::size_t> g_max_capas{4};

detail::Census& census_state() {
  static detail::Census c = [] {
    return detail::Census(
        platform::environment::variable("MIRVANE_DEBUG_CAPAS"), "/tmp/mirvane-capas",
        "/tmp/mirvane-capas.txt", [] { return std::chrono::steady_clock::now(); }, stderr);
  }();
  return c;
}
}  // namespace

std::size_t max_capas() { return g_max_capas.load(std::memory_order_relaxed); }

void set_max_capas(std::size_t n) {
  if (n != 0) g_max_capas.store(n, std::memory_order_relaxed);
}

bool sonda_capas_activa() { return census_state().active(); }

void reportar_capas(std::size_t profundidad, std::size_t imagenes, std::size_t imagenes_total,
                    std::size_t nodos) {
  census_state().report(profundidad, imagenes, imagenes_total, nodos);
}

namespace detail {

Census::Census(std::optional<std::string> env, std::string marker, std::string file, Clock clock,
               std::FILE* err)
    : env_on_(env && *env != "0" && platform::utf8::is_valid(*env)),
      marker_(std::move(marker)),
      file_(std::move(file)),
      clock_(std::move(clock)),
      err_(err) {}

bool Census::active() {
  if (env_on_) return true;
  std::lock_guard lock(cent_mutex_);
  const auto now = clock_();
  if (cent_at_ && now - *cent_at_ < std::chrono::seconds(1)) return cent_;
  // Anyone may make the marker in /tmp: only this user's own regular file
  // switches this user's census on. Looked at, never opened or followed.
  struct stat st {};
  cent_ = ::lstat(marker_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  cent_at_ = now;
  return cent_;
}

std::string report_line(std::vector<Forma> formas, std::uint64_t pico) {
  std::stable_sort(formas.begin(), formas.end(),
                   [](const Forma& a, const Forma& b) { return a.pintadas > b.pintadas; });
  std::string joined;
  for (const Forma& f : formas) {
    if (!joined.empty()) joined += " | ";
    joined += std::to_string(f.nodos) + "n\u00d7" + std::to_string(f.pintadas) + " img " +
              std::to_string(f.imagenes) + "/" + std::to_string(f.imagenes_total) + " prof " +
              std::to_string(f.profundidad);
  }
  return "mirvane-capas \u00b7 en 1s por \u00e1rbol: " + joined + " \u00b7 pico hist\u00f3rico " +
         std::to_string(pico);
}

void Census::report(std::size_t profundidad, std::size_t imagenes, std::size_t imagenes_total,
                    std::size_t nodos) {
  std::lock_guard lock(records_mutex_);
  auto it = std::find_if(formas_.begin(), formas_.end(),
                         [&](const Forma& f) { return f.nodos == nodos; });
  if (it != formas_.end()) {
    ++it->pintadas;
    it->imagenes += imagenes;
    it->imagenes_total += imagenes_total;
    it->profundidad = std::max<std::uint64_t>(it->profundidad, profundidad);
  } else {
    formas_.push_back({nodos, 1, imagenes, imagenes_total, profundidad});
  }
  pico_ = std::max<std::uint64_t>(pico_, profundidad);
  const auto now = clock_();
  if (!t0_) t0_ = now;
  const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - *t0_).count(), 0));
  if (ms < ultimo_ms_ || ms - ultimo_ms_ <= 999) return;
  ultimo_ms_ = ms;
  const std::string line = report_line(formas_, pico_) + "\n";
  std::fputs(line.c_str(), err_);
  append_to_file(line);
  formas_.clear();
}

// The census file sits in a directory anyone may write: never follow a
// planted link, and write only to a regular file of this user. Non-blocking,
// so that a FIFO planted under the name (no reader: ENXIO) cannot hold the
// painting thread in the open.
void Census::append_to_file(const std::string& line) {
  const int fd =
      ::open(file_.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;  // a failed write is ignored, like a failed open
  }
  ::close(fd);
}

}  // namespace detail
}  // namespace mirvane::paint::census
