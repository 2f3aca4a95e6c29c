#include "fesko/contabilidad/libro.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "fesko/contabilidad/indice_p.hpp"
#include "fesko/contabilidad/memoria_p.hpp"
#include "fesko/contabilidad/monto_p.hpp"

namespace fesko::contabilidad::libro {

using detail::resta;
using detail::suma;

bool operator==(const MovimientoMayor& a, const MovimientoMayor& b) {
  return a.asiento() == b.asiento() && a.fecha() == b.fecha() &&
         a.descripcion() == b.descripcion() && a.debe == b.debe && a.haber == b.haber &&
         a.saldo == b.saldo;
}

CuentaSaldo CuentaMayor::a_saldo() const { return {codigo, nombre, tipo, saldo}; }

std::vector<CuentaSaldo> LibroMayor::saldos_finales() const {
  std::vector<CuentaSaldo> out;
  out.reserve(cuentas.size());
  for (const CuentaMayor& c : cuentas) out.push_back(c.a_saldo());
  return out;
}

const CuentaMayor* LibroMayor::cuenta(std::string_view codigo) const {
  for (const CuentaMayor& c : cuentas) {
    if (c.codigo == codigo) return &c;
  }
  return nullptr;
}

namespace {

template <class T>
using Tabla = detail::Tabla<T>;

// Eight bytes of `s` from `desde`, the first the most significant, zeros past the end:
// words compare as the bytes do (unsigned), and a text ending inside equal words is a
// prefix of the other.
std::uint64_t palabra(std::string_view s, std::size_t desde) {
  std::uint64_t w = 0;
  if (desde + 8 <= s.size()) {
    std::memcpy(&w, s.data() + desde, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(w) : w;
  }
  std::size_t k = desde;
  for (; k < s.size(); ++k) w = (w << 8) | static_cast<unsigned char>(s[k]);
  return k > desde ? w << (8 * (8 - (k - desde))) : 0;
}

std::uint32_t largo(const std::string& s) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), 0xFFFF'FFFF));
}

// An entry's place in the chronological order, compared without reaching the entry
// unless a date runs past 16 bytes or an id past 8 with those bytes equal.
struct Clave {
  std::uint64_t fecha0;
  std::uint64_t fecha1;
  std::uint64_t id;
  std::uint32_t largo_fecha;
  std::uint32_t largo_id;
  std::size_t pos;  // in the order given, the last tie-break
};

template <class Entrada>
Tabla<std::size_t> cronologia_general(std::size_t n, Entrada entrada) {
  Tabla<Clave> claves;
  claves.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const AsientoLibro& a = entrada(k);
    claves.push_back({palabra(a.fecha, 0), palabra(a.fecha, 8), palabra(a.id, 0), largo(a.fecha),
                      largo(a.id), k});
  }
  std::sort(claves.begin(), claves.end(), [&entrada](const Clave& a, const Clave& b) {
    if (a.fecha0 != b.fecha0) return a.fecha0 < b.fecha0;
    if (a.fecha1 != b.fecha1) return a.fecha1 < b.fecha1;
    if (a.largo_fecha <= 16 && b.largo_fecha <= 16) {
      if (a.largo_fecha != b.largo_fecha) return a.largo_fecha < b.largo_fecha;
    } else if (const int c = entrada(a.pos).fecha.compare(entrada(b.pos).fecha); c != 0) {
      return c < 0;
    }
    if (a.id != b.id) return a.id < b.id;
    if (a.largo_id <= 8 && b.largo_id <= 8) {
      if (a.largo_id != b.largo_id) return a.largo_id < b.largo_id;
    } else if (const int c = entrada(a.pos).id.compare(entrada(b.pos).id); c != 0) {
      return c < 0;
    }
    return a.pos < b.pos;
  });
  Tabla<std::size_t> orden;
  orden.reserve(n);
  for (const Clave& c : claves) orden.push_back(c.pos);
  return orden;
}

std::uint32_t bits_de(std::size_t n) {
  std::uint32_t b = 1;
  while (b < 64 && (n >> b) != 0) ++b;
  return b;
}

// The positions 0..n-1 of the entries `entrada(k)` in chronological order: by fecha,
// then id, then position, so that an unstable sort gives the stable order.
//
// Books date their entries with few distinct dates of up to 16 bytes and give ids of
// up to 8: then each entry's place fits one 128-bit integer (the rank of its date, its
// id's bytes and length, its position), and the sort compares integers. Other books
// are sorted by a key that reaches the texts when they are long.
template <class Entrada>
Tabla<std::size_t> cronologia(std::size_t n, Entrada entrada) {
  __extension__ typedef unsigned __int128 u128;
  detail::IndiceCodigos indice(64);
  std::vector<std::string_view> fechas;
  Tabla<std::uint32_t> fecha_de;
  fecha_de.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const AsientoLibro& a = entrada(k);
    if (a.fecha.size() > 16 || a.id.size() > 8) return cronologia_general(n, entrada);
    std::size_t f = indice.buscar_o_poner(a.fecha, fechas.size());
    if (f == detail::IndiceCodigos::kNinguna) {
      f = fechas.size();
      fechas.push_back(a.fecha);
    }
    fecha_de.push_back(static_cast<std::uint32_t>(f));
  }
  const std::uint32_t bits_pos = bits_de(n);
  const std::uint32_t bits_fecha = bits_de(fechas.size());
  if (bits_pos + bits_fecha > 60) return cronologia_general(n, entrada);
  std::vector<std::uint32_t> por_texto(fechas.size());
  for (std::size_t f = 0; f < fechas.size(); ++f) por_texto[f] = static_cast<std::uint32_t>(f);
  std::sort(por_texto.begin(), por_texto.end(),
            [&fechas](std::uint32_t a, std::uint32_t b) { return fechas[a] < fechas[b]; });
  std::vector<std::uint32_t> rango(fechas.size());
  for (std::size_t r = 0; r < por_texto.size(); ++r) {
    rango[por_texto[r]] = static_cast<std::uint32_t>(r);
  }
  Tabla<u128> claves;
  claves.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& id = entrada(k).id;
    const u128 c = (u128{rango[fecha_de[k]]} << (68 + bits_pos)) |
                   (u128{palabra(id, 0)} << (4 + bits_pos)) | (u128{id.size()} << bits_pos) | k;
    claves.push_back(c);
  }
  std::sort(claves.begin(), claves.end());
  Tabla<std::size_t> orden;
  orden.reserve(n);
  const u128 mascara = (u128{1} << bits_pos) - 1;
  for (const u128 c : claves) orden.push_back(static_cast<std::size_t>(c & mascara));
  return orden;
}

void ordenar(std::vector<const AsientoLibro*>& orden) {
  const Tabla<std::size_t> posiciones = cronologia(
      orden.size(), [&orden](std::size_t k) -> const AsientoLibro& { return *orden[k]; });
  std::vector<const AsientoLibro*> ordenados;
  ordenados.reserve(orden.size());
  for (const std::size_t k : posiciones) ordenados.push_back(orden[k]);
  orden = std::move(ordenados);
}

// The card of every movement. Card k < plan.size() is plan[k] (a code listed twice
// posts on its later card); later cards are the unknown codes in order of appearance.
// Codes are looked up as views of the chart and of the entries, which outlive the call.
class Tarjetas {
 public:
  explicit Tarjetas(const std::vector<CuentaInfo>& plan) : plan_(plan), indice_(plan.size()) {
    for (std::size_t k = 0; k < plan.size(); ++k) indice_.poner(plan[k].codigo, k);
  }

  std::size_t de(const std::string& codigo) {
    const std::size_t nueva = plan_.size() + desconocidas_.size();
    const std::size_t k = indice_.buscar_o_poner(codigo, nueva);
    if (k != detail::IndiceCodigos::kNinguna) return k;
    desconocidas_.push_back(codigo);
    return nueva;
  }

  std::size_t size() const { return plan_.size() + desconocidas_.size(); }
  std::string_view codigo(std::size_t k) const {
    return k < plan_.size() ? std::string_view(plan_[k].codigo) : desconocidas_[k - plan_.size()];
  }

  // The card positions by code, stable.
  std::vector<std::size_t> por_codigo() const {
    std::vector<std::size_t> orden(size());
    for (std::size_t k = 0; k < orden.size(); ++k) orden[k] = k;
    std::stable_sort(orden.begin(), orden.end(),
                     [this](std::size_t a, std::size_t b) { return codigo(a) < codigo(b); });
    return orden;
  }

  // The card's chart fields, or those of an unknown code (named by it, no type).
  void llenar(std::size_t k, CuentaMayor& card) const {
    if (k < plan_.size()) {
      card.codigo = plan_[k].codigo;
      card.nombre = plan_[k].nombre;
      card.tipo = plan_[k].tipo;
      card.saldo_inicial = plan_[k].saldo_inicial;
    } else {
      card.codigo = codigo(k);
      card.nombre = card.codigo;
      card.tipo.clear();
      card.saldo_inicial = 0;
    }
  }

  std::int64_t saldo_inicial(std::size_t k) const {
    return k < plan_.size() ? plan_[k].saldo_inicial : 0;
  }

 private:
  const std::vector<CuentaInfo>& plan_;
  detail::IndiceCodigos indice_;
  std::vector<std::string_view> desconocidas_;
};

// One movement as the posting walk reads it.
struct Pata {
  std::size_t cuenta;
  std::int64_t debe;
  std::int64_t haber;
};

// Storage for `n` values that are written before they are read, left unwritten until
// then: filling fresh memory once is all a large table costs.
template <class T>
class Crudo {
 public:
  Crudo() = default;
  explicit Crudo(std::size_t n)
      : datos_(n > 0 ? detail::Asignador<T>{}.allocate(n) : nullptr), n_(n) {}
  Crudo(const Crudo&) = delete;
  Crudo& operator=(const Crudo&) = delete;
  ~Crudo() {
    static_assert(std::is_trivially_destructible_v<T>);
    if (datos_) detail::Asignador<T>{}.deallocate(datos_, n_);
  }
  T* data() const { return datos_; }

 private:
  T* datos_ = nullptr;
  std::size_t n_ = 0;
};

// What the cards of one ledger share: every posting, card after card, and the entries'
// headers and texts, once each.
struct Memoria {
  Memoria(std::size_t lineas, std::size_t asientos, std::size_t bytes)
      : movimientos(lineas), encabezados(asientos), textos(bytes) {}

  Crudo<MovimientoMayor> movimientos;
  Crudo<EncabezadoAsiento> encabezados;  // input order
  Crudo<char> textos;
};

void copiar_encabezados(const std::vector<AsientoLibro>& asientos, Memoria& m) {
  char* p = m.textos.data();
  const auto copiar = [&p](const std::string& s) {
    const std::string_view v(p, s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
    return v;
  };
  EncabezadoAsiento* e = m.encabezados.data();
  for (const AsientoLibro& a : asientos) {
    const std::string_view id = copiar(a.id);
    const std::string_view fecha = copiar(a.fecha);
    new (e++) EncabezadoAsiento{id, fecha, copiar(a.descripcion)};
  }
}

}  // namespace

bool operator==(const CuentaMayor& a, const CuentaMayor& b) {
  return a.codigo == b.codigo && a.nombre == b.nombre && a.tipo == b.tipo &&
         a.saldo_inicial == b.saldo_inicial && std::ranges::equal(a.movimientos, b.movimientos) &&
         a.total_debe == b.total_debe && a.total_haber == b.total_haber && a.saldo == b.saldo;
}

std::vector<const AsientoLibro*> cronologico(const std::vector<AsientoLibro>& asientos) {
  std::vector<const AsientoLibro*> orden;
  orden.reserve(asientos.size());
  for (const AsientoLibro& a : asientos) orden.push_back(&a);
  ordenar(orden);
  return orden;
}

LibroMayor libro_mayor(const std::vector<CuentaInfo>& plan,
                       const std::vector<AsientoLibro>& asientos) {
  // In input order: each movement's card and amounts, each entry's first movement,
  // each card's count, the bytes of the texts.
  Tarjetas tarjetas(plan);
  std::size_t lineas = 0;
  for (const AsientoLibro& a : asientos) lineas += a.movimientos.size();
  Tabla<Pata> patas;
  patas.reserve(lineas);
  Tabla<std::size_t> inicio;
  inicio.reserve(asientos.size() + 1);
  std::vector<std::size_t> cuantos(plan.size(), 0);
  std::size_t bytes = 0;
  for (const AsientoLibro& a : asientos) {
    inicio.push_back(patas.size());
    bytes += a.id.size() + a.fecha.size() + a.descripcion.size();
    for (const Movimiento& m : a.movimientos) {
      const std::size_t c = tarjetas.de(m.cuenta);
      if (c == cuantos.size()) cuantos.push_back(0);
      ++cuantos[c];
      patas.push_back({c, m.debe, m.haber});
    }
  }
  inicio.push_back(patas.size());
  const Tabla<std::size_t> orden = cronologia(
      asientos.size(), [&asientos](std::size_t k) -> const AsientoLibro& { return asientos[k]; });

  const auto memoria = std::make_shared<Memoria>(lineas, asientos.size(), bytes);
  copiar_encabezados(asientos, *memoria);
  // Each card's postings in one run, the cards one after another.
  const std::size_t n = tarjetas.size();
  std::vector<std::size_t> desde(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) desde[k + 1] = desde[k] + cuantos[k];
  struct Corriente {
    MovimientoMayor* siguiente;
    std::int64_t debe = 0;
    std::int64_t haber = 0;
    std::int64_t saldo = 0;
  };
  std::vector<Corriente> corriente;
  corriente.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    corriente.push_back({memoria->movimientos.data() + desde[k], 0, 0, tarjetas.saldo_inicial(k)});
  }
  const EncabezadoAsiento* encabezados = memoria->encabezados.data();
  constexpr std::size_t kAdelanto = 16;
  for (std::size_t r = 0; r < orden.size(); ++r) {
    // The walk jumps between entries: their movements are asked for ahead.
    if (r + kAdelanto < orden.size()) __builtin_prefetch(&inicio[orden[r + kAdelanto]]);
    if (r + kAdelanto / 2 < orden.size()) {
      __builtin_prefetch(patas.data() + inicio[orden[r + kAdelanto / 2]]);
    }
    const std::size_t k = orden[r];
    const EncabezadoAsiento* e = encabezados + k;
    for (std::size_t j = inicio[k]; j < inicio[k + 1]; ++j) {
      const Pata& p = patas[j];
      Corriente& c = corriente[p.cuenta];
      c.debe = suma(c.debe, p.debe);
      c.haber = suma(c.haber, p.haber);
      c.saldo = suma(c.saldo, resta(p.debe, p.haber));
      new (c.siguiente++) MovimientoMayor{e, p.debe, p.haber, c.saldo};
    }
  }

  LibroMayor mayor;
  mayor.cuentas.reserve(n);
  const std::shared_ptr<const void> compartida = memoria;
  for (const std::size_t k : tarjetas.por_codigo()) {
    CuentaMayor card;
    tarjetas.llenar(k, card);
    card.movimientos = {memoria->movimientos.data() + desde[k], cuantos[k]};
    card.total_debe = corriente[k].debe;
    card.total_haber = corriente[k].haber;
    card.saldo = corriente[k].saldo;
    card.memoria = compartida;
    mayor.total_debe = suma(mayor.total_debe, card.total_debe);
    mayor.total_haber = suma(mayor.total_haber, card.total_haber);
    mayor.cuentas.push_back(std::move(card));
  }
  return mayor;
}

// The ledger's closing balances without its postings: wrapping sums do not depend on
// the order they are taken in.
std::vector<CuentaSaldo> saldos_finales(const std::vector<CuentaInfo>& plan,
                                        const std::vector<AsientoLibro>& asientos) {
  Tarjetas tarjetas(plan);
  std::vector<std::int64_t> saldo;
  saldo.reserve(plan.size());
  for (const CuentaInfo& c : plan) saldo.push_back(c.saldo_inicial);
  for (const AsientoLibro& a : asientos) {
    for (const Movimiento& m : a.movimientos) {
      const std::size_t c = tarjetas.de(m.cuenta);
      if (c == saldo.size()) saldo.push_back(0);
      saldo[c] = suma(saldo[c], resta(m.debe, m.haber));
    }
  }
  std::vector<CuentaSaldo> out;
  out.reserve(saldo.size());
  CuentaMayor card;
  for (const std::size_t k : tarjetas.por_codigo()) {
    tarjetas.llenar(k, card);
    out.push_back({card.codigo, card.nombre, card.tipo, saldo[k]});
  }
  return out;
}

namespace {

LibroDiario diario_de(const std::vector<const AsientoLibro*>& orden) {
  LibroDiario d;
  d.asientos.reserve(orden.size());
  for (const AsientoLibro* a : orden) {
    d.total_debe = suma(d.total_debe, a->total_debe());
    d.total_haber = suma(d.total_haber, a->total_haber());
    d.asientos.push_back(*a);
  }
  return d;
}

}  // namespace

LibroDiario libro_diario(const std::vector<AsientoLibro>& asientos) {
  return diario_de(cronologico(asientos));
}

LibroDiario libro_diario_periodo(const std::vector<AsientoLibro>& asientos, std::string_view desde,
                                 std::string_view hasta,
                                 const std::optional<std::string>& etiqueta) {
  std::vector<const AsientoLibro*> orden;
  for (const AsientoLibro& a : asientos) {
    if (a.fecha < desde || a.fecha > hasta) continue;
    if (etiqueta && a.etiqueta != *etiqueta) continue;
    orden.push_back(&a);
  }
  ordenar(orden);
  return diario_de(orden);
}

}  // namespace fesko::contabilidad::libro
