// Generated books of several companies, both currencies and tags, posted by the library
// and by a plain reference that copies every text and sorts by std::string: every card,
// posting, balance, statement line and consolidated row must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fesko/contabilidad/divisa.hpp"
#include "fesko/contabilidad/estados.hpp"
#include "fesko/contabilidad/grupo.hpp"
#include "fesko/contabilidad/libro.hpp"
#include "fesko/contabilidad/memoria_p.hpp"
#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad {

// Rows as text in failure messages.
void PrintTo(const CuentaSaldo& s, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(s.codigo) << ", " << ::testing::PrintToString(s.nombre)
      << ", " << ::testing::PrintToString(s.tipo) << ", " << s.saldo << "}";
}

}  // namespace fesko::contabilidad

namespace fesko::contabilidad::libro {
namespace {

using namespace prueba;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Adds through unsigned values so that overflow wraps as the library's sums do: kMax + 1 gives
// kMin, where signed addition would be undefined.
std::int64_t mas(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
// The same for differences; menos(0, kMin) gives kMin again.
std::int64_t menos(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// One generated input: the chart, the entries in posting order of arrival, and the companies that
// form the group.
struct Libro {
  std::vector<CuentaInfo> plan;
  std::vector<AsientoLibro> asientos;
  std::vector<grupo::Empresa> empresas;
};

// Texts that sort apart only past 8 or 16 bytes (unless `cortos`: dates of at most 16
// bytes and ids of at most 8, as most books have), prefixes of each other, empty ones,
// bytes above 0x7F and zero bytes, repeated dates and ids (so that ties keep their order).
Libro generar(std::uint64_t semilla, int asientos, bool cortos = false) {
  // Each choice below draws from this one generator, so adding, removing or moving a draw changes
  // everything generated after it for the same seed.
  std::mt19937_64 azar(semilla);
  // Works on arrays and vectors alike, but needs at least one element, as the size is the divisor.
  const auto uno = [&azar](auto const& v) { return v[azar() % std::size(v)]; };
  const auto prob = [&azar](int por_ciento) { return static_cast<int>(azar() % 100) < por_ciento; };
  // The length is given because the constructor from a plain literal would stop at the zero byte
  // and leave "A".
  const std::string cero("A\0b", 3);
  const std::vector<std::string> codigos = {"1100",
                                            "1200",
                                            "1300",
                                            "2100",
                                            "2200",
                                            "3100",
                                            "4100",
                                            "4200",
                                            "5100",
                                            "6100",
                                            "11",
                                            "110",
                                            "1100\xC3\xA9",
                                            "",
                                            "0",
                                            "1100-una-subcuenta-larga",
                                            "1100-una-subcuenta-larguisima",
                                            "9999",
                                            "8000",
                                            "7000",
                                            "\xFF",
                                            cero};
  // The last two types are unknown to the statements, so their balances must show up in the trial
  // balance alone.
  const char* tipos[] = {"activo", "pasivo", "patrimonio", "ingreso", "costo", "gasto", "otro", ""};
  Libro l;
  // The chart takes most codes, a few twice; the rest are unknown to it.
  for (std::size_t k = 0; k < codigos.size(); ++k) {
    // Leaves out positions 4, 9, 14 and 19, that is "2200", "6100", "0" and "7000", so postings to
    // them have to open cards of their own.
    if (k % 5 == 4) continue;
    std::int64_t inicial = static_cast<std::int64_t>(azar() % 200'001) - 100'000;
    // Openings at the limits make later sums wrap, which both sides must do alike.
    if (prob(5)) inicial = prob(50) ? kMax : kMin;
    l.plan.push_back({codigos[k], "Cuenta " + std::to_string(k), uno(tipos), inicial});
    // The second row differs in name and opening balance, so picking the wrong one of the two is
    // visible in the comparison.
    if (prob(20)) l.plan.push_back({codigos[k], "Otra " + std::to_string(k), uno(tipos), 7});
  }
  // Either row of a repeated code can end up last, so the rule for duplicates is tested in both
  // orders.
  std::shuffle(l.plan.begin(), l.plan.end(), azar);
  const std::vector<std::string> empresas = {"E0", "E1", "E2", "E3", "E4"};
  for (const std::string& e : empresas) l.empresas.push_back(grupo::Empresa::nueva(e, e, ""));
  const std::vector<std::string> fechas_largas = {"2024-01-05 cierre del mes, primera parte",
                                                  "2024-01-05 cierre del mes, segunda parte",
                                                  "2024-01-05 cierre",
                                                  "2024-01-05 cierre ",
                                                  "2024-01-05 cierre B",
                                                  "2024-01-05 cierre A",
                                                  "2024-01-05 cierre\xFF",
                                                  "2024-01-05 cierre del mes, primera parte!"};
  const std::vector<std::string> ids_largos = {"asiento-0001", "asiento-0002", "asiento-",
                                               "asiento", "asiento-0001-b"};
  for (int n = 0; n < asientos; ++n) {
    AsientoLibro a;
    const int forma = static_cast<int>(azar() % 100);
    if (forma < 70) {
      // Just 15 different dates, so books of thousands of entries are full of ties that the id,
      // and then the input order, must settle.
      a.fecha = "2024-0" + std::to_string(1 + azar() % 3) + "-0" + std::to_string(1 + azar() % 5);
    } else if (forma < 80) {
      // Exactly 16 bytes, as in "2024-01-05T10:00": the longest date allowed when cortos is set.
      a.fecha =
          "2024-01-0" + std::to_string(1 + azar() % 5) + "T1" + std::to_string(azar() % 3) + ":00";
    } else if (forma < 90) {
      a.fecha = cortos ? "2024-01-05T10:0" : uno(fechas_largas);
    } else {
      // The two forms of "2024-01" differ by a trailing zero byte, which counts in a std::string
      // comparison and makes the longer one sort later.
      const std::vector<std::string> raras = {
          "", "2024-01", std::string("2024-01\0", 8), "2024", "\xC3\xA9", "2024-01-05", cero};
      a.fecha = uno(raras);
    }
    // Forty short ids repeat often; the long ones include "asiento-", exactly 8 bytes and a prefix
    // of others.
    a.id = prob(70) ? "A" + std::to_string(azar() % 40) : cortos ? "asiento" : uno(ids_largos);
    if (prob(3)) a.id = prob(50) ? std::string() : cero;
    // Equal but for trailing zero bytes.
    if (prob(3)) a.id = prob(50) ? std::string("A") : std::string("A\0", 2);
    const int d = static_cast<int>(azar() % 4);
    // Covers an empty text, a short one, a long one and one with an invalid byte and a zero byte;
    // the texts must come back byte for byte.
    a.descripcion = d == 0   ? std::string()
                    : d == 1 ? "d" + a.id
                    : d == 2 ? "Descripción bastante más larga que quince bytes " + a.id
                             : std::string("\xFF\0x", 3);
    // About half the entries get "x", the tag that comparar_todo uses to cut the journal.
    a.etiqueta = prob(50) ? "x" : prob(50) ? "y" : "";
    a.referencia = "r";
    // "X" is not among the listed companies, so its entries reach the ledger but must stay out of
    // the consolidation.
    const std::string empresa = prob(10) ? "X" : uno(empresas);
    // Zero lines is possible: such an entry is in the journal, yet posts nothing and belongs to no
    // company.
    const int lineas = static_cast<int>(azar() % 7);
    for (int m = 0; m < lineas; ++m) {
      std::int64_t monto = static_cast<std::int64_t>(azar() % 100'000);
      if (prob(5)) monto = -monto;
      // Amounts at or next to the limits drive the running balances past the range of i64.
      if (prob(2)) monto = prob(50) ? kMax - static_cast<std::int64_t>(azar() % 3) : kMin;
      // Even lines are debits and odd ones credits, with unrelated amounts, so entries generally
      // do not balance.
      Movimiento mov{uno(codigos), 0, 0, {}};
      (m % 2 == 0 ? mov.debe : mov.haber) = monto;
      // Some lines carry both sides, so a posting has to apply debit minus credit and not just one
      // of them.
      if (prob(10)) (m % 2 == 0 ? mov.haber : mov.debe) = static_cast<std::int64_t>(azar() % 50);
      // Most movements carry their entry's company; a few none or another one.
      std::string suya = empresa;
      // The empty text leaves the line without a company tag, because con drops blank values;
      // another company makes the entry straddle two. Both must exclude the whole entry from the
      // group's rows.
      if (prob(3)) suya = prob(50) ? std::string() : uno(empresas);
      Dimensiones etiquetas = Dimensiones{}.con("empresa", suya);
      // A quarter of the lines name a counterparty. About a fifth of these is "Z", outside the
      // group, and the others can even be the entry's own company.
      if (prob(25))
        etiquetas = std::move(etiquetas).con("contraparte", prob(80) ? uno(empresas) : "Z");
      if (prob(60)) etiquetas = std::move(etiquetas).con("zona", prob(50) ? "norte" : "sur");
      mov.dimensiones = std::move(etiquetas);
      a.movimientos.push_back(std::move(mov));
    }
    l.asientos.push_back(std::move(a));
  }
  return l;
}

// The reference: every text copied, entries and cards ordered by std::stable_sort.
struct Asiento {
  std::string asiento, fecha, descripcion;
  // Here saldo is the running balance of the card just after this posting.
  std::int64_t debe, haber, saldo;
};
// One account of the ledger. Its saldo starts at the opening balance and moves with each posting,
// whereas the two totals start at 0 and leave the opening out.
struct Tarjeta {
  std::string codigo, nombre, tipo;
  std::int64_t saldo_inicial = 0;
  std::vector<Asiento> movimientos;
  std::int64_t total_debe = 0, total_haber = 0, saldo = 0;
};

// Orders by date, then by id, both byte by byte; entries equal in both keep their input order
// thanks to the stable sort. The pointers refer to the caller's entries, which must outlive the
// result.
std::vector<const AsientoLibro*> orden_de_referencia(std::vector<const AsientoLibro*> orden) {
  std::stable_sort(orden.begin(), orden.end(), [](const AsientoLibro* a, const AsientoLibro* b) {
    if (a->fecha != b->fecha) return a->fecha < b->fecha;
    return a->id < b->id;
  });
  return orden;
}

// Builds the expected ledger in three steps: a card per chart row, then the postings in
// chronological order, then the cards sorted by code.
std::vector<Tarjeta> mayor_de_referencia(const Libro& l) {
  std::vector<Tarjeta> cards;
  std::map<std::string, std::size_t> indice;
  for (const CuentaInfo& c : l.plan) {
    // A repeated code overwrites its index, so postings go to the later card and the earlier one
    // keeps just its opening balance.
    indice[c.codigo] = cards.size();
    cards.push_back({c.codigo, c.nombre, c.tipo, c.saldo_inicial, {}, 0, 0, c.saldo_inicial});
  }
  std::vector<const AsientoLibro*> todos;
  for (const AsientoLibro& a : l.asientos) todos.push_back(&a);
  for (const AsientoLibro* a : orden_de_referencia(todos)) {
    for (const Movimiento& m : a->movimientos) {
      auto it = indice.find(m.cuenta);
      // An account unknown to the chart gets a card on its first posting, with its code as the
      // name, no type and a zero opening.
      if (it == indice.end()) {
        it = indice.emplace(m.cuenta, cards.size()).first;
        cards.push_back({m.cuenta, m.cuenta, "", 0, {}, 0, 0, 0});
      }
      // The reference is taken after the possible push_back above, which may reallocate cards and
      // would leave an earlier one dangling.
      Tarjeta& t = cards[it->second];
      t.total_debe = mas(t.total_debe, m.debe);
      t.total_haber = mas(t.total_haber, m.haber);
      t.saldo = mas(t.saldo, menos(m.debe, m.haber));
      // Recorded after the balance is updated. With an opening of 100 and a debit of 30, the
      // posting shows 130.
      t.movimientos.push_back({a->id, a->fecha, a->descripcion, m.debe, m.haber, t.saldo});
    }
  }
  // Sorting has to wait until the postings are done, because indice holds positions in cards.
  // Being stable, it keeps repeated codes in chart order.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const Tarjeta& a, const Tarjeta& b) { return a.codigo < b.codigo; });
  return cards;
}

// Compares card by card and posting by posting. A failed ASSERT leaves this function but not its
// caller, so the other comparisons still run.
void comparar_mayor(const LibroMayor& m, const std::vector<Tarjeta>& ref) {
  // The sizes must agree before the loop indexes both lists by the same position.
  ASSERT_EQ(m.cuentas.size(), ref.size());
  std::int64_t debe = 0, haber = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    const CuentaMayor& c = m.cuentas[k];
    const Tarjeta& t = ref[k];
    ASSERT_EQ(c.codigo, t.codigo) << k;
    EXPECT_EQ(c.nombre, t.nombre) << t.codigo;
    EXPECT_EQ(c.tipo, t.tipo) << t.codigo;
    EXPECT_EQ(c.saldo_inicial, t.saldo_inicial) << t.codigo;
    EXPECT_EQ(c.total_debe, t.total_debe) << t.codigo;
    EXPECT_EQ(c.total_haber, t.total_haber) << t.codigo;
    EXPECT_EQ(c.saldo, t.saldo) << t.codigo;
    ASSERT_EQ(c.movimientos.size(), t.movimientos.size()) << t.codigo;
    for (std::size_t j = 0; j < t.movimientos.size(); ++j) {
      const MovimientoMayor& p = c.movimientos[j];
      const Asiento& q = t.movimientos[j];
      ASSERT_EQ(p.asiento(), q.asiento) << t.codigo << " " << j;
      ASSERT_EQ(p.fecha(), q.fecha) << t.codigo << " " << j;
      ASSERT_EQ(p.descripcion(), q.descripcion) << t.codigo << " " << j;
      ASSERT_EQ(p.debe, q.debe) << t.codigo << " " << j;
      ASSERT_EQ(p.haber, q.haber) << t.codigo << " " << j;
      ASSERT_EQ(p.saldo, q.saldo) << t.codigo << " " << j;
    }
    debe = mas(debe, t.total_debe);
    haber = mas(haber, t.total_haber);
  }
  // The ledger's totals are the sums over the cards, so opening balances play no part in them.
  EXPECT_EQ(m.total_debe, debe);
  EXPECT_EQ(m.total_haber, haber);
}

// Keeps one row per card, including repeated codes and zero balances; the statements drop the
// zeros later.
std::vector<CuentaSaldo> saldos_de(const std::vector<Tarjeta>& ref) {
  std::vector<CuentaSaldo> out;
  for (const Tarjeta& t : ref) out.push_back({t.codigo, t.nombre, t.tipo, t.saldo});
  return out;
}

// Compares whole entries in order, then the totals added up from their lines with wrapping sums.
void comparar_diario(const LibroDiario& d, const std::vector<const AsientoLibro*>& ref) {
  ASSERT_EQ(d.asientos.size(), ref.size());
  std::int64_t debe = 0, haber = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    ASSERT_EQ(d.asientos[k], *ref[k]) << k;
    for (const Movimiento& m : ref[k]->movimientos) {
      debe = mas(debe, m.debe);
      haber = mas(haber, m.haber);
    }
  }
  EXPECT_EQ(d.total_debe, debe);
  EXPECT_EQ(d.total_haber, haber);
}

// The statements of the reference balances, line by line.
void comparar_estados(const std::vector<CuentaSaldo>& saldos) {
  std::vector<CuentaSaldo> orden = saldos;
  std::stable_sort(orden.begin(), orden.end(),
                   [](const CuentaSaldo& a, const CuentaSaldo& b) { return a.codigo < b.codigo; });
  BalanceComprobacion c;
  std::map<std::string, std::vector<RenglonBalance>> lineas;
  std::map<std::string, std::int64_t> totales;
  for (const CuentaSaldo& s : orden) {
    // A balance fills one column of the trial balance: debit if positive, credit with its sign
    // turned if negative. Zero gives no row.
    if (s.saldo > 0) {
      c.filas.push_back({s.codigo, s.nombre, s.saldo, 0});
      c.total_deudor = mas(c.total_deudor, s.saldo);
    } else if (s.saldo < 0) {
      c.filas.push_back({s.codigo, s.nombre, 0, menos(0, s.saldo)});
      c.total_acreedor = mas(c.total_acreedor, menos(0, s.saldo));
    }
    if (s.saldo == 0) continue;
    // Credit-side types are shown with the sign turned: an income balance of -1000 becomes a line
    // of 1000.
    const bool acreedora = s.tipo == kPasivo || s.tipo == kPatrimonio || s.tipo == kIngreso;
    const std::int64_t monto = acreedora ? menos(0, s.saldo) : s.saldo;
    // Grouped by the type's text, so unknown types gather under keys that the checks below do not
    // read.
    lineas[s.tipo].push_back({s.codigo, s.nombre, monto});
    totales[s.tipo] = mas(totales[s.tipo], monto);
  }
  const BalanceComprobacion bc = balance_comprobacion(saldos);
  EXPECT_EQ(bc.filas, c.filas);
  EXPECT_EQ(bc.total_deudor, c.total_deudor);
  EXPECT_EQ(bc.total_acreedor, c.total_acreedor);
  // Income less costs less expenses. Looking up a type with no lines creates it with total 0,
  // which is the expected figure.
  const std::int64_t resultado =
      menos(menos(totales[std::string(kIngreso)], totales[std::string(kCosto)]),
            totales[std::string(kGasto)]);
  const EstadoResultados er = estado_resultados(saldos);
  EXPECT_EQ(er.ingresos, lineas[std::string(kIngreso)]);
  EXPECT_EQ(er.costos, lineas[std::string(kCosto)]);
  EXPECT_EQ(er.gastos, lineas[std::string(kGasto)]);
  EXPECT_EQ(er.resultado, resultado);
  const BalanceGeneral bg = balance_general(saldos);
  EXPECT_EQ(bg.activos, lineas[std::string(kActivo)]);
  EXPECT_EQ(bg.pasivos, lineas[std::string(kPasivo)]);
  EXPECT_EQ(bg.patrimonio, lineas[std::string(kPatrimonio)]);
  EXPECT_EQ(bg.total_activos, totales[std::string(kActivo)]);
  EXPECT_EQ(bg.total_pasivos, totales[std::string(kPasivo)]);
  EXPECT_EQ(bg.total_patrimonio, totales[std::string(kPatrimonio)]);
  EXPECT_EQ(bg.resultado, resultado);
  // The second currency, at a rate of 3.75 and without one.
  const auto convertir = [](std::int64_t monto, std::int64_t tasa) -> std::int64_t {
    // Without a positive rate there is no conversion, and this also avoids dividing by zero.
    if (tasa <= 0) return 0;
    __extension__ typedef __int128 i128;
    // The product is taken in 128 bits because 100 times a large balance does not fit in 64.
    // Division drops the fraction: 1000 at 375 gives 100000 / 375 = 266.
    const i128 q = static_cast<i128>(monto) * 100 / tasa;
    // A quotient outside i64 becomes the nearest limit, unlike the sums above, which wrap.
    return q > kMax ? kMax : q < kMin ? kMin : static_cast<std::int64_t>(q);
  };
  for (const std::int64_t tasa : {std::int64_t{375}, std::int64_t{0}}) {
    const divisa::BalanceBimoneda b = divisa::balance_general_bimoneda(saldos, tasa);
    EXPECT_EQ(b.activos, (divisa::Bimoneda{bg.total_activos, convertir(bg.total_activos, tasa)}));
    EXPECT_EQ(b.pasivos, (divisa::Bimoneda{bg.total_pasivos, convertir(bg.total_pasivos, tasa)}));
    EXPECT_EQ(b.patrimonio,
              (divisa::Bimoneda{bg.total_patrimonio, convertir(bg.total_patrimonio, tasa)}));
    EXPECT_EQ(b.resultado, (divisa::Bimoneda{resultado, convertir(resultado, tasa)}));
    EXPECT_EQ(divisa::resultado_bimoneda(saldos, tasa),
              (divisa::Bimoneda{resultado, convertir(resultado, tasa)}));
  }
}

// The group's aggregated, eliminated and consolidated rows, from the tags of each entry.
void comparar_consolidado(const Libro& l) {
  std::set<std::string> ids;
  for (const grupo::Empresa& e : l.empresas) ids.insert(e.id);
  std::map<std::string, const CuentaInfo*> plan;
  // A later row of the same code replaces the earlier one, the same choice as in the ledger. The
  // pointers stay valid because the chart is not changed here.
  for (const CuentaInfo& c : l.plan) plan[c.codigo] = &c;
  const auto fila = [&plan](const std::string& codigo, std::int64_t saldo) -> CuentaSaldo {
    const auto it = plan.find(codigo);
    // An account unknown to the chart has an empty name here, whereas its ledger card takes the
    // code as its name.
    if (it == plan.end()) return {codigo, "", "", saldo};
    return {codigo, it->second->nombre, it->second->tipo, saldo};
  };
  std::map<std::string, std::int64_t> agregado, eliminado;
  for (const AsientoLibro& a : l.asientos) {
    std::optional<std::string> empresa;
    // Starts false for an entry without movements, which has no company to belong to.
    bool una = !a.movimientos.empty();
    for (const Movimiento& m : a.movimientos) {
      const auto e = m.dimensiones.crudo("empresa");
      // One untagged line or a second company is enough to rule the entry out, and nothing sets
      // the flag back to true.
      if (!e || (empresa && *empresa != *e)) una = false;
      if (e) empresa = e;
    }
    // The order of the two tests matters: una being true means some movement set empresa, so it
    // can be dereferenced.
    if (!una || !ids.count(*empresa)) continue;
    for (const Movimiento& m : a.movimientos) {
      agregado[m.cuenta] = mas(agregado[m.cuenta], menos(m.debe, m.haber));
      const auto c = m.dimensiones.crudo("contraparte");
      // Any listed company counts as a counterparty, the entry's own included, since the two are
      // not compared.
      if (c && ids.count(*c))
        eliminado[m.cuenta] = mas(eliminado[m.cuenta], menos(m.debe, m.haber));
    }
  }
  std::vector<CuentaSaldo> agregados, eliminaciones, saldos;
  for (const auto& [codigo, s] : agregado) agregados.push_back(fila(codigo, s));
  for (const auto& [codigo, s] : eliminado) eliminaciones.push_back(fila(codigo, s));
  std::map<std::string, std::int64_t> neto = agregado;
  // Each eliminated code was aggregated first, so this adds no new accounts. An aggregate of 100
  // with 100 eliminated leaves 0, and the loop below drops that row, though it stays in the two
  // lists above.
  for (const auto& [codigo, s] : eliminado) neto[codigo] = menos(neto[codigo], s);
  for (const auto& [codigo, s] : neto) {
    if (s != 0) saldos.push_back(fila(codigo, s));
  }
  const grupo::Consolidado c = grupo::consolidar(l.plan, l.asientos, l.empresas);
  EXPECT_EQ(c.agregados, agregados);
  EXPECT_EQ(c.eliminaciones, eliminaciones);
  EXPECT_EQ(c.saldos, saldos);
  std::vector<std::string> empresas;
  for (const grupo::Empresa& e : l.empresas) empresas.push_back(e.id);
  EXPECT_EQ(c.empresas, empresas);
}

// Runs one book through the ledger, the journals, the statements and the consolidation. The
// reference balances, not the library's, feed the statement checks, so an error in the ledger does
// not carry over into them.
void comparar_todo(const Libro& l) {
  const std::vector<Tarjeta> ref = mayor_de_referencia(l);
  const LibroMayor m = libro_mayor(l.plan, l.asientos);
  comparar_mayor(m, ref);
  const std::vector<CuentaSaldo> saldos = saldos_de(ref);
  EXPECT_EQ(m.saldos_finales(), saldos);
  // The shortcut to the balances must give the same rows as building the full ledger.
  EXPECT_EQ(saldos_finales(l.plan, l.asientos), saldos);
  std::vector<const AsientoLibro*> todos, cortados;
  for (const AsientoLibro& a : l.asientos) {
    todos.push_back(&a);
    // Both bounds are inclusive and compared as text, so "2024-01-03T10:00" is inside the range,
    // being longer than the lower bound it begins with.
    if (a.fecha >= "2024-01-03" && a.fecha <= "2024-02-04" && a.etiqueta == "x") {
      cortados.push_back(&a);
    }
  }
  const std::vector<const AsientoLibro*> orden = orden_de_referencia(todos);
  // Compares pointers, not contents, so two identical entries returned in swapped order would
  // still be caught.
  EXPECT_EQ(cronologico(l.asientos), orden);
  comparar_diario(libro_diario(l.asientos), orden);
  comparar_diario(libro_diario_periodo(l.asientos, "2024-01-03", "2024-02-04", "x"),
                  orden_de_referencia(cortados));
  comparar_estados(saldos);
  comparar_consolidado(l);
}

TEST(MayorDiferencial, GeneratedBooksAgreeWithTheReference) {
  for (const std::uint64_t semilla : {1u, 2u, 3u, 4u, 5u}) {
    // Names the seed in a failure message, which is enough to generate the same book again.
    SCOPED_TRACE(semilla);
    comparar_todo(generar(semilla, 3000));
  }
}

// Dates and ids short enough that each entry's place is one packed integer.
TEST(MayorDiferencial, BooksOfShortTextsAgreeWithTheReference) {
  for (const std::uint64_t semilla : {21u, 22u, 23u}) {
    SCOPED_TRACE(semilla);
    comparar_todo(generar(semilla, 3000, true));
  }
}

// Enough lines that the postings and the passes' tables are mapped apart from the heap.
TEST(MayorDiferencial, ALargeBookAgreesWithTheReference) {
  const Libro l = generar(77, 50'000);
  std::size_t lineas = 0;
  for (const AsientoLibro& a : l.asientos) lineas += a.movimientos.size();
  // Checks that the postings really reach the threshold in bytes; otherwise the test would pass
  // without trying the mapped storage.
  ASSERT_GE(lineas * sizeof(MovimientoMayor), detail::kMapeoDesde);
  comparar_todo(l);
}

TEST(MayorDiferencial, EmptyBooks) {
  // No chart, no entries and no companies at all.
  comparar_todo({});
  Libro l = generar(9, 40);
  // Without a chart, each card has to come from a posting.
  l.plan.clear();
  comparar_todo(l);
  // Now there are no cards either, but the journal must still list the entries.
  for (AsientoLibro& a : l.asientos) a.movimientos.clear();
  comparar_todo(l);
}

// A card copied out of its ledger keeps the postings and their texts alive, and so
// does a copy of the ledger; both read as the original did.
TEST(MayorDiferencial, CardsOutliveTheirLedger) {
  const Libro l = generar(11, 3000);
  const std::vector<Tarjeta> ref = mayor_de_referencia(l);
  // Declared outside the block so that both outlive the ledger they are copied from.
  CuentaMayor card;
  LibroMayor copia;
  {
    const LibroMayor m = libro_mayor(l.plan, l.asientos);
    ASSERT_GT(m.cuentas.size(), 3u);
    card = m.cuentas[3];
    copia = m;
    // A second ledger built from the same input must compare equal, though its texts are stored
    // separately.
    EXPECT_EQ(libro_mayor(l.plan, l.asientos).cuentas, m.cuentas);
  }
  comparar_mayor(copia, ref);
  ASSERT_FALSE(card.movimientos.empty());
  EXPECT_EQ(card, copia.cuentas[3]);
  EXPECT_EQ(card.movimientos.back().descripcion(), ref[3].movimientos.back().descripcion);
  // The running balance of the last posting is the final balance of the card.
  EXPECT_EQ(card.movimientos.back().saldo, ref[3].saldo);
}

// The tables of plain values, on either side of the mapping threshold.
TEST(MayorDiferencial, TablesOnBothSidesOfTheThreshold) {
  // The elements take 8 bytes each, so the second size lies just above the threshold while ten
  // elements lie far below it.
  for (const std::size_t n : {std::size_t{10}, detail::kMapeoDesde / 8 + 3}) {
    detail::Tabla<std::uint64_t> t(n);
    for (std::size_t k = 0; k < n; ++k) t[k] = k * 3;
    // Goes one past the initial size, so the table has to grow and keep its contents.
    t.push_back(1);
    std::uint64_t s = 0;
    for (const std::uint64_t x : t) s += x;
    // The values are 0, 3, 6 and so on, plus the final 1: for n = 10 the sum is 3 * 45 + 1 = 136.
    EXPECT_EQ(s, 3 * (n * (n - 1) / 2) + 1);
  }
}

}  // namespace
}  // namespace fesko::contabilidad::libro
