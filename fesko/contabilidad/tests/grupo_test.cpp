/*
 * Checks the consolidation of a group whose companies are told apart by tags on the movements. A
 * sale between A and B supplies the basic book: tests first derive the company of an entry, then
 * eliminate the mutual balances, then add faulty entries and read the failures as texts. The last
 * test covers groups that are empty or list a company twice.
 */
#include "fesko/contabilidad/grupo.hpp"

#include <gtest/gtest.h>

#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad::grupo {
namespace {

using namespace prueba;

// A blank counterparty adds no tag, since con ignores blank values; de("A") therefore carries the
// company alone.
Dimensiones de(const std::string& empresa, const std::string& contraparte = "") {
  return etiqueta("empresa", empresa).con("contraparte", contraparte);
}

// A sells 100 to B on credit: one entry in each book.
const std::vector<AsientoLibro> kIntercompania = {
    asiento("a1", "2024-01-05", {mov("1300", 100, 0, de("A", "B")), mov("4000", 0, 100, de("A"))}),
    asiento("b1", "2024-01-05", {mov("6000", 100, 0, de("B")), mov("2100", 0, 100, de("B", "A"))}),
};
const std::vector<Empresa> kAB = {Empresa::nueva("A", "Alfa", "x"),
                                  Empresa::nueva("B", "Beta", "")};

TEST(Grupo, CompanyOfAnEntry) {
  EXPECT_EQ(empresa_de(kIntercompania[0]), "A");
  // An entry has a company when its movements all name the same one: no movements, an untagged
  // line or two companies give nothing.
  EXPECT_EQ(empresa_de(asiento("x", "", {})), std::nullopt);
  EXPECT_EQ(empresa_de(asiento("x", "", {mov("1", 0, 0, de("A")), mov("1", 0, 0)})), std::nullopt);
  EXPECT_EQ(empresa_de(asiento("x", "", {mov("1", 0, 0, de("A")), mov("1", 0, 0, de("B"))})),
            std::nullopt);
  const Empresa e = Empresa::nueva("A", "Alfa", "c");
  // The third argument of nueva lands in the fourth field, and the third field stays empty.
  EXPECT_EQ(e, (Empresa{"A", "Alfa", "", "c"}));
}

TEST(Grupo, ConsolidatesAnIntercompanySale) {
  const std::vector<CuentaInfo> plan = {{"4000", "Ventas", "ingreso", 0},
                                        {"6000", "Compras", "gasto", 0}};
  const Consolidado c = consolidar(plan, kIntercompania, kAB);
  EXPECT_EQ(c.empresas, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(c.agregados, (std::vector<CuentaSaldo>{{"1300", "", "", 100},
                                                   {"2100", "", "", -100},
                                                   {"4000", "Ventas", "ingreso", -100},
                                                   {"6000", "Compras", "gasto", 100}}));
  // The receivable 1300 and the payable 2100 name a counterparty in the group, so they cancel out;
  // the sale and purchase lines name none and remain.
  EXPECT_EQ(c.eliminaciones,
            (std::vector<CuentaSaldo>{{"1300", "", "", 100}, {"2100", "", "", -100}}));
  EXPECT_EQ(c.saldos, (std::vector<CuentaSaldo>{{"4000", "Ventas", "ingreso", -100},
                                                {"6000", "Compras", "gasto", 100}}));
  EXPECT_TRUE(c.fallas.empty());
  EXPECT_TRUE(c.cuadra());
  EXPECT_EQ(c.saldo("1300"), 0);
  EXPECT_EQ(c.saldo("4000"), -100);
  Consolidado alterado = c;
  // The rows then add up to 1 + 100 instead of 0, which cuadra must notice from the current rows.
  alterado.saldos[0].saldo = 1;
  EXPECT_FALSE(alterado.cuadra());
}

TEST(Grupo, FailuresAndTheirTexts) {
  std::vector<AsientoLibro> asientos = kIntercompania;
  // Entry m puts one leg in each company, z names an outsider and then its own company, and c
  // leaves C's book 100 short on the credit side.
  asientos.push_back(asiento("m", "", {mov("1", 5, 0, de("A")), mov("1", 0, 5, de("B"))}));
  asientos.push_back(
      asiento("z", "", {mov("1", 5, 0, de("A", "Z")), mov("1", 0, 5, de("A", "A"))}));
  asientos.push_back(asiento("c", "", {mov("1", 1500, 1400, de("C"))}));
  const auto fallas = cuadre_por_empresa(asientos, kAB);
  std::vector<std::string> textos;
  for (const FallaDeGrupo& f : fallas) textos.push_back(f.texto());
  EXPECT_EQ(textos,
            (std::vector<std::string>{
                "el asiento m tiene patas de dos empresas: una operación entre compañías son "
                "dos asientos",
                "el asiento z declara contraparte 'Z', que no es del grupo",
                "el asiento z se declara contraparte de su propia empresa 'A'",
                "el libro de 'C' no cuadra: debe 1500 ≠ haber 1400",
            }));
  EXPECT_EQ(fallas[0], FallaDeGrupo(AsientoAcaballo{"m"}));
  const Consolidado c = consolidar({}, asientos, kAB);
  EXPECT_EQ(c.fallas, fallas);
  EXPECT_FALSE(c.cuadra());
  const auto libros = libros_por_empresa(asientos);
  // Entry m belongs to no single company, so it is filed under the marker; A keeps a1 and z.
  EXPECT_EQ(libros.at("(sin asignar)").size(), 1u);
  EXPECT_EQ(libros.at("A").size(), 2u);
}

TEST(Grupo, EmptyGroupAndRepeatedCompanies) {
  const Consolidado c = consolidar({}, kIntercompania, {});
  EXPECT_TRUE(c.empresas.empty() && c.saldos.empty() && c.agregados.empty() &&
              c.eliminaciones.empty());
  // With no companies listed, B and A are both foreign as counterparties, one failure per entry.
  ASSERT_EQ(c.fallas.size(), 2u);
  EXPECT_NE(c.fallas[0].como<ContraparteAjena>(), nullptr);
  const std::vector<Empresa> dos = {kAB[0], kAB[0]};
  EXPECT_EQ(consolidar({}, kIntercompania, dos).empresas.size(), 2u);
  const auto por =
      saldos_por_empresa({}, kIntercompania, {kAB[0], kAB[0], Empresa::nueva("Q", "", "")});
  // The map merges the repeated A, leaves out the unlisted B and keeps Q with no rows.
  ASSERT_EQ(por.size(), 2u);
  EXPECT_EQ(por.at("A"), (std::vector<CuentaSaldo>{{"1300", "", "", 100}, {"4000", "", "", -100}}));
  EXPECT_TRUE(por.at("Q").empty());
  EXPECT_EQ(neto(kIntercompania).size(), 4u);
}

}  // namespace
}  // namespace fesko::contabilidad::grupo
