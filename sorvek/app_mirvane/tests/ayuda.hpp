// What the model's tests share: a script read as a document, a line typed
// into the command input, a node's value as the tests compare it, a file's
// bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/expr/valor.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::prueba {

// The script as a document; a script that does not read fails the test.
inline core::doc::DocSorvek leer(const std::string& guion) {
  auto d = store::guion::parsear(guion);
  EXPECT_TRUE(d) << d.error().texto();
  return d ? std::move(*d) : core::doc::DocSorvek{};
}

// The line typed into the command input and run.
inline void teclear(modelo::Modelo& m, const std::string& linea) {
  m.entrada.editor.set_text(linea);
  m.enviar();
}

// Node `id`'s value as text, "ERROR …" for its error, "-" with none.
inline std::string texto_de(const modelo::Modelo& m, std::uint64_t id) {
  const auto* r = m.estado.valor(id);
  if (r == nullptr) return "-";
  return r->has_value() ? expr::a_texto(r->value()) : "ERROR " + r->error().texto();
}

// At the root: the state equals a whole pass over the document, with the
// same held delay values and step count, node by node, errors included.
inline void como_una_pasada(const modelo::Modelo& m, const std::string& donde) {
  if (!m.escalones.empty()) return;
  core::eval::Estado entero;
  entero.retenidos = m.estado.retenidos;
  entero.pasos = m.estado.pasos;
  entero.evaluar_todo(m.doc);
  for (const auto& [id, r] : entero.resultados) {
    const auto* mio = m.estado.valor(id);
    ASSERT_NE(mio, nullptr) << donde << " nodo " << id;
    EXPECT_TRUE(*mio == r) << donde << " nodo " << id << ": " << texto_de(m, id);
    ASSERT_NE(m.estado.origen(id), nullptr) << donde << " nodo " << id;
    EXPECT_TRUE(*m.estado.origen(id) == *entero.origen(id)) << donde << " origen " << id;
  }
  EXPECT_TRUE(m.estado == entero) << donde;
}

// The file's bytes; empty when it cannot be read.
inline std::string contenido(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs `hacer` in another process, as another user (nobody) when this one is
// root and can become one, as this user otherwise: whether it returned true.
// What a second user does in a shared folder, or a second program.
template <class Hacer>
bool en_otro_proceso(const Hacer& hacer) {
  const pid_t hijo = ::fork();
  if (hijo < 0) return false;
  if (hijo == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(hacer() ? 0 : 1);
  }
  int st = 0;
  return ::waitpid(hijo, &st, 0) == hijo && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A path of `largo` bytes under `dir`, its folders made: 200-byte folder
// names, then a file name of what is left.
inline std::filesystem::path ruta_larga(const std::filesystem::path& dir, std::size_t largo) {
  std::filesystem::path carpeta = dir;
  while (carpeta.native().size() + 1 + 255 < largo) carpeta /= std::string(200, 'd');
  std::filesystem::create_directories(carpeta);
  return carpeta / std::string(largo - carpeta.native().size() - 1, 'r');
}

}  // namespace sorvek::app_mirvane::prueba
