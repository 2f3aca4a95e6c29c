#include "vimo/config/dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vimo::config {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> dir_hogar() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  // No HOME: ask the password database, as login shells would have.
  long tam = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(tam > 0 ? static_cast<std::size_t>(tam) : 16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) != 0 || !res || !pw.pw_dir ||
      !*pw.pw_dir) {
    return std::nullopt;
  }
  return fs::path(pw.pw_dir);
}

// $var when it is an absolute path, else home joined with the fallback; then "vimo".
std::optional<fs::path> xdg(const char* var, const char* relativo) {
  const auto home = dir_hogar();
  if (!home) return std::nullopt;
  if (const char* v = std::getenv(var); v && *v) {
    fs::path p(v);
    if (p.is_absolute()) return p / "vimo";
  }
  return *home / relativo / "vimo";
}

}  // namespace

std::optional<fs::path> config_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> dir_estado() { return xdg("XDG_STATE_HOME", ".local/state"); }
std::optional<fs::path> data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }

}  // namespace vimo::config
