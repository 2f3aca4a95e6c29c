// Against the real report path. Other test processes that send command lines
// append their own reports while the file exists, so this looks for its own
// reports in the file rather than at its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sorvek/app_mirvane/diag.hpp"

namespace sorvek::app_mirvane::diag {
namespace {

std::string leer(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(VolcarRuta, SoloAnexaMientrasElArchivoExiste) {
  const std::filesystem::path p = kRuta;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) {
    GTEST_SKIP() << "the report file is in use";
  }
  modelo::Modelo m;
  volcar(m);
  EXPECT_FALSE(std::filesystem::exists(p));
  std::ofstream(p).close();
  std::filesystem::permissions(
      p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  volcar(m);
  const std::string primero = informe(m);
  EXPECT_NE(leer(p).find(primero), std::string::npos);
  // Every command line appends one, after what was there.
  m.entrada.editor.set_text("x = 1");
  m.enviar();
  const std::string despues = leer(p);
  const auto en = despues.rfind(informe(m));
  ASSERT_NE(en, std::string::npos);
  EXPECT_LT(despues.find(primero), en);
  std::filesystem::remove(p);
}

}  // namespace
}  // namespace sorvek::app_mirvane::diag
