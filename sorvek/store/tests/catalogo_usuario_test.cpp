#include "sorvek/store/catalogo_usuario.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "sorvek/store/tests/entorno.hpp"

namespace sorvek::store::catalogo_usuario {
namespace {

namespace fs = std::filesystem;
using core::doc::DefUnidad;
using core::doc::DocSorvek;
using prueba::DirTemporal;
using prueba::Variable;

std::vector<std::string> avisos(const Lectura& l) {
  std::vector<std::string> s;
  for (const auto& a : l.second) s.push_back(a.texto());
  return s;
}

TEST(CatalogoUsuario, Path) {
  {
    Variable xdg("XDG_CONFIG_HOME", "/x/conf");
    Variable home("HOME", "/home/u");
    EXPECT_EQ(ruta(), fs::path("/x/conf/lorendai/sorvek/unidades.sorvek"));
  }
  {
    Variable xdg("XDG_CONFIG_HOME", "");
    Variable home("HOME", "/home/u");
    EXPECT_EQ(ruta(), fs::path("/home/u/.config/lorendai/sorvek/unidades.sorvek"));
  }
  {
    Variable xdg("XDG_CONFIG_HOME", std::nullopt);
    Variable home("HOME", std::nullopt);
    EXPECT_EQ(ruta(), std::nullopt);
    EXPECT_EQ(leer(), Lectura{});
  }
}

TEST(CatalogoUsuario, ReadingLines) {
  const Lectura l = desde_texto(
      "# mis unidades\r\n"
      "unidad saco = 50 kg\r\n"
      "\n"
      "unit  legua = 5 km   # a caballo\n"
      "unidad palmo\n"
      "unidadx = 3\n"
      "unidad fardo = 2 bulto\n"
      "unidad bulto = 3 saco\n"
      "unidad saco = 40 kg\n"
      "hola \"mundo\"");
  // fardo uses bulto of the next line: it is defined right after it.
  EXPECT_EQ(l.first,
            (std::vector<DefUnidad>{
                {"saco", "40 kg"}, {"legua", "5 km"}, {"bulto", "3 saco"}, {"fardo", "2 bulto"}}));
  const auto a = avisos(l);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], "línea 5: \"unidad palmo\" no tiene la forma `unidad <símbolo> = <expresión>`");
  EXPECT_EQ(a[1], "línea 6: \"unidadx = 3\" no tiene la forma `unidad <símbolo> = <expresión>`");
  EXPECT_EQ(a[2],
            "línea 10: \"hola \\\"mundo\\\"\" no tiene la forma `unidad <símbolo> = <expresión>`");
}

// Lines in any order are read in the order of what they use; units that
// define one another are refused on each of their lines, by name.
TEST(CatalogoUsuario, LinesInAnyOrder) {
  struct Caso {
    std::string texto;
    std::vector<DefUnidad> defs;
    std::vector<std::string> avisos;
  };
  const std::vector<Caso> casos = {
      {"unidad zorp = 2 florb\nunidad florb = 3 kg\n",
       {{"florb", "3 kg"}, {"zorp", "2 florb"}},
       {}},
      {"unidad zorp = 2 florb\n# nada\nunidad florb = 3 zorp\nunidad saco = 50 kg\n",
       {{"saco", "50 kg"}},
       {"línea 1: las unidades zorp y florb se definen una a la otra",
        "línea 3: las unidades zorp y florb se definen una a la otra"}},
      {"unidad alfo = 1 alfo\nhola\n",
       {},
       {"línea 1: la unidad alfo se define a sí misma",
        "línea 2: \"hola\" no tiene la forma `unidad <símbolo> = <expresión>`"}},
  };
  for (const auto& c : casos) {
    const Lectura l = desde_texto(c.texto);
    EXPECT_EQ(l.first, c.defs) << c.texto;
    EXPECT_EQ(avisos(l), c.avisos) << c.texto;
  }
}

TEST(CatalogoUsuario, ReadingTheFile) {
  DirTemporal dir;
  Variable xdg("XDG_CONFIG_HOME", dir.ruta().string());
  EXPECT_EQ(leer(), Lectura{});  // no file yet
  const fs::path archivo = dir.ruta() / "lorendai" / "sorvek" / "unidades.sorvek";
  fs::create_directories(archivo.parent_path());
  std::ofstream(archivo, std::ios::binary) << "unidad saco = 50 kg\nbasura\n";
  const Lectura l = leer();
  EXPECT_EQ(l.first, (std::vector<DefUnidad>{{"saco", "50 kg"}}));
  EXPECT_EQ(l.second.size(), 1u);
  // Not UTF-8: nothing of it is read, and the warning says where.
  std::ofstream(archivo, std::ios::binary) << "unidad saco = 50 kg\nx = \xff\xfe\n";
  EXPECT_EQ(avisos(leer()), (std::vector<std::string>{
                                "no se leyó: línea 2: el texto no es UTF-8 desde el byte 4 de "
                                "la línea"}));
  EXPECT_TRUE(leer().first.empty());
  // A byte-order mark is no part of the first symbol.
  std::ofstream(archivo, std::ios::binary) << "\xEF\xBB\xBFunidad saco = 50 kg\n";
  EXPECT_EQ(leer(), (Lectura{{{"saco", "50 kg"}}, {}}));
  EXPECT_EQ(desde_texto("\xEF\xBB\xBFunidad saco = 50 kg\n"), (Lectura{{{"saco", "50 kg"}}, {}}));
}

// One mark is dropped, once: a second one is the first line's own, and the
// file reads as its text does.
TEST(CatalogoUsuario, AByteOrderMarkIsDroppedOnceFromTheFileAsFromItsText) {
  DirTemporal dir;
  Variable xdg("XDG_CONFIG_HOME", dir.ruta().string());
  const fs::path archivo = dir.ruta() / "lorendai" / "sorvek" / "unidades.sorvek";
  fs::create_directories(archivo.parent_path());
  const std::string dos = "\xEF\xBB\xBF\xEF\xBB\xBFunidad saco = 50 kg\nunidad vara = 0.8 m\n";
  std::ofstream(archivo, std::ios::binary) << dos;
  const Lectura esperada{{{"vara", "0.8 m"}},
                         {{1,
                           "\"\\u{feff}unidad saco = 50 kg\" no tiene la forma `unidad <símbolo> = "
                           "<expresión>`"}}};
  EXPECT_EQ(leer(), esperada);
  EXPECT_EQ(desde_texto(dos), esperada);
}

// A symbol nobody can see or type is refused on its line, as any bad line is.
TEST(CatalogoUsuario, RefusesSymbolsNobodyCanSeeWithTheirLines) {
  using namespace std::string_literals;
  const auto l = desde_texto(
      "unidad \u202E = 1 kg\n"
      "unidad saco = 50 kg\n"
      "unidad \u200B = 2 kg\n"
      "# nada\n"
      "unidad \0x = 3 kg\n"s);
  EXPECT_EQ(l.first, (std::vector<DefUnidad>{{"saco", "50 kg"}}));
  const std::string motivo =
      " no sirve como unidad: el símbolo lleva un carácter de control, de formato o sin asignar";
  EXPECT_EQ(avisos(l), (std::vector<std::string>{"línea 1: \"\\u{202e}\"" + motivo,
                                                 "línea 3: \"\\u{200b}\"" + motivo,
                                                 "línea 5: \"\\0x\"" + motivo}));
}

TEST(CatalogoUsuario, AFileThatIsNoCatalogueIsNotReadAndNeverBlocks) {
  DirTemporal dir;
  Variable xdg("XDG_CONFIG_HOME", dir.ruta().string());
  const fs::path archivo = dir.ruta() / "lorendai" / "sorvek" / "unidades.sorvek";
  fs::create_directories(archivo.parent_path());
  // A FIFO without a writer: an ordinary open would wait for one forever.
  // Each is refused whole, with the reason.
  ASSERT_EQ(::mkfifo(archivo.c_str(), 0600), 0);
  EXPECT_EQ(leer(), (Lectura{{}, {{0, "no se leyó: no es un archivo común"}}}));
  fs::remove(archivo);
  fs::create_directory(archivo);
  EXPECT_EQ(leer(), (Lectura{{}, {{0, "no se leyó: " + std::string(std::strerror(EISDIR))}}}));
  fs::remove(archivo);
  // One byte over the bound.
  std::string grande = "unidad saco = 50 kg\n";
  grande.resize(kLimiteBytes + 1, '#');
  std::ofstream(archivo, std::ios::binary) << grande;
  EXPECT_EQ(leer(), (Lectura{{}, {{0, "no se leyó: pesa más de 1 MiB"}}}));
  EXPECT_EQ(avisos(leer()), (std::vector<std::string>{"no se leyó: pesa más de 1 MiB"}));
  grande.resize(kLimiteBytes);
  std::ofstream(archivo, std::ios::binary) << grande;
  EXPECT_EQ(leer().first, (std::vector<DefUnidad>{{"saco", "50 kg"}}));
}

TEST(CatalogoUsuario, SeedingKeepsTheDocumentsOwn) {
  DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "60 kg"));
  sembrar(d, {{"legua", "5 km"}, {"saco", "50 kg"}, {"mala", "2 xyzzy"}, {"vara", "0.8 m"}});
  EXPECT_EQ(d.unidades,
            (std::vector<DefUnidad>{{"saco", "60 kg"}, {"legua", "5 km"}, {"vara", "0.8 m"}}));
}

TEST(CatalogoUsuario, RefusesLinesThatAreNotUtf8) {
  // The same rule as the script: the line is refused and named, nothing of it kept.
  const auto l = desde_texto("unidad s\xa4 = 2 kg\nunidad saco = 50 kg\n# \xc0\x80\n");
  EXPECT_EQ(l.first, (std::vector<DefUnidad>{{"saco", "50 kg"}}));
  EXPECT_EQ(avisos(l), (std::vector<std::string>{
                           "línea 1: el texto no es UTF-8 desde el byte 8 de la línea",
                           "línea 3: el texto no es UTF-8 desde el byte 2 de la línea"}));
}

}  // namespace
}  // namespace sorvek::store::catalogo_usuario
