/*
 * Exercises the derivation store through its public calls, mostly against real files in a
 * temporary directory. The first tests need no disk: they cover the hex form of a name and the
 * round trip from document to hashed record and back. The later ones save documents with guardar,
 * then damage, replace or plant files by hand under names built with hex, and check what traer,
 * listar and borrar make of them. The last checks how biblioteca picks its directory from the
 * environment.
 */
#include "sorvek/store/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pulte/format/hash.hpp"
#include "sorvek/store/registro.hpp"
#include "sorvek/store/tests/entorno.hpp"

namespace sorvek::store {
namespace {

namespace fs = std::filesystem;
using core::doc::DocSorvek;
using prueba::DirTemporal;
using prueba::Variable;

DocSorvek un_doc(const char* texto) {
  DocSorvek d;
  d.expresion(texto);
  return d;
}

// Folds success and failure into one string, so a single EXPECT_EQ covers both and a mismatch
// prints the actual name or error text.
std::string texto_de(const Resultado<Nombre>& r) { return r ? hex(*r) : r.error().texto(); }

TEST(Store, HexAndBack) {
  const Nombre cero{};
  EXPECT_EQ(hex(cero), std::string(64, '0'));
  EXPECT_EQ(texto_de(desde_hex(std::string(64, '0'))), std::string(64, '0'));
  Nombre n{};
  // Gives the bytes 0x01, 0x09, 0x11 up to 31 * 8 + 1 = 249 (0xF9). All 32 differ, so swapped or
  // misplaced digits would show, and some contain letters, which the upper-case round trip below
  // needs.
  for (std::size_t i = 0; i < 32; ++i) n[i] = static_cast<std::uint8_t>(i * 8 + 1);
  const std::string h = hex(n);
  std::string mayus = h;
  for (char& c : mayus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Parsing accepts upper case and surrounding white space, while hex gives back lower case, so
  // the result equals h and not the input.
  EXPECT_EQ(texto_de(desde_hex(" \t" + mayus + "\n")), h);
  struct Caso {
    std::string entrada;
    std::string error;
  };
  // One digit short, one too many, the right length with a non-hex letter, and a text with a quote
  // and a backslash. The last also shows that the message quotes the input after trimming and with
  // both characters escaped.
  const std::vector<Caso> malos = {
      {std::string(63, 'a'), "\"" + std::string(63, 'a') + "\" no es un nombre de derivación"},
      {std::string(65, 'a'), "\"" + std::string(65, 'a') + "\" no es un nombre de derivación"},
      {std::string(63, 'a') + "g",
       "\"" + std::string(63, 'a') + "g\" no es un nombre de derivación"},
      {" \"x\\ ", "\"\\\"x\\\\\" no es un nombre de derivación"},
  };
  for (const auto& c : malos) EXPECT_EQ(texto_de(desde_hex(c.entrada)), c.error) << c.entrada;
}

TEST(Store, NamesHashTheRecord) {
  const DocSorvek d = un_doc("1 + 2");
  auto n = nombre_de(d);
  ASSERT_TRUE(n);
  // A name is the hash of the encoded record, so a change to the encoding renames stored documents
  // even when their content stays the same.
  EXPECT_EQ(*n, pulte::format::hash(registro::codificar(d)));
  EXPECT_EQ(hex(*n), hex(*nombre_de(un_doc("1 + 2"))));  // same document, same name
  EXPECT_NE(hex(*n), hex(*nombre_de(un_doc("1 + 3"))));
  auto s = sellar(d);
  ASSERT_TRUE(s);
  // sellar returns the name with the very bytes it was computed from, and abrir must turn those
  // bytes back into an equal document.
  EXPECT_EQ(s->first, *n);
  EXPECT_EQ(s->second, registro::codificar(d));
  auto a = abrir(s->second);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, d);
  auto malo = abrir(pulte::format::Bytes{0x01});
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error().texto(),
            "los bytes no son una derivación: Hit the end of buffer, expected more data");
  // The one-node record whose node's id (1) is not its key (0).
  auto otro_id = abrir(pulte::format::Bytes{0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x31, 0x00, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0x00, 0x00, 0x01});
  ASSERT_FALSE(otro_id);
  // Only the kind of error is checked here, not its text: these bytes differ from the truncated
  // record above in that the refusal concerns ids that disagree.
  EXPECT_TRUE(std::holds_alternative<error_store::NoEsDerivacion>(otro_id.error().v));
}

TEST(Store, SaveFetchListDelete) {
  DirTemporal dir;
  const Almacen almacen{dir.ruta()};
  const DocSorvek d = un_doc("peso * 2");
  auto n = almacen.guardar(d);
  ASSERT_TRUE(n);
  EXPECT_TRUE(almacen.tiene(*n));
  auto traido = almacen.traer(*n);
  ASSERT_TRUE(traido);
  EXPECT_EQ(*traido, d);
  // Saving again gives the same name and leaves no temporary file behind.
  EXPECT_EQ(hex(*almacen.guardar(d)), hex(*n));
  // Counts whatever is in the directory, hidden files included, so a leftover temporary file from
  // either save would make it 2.
  std::size_t entradas = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.ruta())) ++entradas;
  EXPECT_EQ(entradas, 1u);

  // listar: the object and a 64-hex directory; notas.txt is skipped.
  Nombre otro{};
  otro.fill(0xAB);
  // A directory is enough to be listed: listar goes by the entry's name, and only traer looks at
  // what lies under it.
  fs::create_directory(dir.ruta() / hex(otro));
  std::ofstream(dir.ruta() / "notas.txt") << "hola";
  auto lista = almacen.listar();
  ASSERT_TRUE(lista);
  std::vector<Nombre> esperado = {*n, otro};
  // listar returns names in ascending byte order. Where the document's hash falls relative to
  // 0xAB... is not fixed by the test, so the expectation is sorted too.
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(*lista, esperado);

  // An object edited by hand no longer matches its name.
  std::ofstream(dir.ruta() / hex(*n), std::ios::binary) << "x";
  auto editado = almacen.traer(*n);
  ASSERT_FALSE(editado);
  EXPECT_EQ(editado.error().texto(), "el objeto guardado como " + hex(*n) + " hashea a " +
                                         hex(pulte::format::hash(pulte::format::Bytes{'x'})));

  ASSERT_TRUE(almacen.borrar(*n));
  EXPECT_FALSE(almacen.tiene(*n));
  auto nada = almacen.traer(*n);
  ASSERT_FALSE(nada);
  EXPECT_EQ(nada.error().texto(), "no hay ningún objeto guardado como " + hex(*n));
  // Deleting is not idempotent: a second borrar of the same name reports NoEncontrado with that
  // name.
  auto otra_vez = almacen.borrar(*n);
  ASSERT_FALSE(otra_vez);
  EXPECT_EQ(otra_vez.error(), ErrorStore(error_store::NoEncontrado{*n}));

  // A missing store directory is an error for both calls: it is neither listed as empty nor
  // created by saving.
  const Almacen ausente{dir.ruta() / "no-existe"};
  EXPECT_FALSE(ausente.listar());
  EXPECT_FALSE(ausente.guardar(d));
}

// What is under an object's name is read only as a regular file within the
// bound: a FIFO would block the reader, and a huge file would fill memory.
TEST(Store, FetchReadsOnlyABoundedRegularFile) {
  DirTemporal dir;
  const Almacen almacen{dir.ruta()};
  Nombre fifo{}, grande{}, carpeta{};
  fifo.fill(0x01);
  grande.fill(0x02);
  carpeta.fill(0x03);
  ASSERT_EQ(::mkfifo((dir.ruta() / hex(fifo)).c_str(), 0600), 0);
  std::ofstream(dir.ruta() / hex(grande)).close();
  // 1 GiB is 16 times the 64 MiB named in the expected error, so the size alone must cause the
  // refusal.
  fs::resize_file(dir.ruta() / hex(grande), std::uintmax_t{1} << 30);  // sparse
  fs::create_directory(dir.ruta() / hex(carpeta));
  struct Caso {
    Nombre nombre;
    std::error_code codigo;
    std::string texto;
  };
  const Caso casos[] = {
      {fifo, std::make_error_code(std::errc::invalid_argument), "no es un archivo común"},
      {grande, std::make_error_code(std::errc::file_too_large), "pesa más de 64 MiB"},
      {carpeta, std::make_error_code(std::errc::is_a_directory), "Is a directory"},
  };
  for (const Caso& c : casos) {
    auto r = almacen.traer(c.nombre);
    ASSERT_FALSE(r) << c.texto;
    // Compares code and text together, since callers may branch on the error code while users see
    // the message.
    EXPECT_EQ(r.error(), ErrorStore(error_store::Io{c.codigo, c.texto}));
    EXPECT_EQ(r.error().texto(), c.texto);
  }
}

// The object is written beside its name and renamed over it: a link planted
// where the temporary file goes is never written through.
TEST(Store, SaveNeverWritesThroughALink) {
  DirTemporal dir;
  const Almacen almacen{dir.ruta()};
  const DocSorvek d = un_doc("peso * 2");
  const Nombre n = *nombre_de(d);
  const fs::path victima = dir.ruta() / "victima";
  std::ofstream(victima) << "intacta";
  // Spelled out by hand to match the temporary name used by the store, ending in the process id
  // and a counter. If that scheme changes, this must follow, or the link lies out of the way and
  // the checks below pass without testing anything.
  const std::string temporal = "." + hex(n) + ".guardando." + std::to_string(::getpid()) + ".0";
  // The relative target resolves from the link's own directory, so the link leads to victima.
  fs::create_symlink("victima", dir.ruta() / temporal);
  auto r = almacen.guardar(d);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*almacen.traer(n), d);
  std::ifstream f(victima);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "intacta");
  // The link is still there, so the save went round it and neither replaced nor removed it.
  EXPECT_TRUE(fs::is_symlink(dir.ruta() / temporal));
}

TEST(Store, ListingKeepsCaseAndSpaceVariants) {
  DirTemporal dir;
  Nombre n{};
  // 0xCD is written with letters only, so the upper-case file name differs from the lower-case
  // one. The test needs a file system that tells the two apart.
  n.fill(0xCD);
  std::ofstream(dir.ruta() / hex(n)) << "";
  std::string mayus = hex(n);
  for (char& c : mayus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(dir.ruta() / mayus) << "";
  auto lista = Almacen{dir.ruta()}.listar();
  ASSERT_TRUE(lista);
  // Both files parse to the same name and both are reported: listar does not remove duplicates,
  // nor does it mind that the files are empty.
  EXPECT_EQ(*lista, (std::vector<Nombre>{n, n}));
}

TEST(Store, LibraryDirectory) {
  DirTemporal dir;
  {
    Variable xdg("XDG_DATA_HOME", std::nullopt);
    Variable home("HOME", (dir.ruta() / "u").string());
    auto b = biblioteca();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir.ruta() / "u" / ".local" / "share" / "lorendai" / "sorvek" / "lib");
    // Nothing in this test created "u", so biblioteca makes the whole chain of directories itself.
    EXPECT_TRUE(fs::is_directory(*b));
  }
  {
    // An empty XDG_DATA_HOME counts as unset, so the path falls back to HOME.
    Variable xdg("XDG_DATA_HOME", "");
    Variable home("HOME", (dir.ruta() / "v").string());
    auto b = biblioteca();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir.ruta() / "v" / ".local" / "share" / "lorendai" / "sorvek" / "lib");
  }
  {
    // With XDG_DATA_HOME set, HOME is not needed, and no ".local/share" is added.
    Variable xdg("XDG_DATA_HOME", (dir.ruta() / "datos").string());
    Variable home("HOME", std::nullopt);
    auto b = biblioteca();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir.ruta() / "datos" / "lorendai" / "sorvek" / "lib");
  }
  {
    Variable xdg("XDG_DATA_HOME", std::nullopt);
    Variable home("HOME", std::nullopt);
    auto b = biblioteca();
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().texto(), "ni XDG_DATA_HOME ni HOME están definidos");
  }
}

}  // namespace
}  // namespace sorvek::store
