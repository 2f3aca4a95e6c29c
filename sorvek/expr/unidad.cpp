/*
 * Turns unit texts into a factor, an offset and a dimension, and uses them to move magnitudes to
 * and from base units. A text is trimmed and cut into pieces, and each piece is resolved against
 * the built-in table, then prefixes, then currency codes, and last the user's catalogue. A single
 * word comes back as found, while a compound multiplies the factors and adds up the axes of its
 * pieces. Factors stay exact ratios of decimals as long as they fit and drop to binary64
 * otherwise. The table is built on first use and is read-only from then on.
 */
#include "sorvek/expr/unidad.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/utf8/utf8.hpp"
#include "sorvek/expr/blancos_p.hpp"

namespace sorvek::expr {

using platform::Decimal;

// ---------------------------------------------------------------------------
// Factor

double Factor::valor() const noexcept {
  // The ratio is divided only when a binary64 is asked for, so 5/9 loses nothing while it is
  // stored.
  if (const double* f = como_flotante()) return *f;
  const Exacto& e = std::get<0>(v_);
  return e.num.to_double() / e.den.to_double();
}

Factor Factor::inverso() const noexcept {
  if (const double* f = como_flotante()) return flotante(1.0 / *f);
  const Exacto& e = std::get<0>(v_);
  // Swapping the halves keeps the inverse exact: 1/60 becomes 60/1 with no division. This relies
  // on a numerator that is not zero.
  return exacto(e.den, e.num);
}

// Numerators and denominators are multiplied apart and not reduced, so km/h is held as 1000/3600.
// If either factor is binary64, or either product does not fit, the whole result becomes binary64.
Factor Factor::mul(const Factor& a, const Factor& b) noexcept {
  const Exacto* x = a.como_exacto();
  const Exacto* y = b.como_exacto();
  if (x && y) {
    auto num = x->num.mul(y->num);
    auto den = x->den.mul(y->den);
    // A product of non-zero decimals that rounds to zero (a tiny unit cubed,
    // such as Å^3) would later divide by zero; treat it like an overflow.
    const auto perdido = [](const platform::Result<Decimal, platform::DecimalError>& p,
                            const Decimal& i, const Decimal& j) {
      return !p || (p->is_zero() && !i.is_zero() && !j.is_zero());
    };
    if (!perdido(num, x->num, y->num) && !perdido(den, x->den, y->den)) return exacto(*num, *den);
  }
  return flotante(a.valor() * b.valor());
}

namespace {

// f^n by repeated products, as a compound piece's exponent asks. Exponents
// beyond the 8-bit range are only reachable for dimensionless units; those
// are raised by squaring so that an exponent of two billion cannot stall.
Factor potencia(const Factor& f, std::uint64_t n) noexcept {
  // Starts as the neutral factor, which is also the answer for n == 0.
  Factor r;
  if (n <= 256) {
    for (std::uint64_t i = 0; i < n; ++i) r = Factor::mul(r, f);
    return r;
  }
  // Here base holds f raised to 1, 2, 4, 8 and so on, and r collects those whose bit is set in n:
  // 300 = 4 + 8 + 32 + 256 takes four of them in nine rounds.
  Factor base = f;
  while (true) {
    if (n & 1) r = Factor::mul(r, base);
    n >>= 1;
    // Leaving before the next squaring avoids a product that nobody needs and that could push base
    // out of the exact range.
    if (n == 0) return r;
    base = Factor::mul(base, base);
  }
}

// ---------------------------------------------------------------------------
// The built-in table

using unidad::Entrada;

// The factor is num ÷ den, kept as text so that it is read into exact decimals. The offset is
// added before the factor: 32 °F gives (32 + 459.67) × 5 ÷ 9 = 273.15 K.
struct Fila {
  std::string_view simbolo;
  std::string_view num;  // empty for the binary64 factor
  std::string_view den;
  std::string_view desplazamiento;
  Ejes ejes;               // m, kg, s, A, K, mol, cd, bit
  std::string_view otros;  // other names, separated by spaces
};

// The positions follow the axis order given in Fila, so {1, 1, -2} reads as m·kg/s². Reordering
// the axes would silently change the meaning of these constants.
constexpr Ejes kM = {1, 0, 0, 0, 0, 0, 0, 0};
constexpr Ejes kKg = {0, 1, 0, 0, 0, 0, 0, 0};
constexpr Ejes kS = {0, 0, 1, 0, 0, 0, 0, 0};
constexpr Ejes kA = {0, 0, 0, 1, 0, 0, 0, 0};
constexpr Ejes kK = {0, 0, 0, 0, 1, 0, 0, 0};
constexpr Ejes kMol = {0, 0, 0, 0, 0, 1, 0, 0};
constexpr Ejes kCd = {0, 0, 0, 0, 0, 0, 1, 0};
constexpr Ejes kBit = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr Ejes kHz = {0, 0, -1, 0, 0, 0, 0, 0};
constexpr Ejes kN = {1, 1, -2, 0, 0, 0, 0, 0};
constexpr Ejes kPa = {-1, 1, -2, 0, 0, 0, 0, 0};
constexpr Ejes kJ = {2, 1, -2, 0, 0, 0, 0, 0};
constexpr Ejes kW = {2, 1, -3, 0, 0, 0, 0, 0};
constexpr Ejes kV = {2, 1, -3, -1, 0, 0, 0, 0};
constexpr Ejes kM3 = {3, 0, 0, 0, 0, 0, 0, 0};
constexpr Ejes kM2 = {2, 0, 0, 0, 0, 0, 0, 0};
constexpr Ejes kUno = {};

constexpr double kGrado = 0.017453292519943295;  // π ÷ 180

// Names are case-sensitive: "b" is one bit and "B" eight, "cal" is 4.184 J and "Cal" 4184 J. A
// separate denominator serves ratios with no finite decimal form, such as 101325/760. The other
// names must be parted by exactly one space, because the splitting loops would take a second space
// as an empty name.
constexpr Fila kFilas[] = {
    {"m", "1", "1", "0", kM, "meter meters metro metros"},
    {"km", "1000", "1", "0", kM, "kilometro kilometros kilómetro kilómetros kms"},
    {"cm", "0.01", "1", "0", kM, "centimetro centimetros centímetro centímetros"},
    {"mm", "0.001", "1", "0", kM, "milimetro milímetro"},
    {"in", "0.0254", "1", "0", kM, "inch inches pulg pulgada pulgadas"},
    {"ft", "0.3048", "1", "0", kM, "feet foot pie pies"},
    {"yd", "0.9144", "1", "0", kM, "yard yarda yardas yards"},
    {"mi", "1609.344", "1", "0", kM, "mile miles milla millas"},
    {"mn", "1852", "1", "0", kM, ""},
    {"nmi", "1852", "1", "0", kM, ""},
    {"Å", "0.0000000001", "1", "0", kM, "angstrom"},
    {"ua", "149597870700", "1", "0", kM, ""},
    {"au", "149597870700", "1", "0", kM, ""},
    {"ly", "9460730472580800", "1", "0", kM, ""},
    {"al", "9460730472580800", "1", "0", kM, ""},
    {"kg", "1", "1", "0", kKg, "kilo kilogramo kilogramos kilos"},
    {"g", "0.001", "1", "0", kKg, "gram gramo gramos grams"},
    {"t", "1000", "1", "0", kKg, "ton tonelada toneladas tonne"},
    {"lb", "0.45359237", "1", "0", kKg, "lbs libra libras pound pounds"},
    {"oz", "0.028349523125", "1", "0", kKg, "onza onzas ounce ounces"},
    {"st", "6.35029318", "1", "0", kKg, "stone"},
    {"qq", "100", "1", "0", kKg, "quintal quintales"},
    {"s", "1", "1", "0", kS, "sec second seconds seg segundo segundos"},
    {"min", "60", "1", "0", kS, "minute minutes minuto minutos"},
    {"h", "3600", "1", "0", kS, "hora horas hour hours hr"},
    {"d", "86400", "1", "0", kS, "day days dia dias día días"},
    {"semana", "604800", "1", "0", kS, "semanas week weeks"},
    {"año", "31557600", "1", "0", kS, "anio anios años year years"},
    {"A", "1", "1", "0", kA, "amp ampere amperes amperio amperios"},
    {"K", "1", "1", "0", kK, "kelvin kelvins"},
    {"°C", "1", "1", "273.15", kK, "C celsius centigrados centígrados"},
    {"°F", "5", "9", "459.67", kK, "F fahrenheit"},
    {"mol", "1", "1", "0", kMol, "moles"},
    {"cd", "1", "1", "0", kCd, "candela candelas"},
    {"bit", "1", "1", "0", kBit, "bits"},
    {"b", "1", "1", "0", kBit, ""},
    {"B", "8", "1", "0", kBit, "byte bytes"},
    {"KiB", "8192", "1", "0", kBit, "kib"},
    {"MiB", "8388608", "1", "0", kBit, "mib"},
    {"GiB", "8589934592", "1", "0", kBit, "gib"},
    {"TiB", "8796093022208", "1", "0", kBit, "tib"},
    {"Hz", "1", "1", "0", kHz, "hercio hercios hertz hz"},
    {"rpm", "1", "60", "0", kHz, ""},
    {"N", "1", "1", "0", kN, "newton newtons"},
    {"Pa", "1", "1", "0", kPa, "pascal pascales"},
    {"bar", "100000", "1", "0", kPa, "bares"},
    {"atm", "101325", "1", "0", kPa, ""},
    {"torr", "101325", "760", "0", kPa, "mmHg"},
    {"J", "1", "1", "0", kJ, "joule joules julio julios"},
    {"cal", "4.184", "1", "0", kJ, "caloria calorias caloría calorías"},
    {"kcal", "4184", "1", "0", kJ, "Cal"},
    {"Wh", "3600", "1", "0", kJ, ""},
    {"kWh", "3600000", "1", "0", kJ, ""},
    {"W", "1", "1", "0", kW, "vatio vatios watt watts"},
    {"V", "1", "1", "0", kV, "volt voltio voltios volts"},
    {"L", "0.001", "1", "0", kM3, "l liter liters litro litros"},
    {"ha", "10000", "1", "0", kM2, "hectarea hectareas hectárea hectáreas"},
    {"rad", "1", "1", "0", kUno, "radian radianes radians radián"},
    {"°", "", "", "0", kUno, "deg"},
};

constexpr std::size_t kNumFilas = std::size(kFilas);
// Counted in UTF-8 bytes, where an accented letter takes two: "centímetros" has 11 letters and 12
// bytes. A longer name added to the table would be stored but not found, since the lookup turns it
// away by length, so this limit has to grow with it.
constexpr std::size_t kMaxNombre = 12;  // bytes; no name is longer

Decimal leer(std::string_view texto) noexcept {
  auto d = Decimal::parse(texto);
  return d ? *d : Decimal();
}

// Names to rows in an open-addressing hash table, built once and never
// changed afterwards.
class Tabla {
 public:
  // Entries are stored at the same index as their row in kFilas, so one row number leads to both
  // the converted values and the canonical symbol.
  Tabla() noexcept {
    for (std::size_t i = 0; i < kNumFilas; ++i) {
      const Fila& f = kFilas[i];
      Entrada& e = entradas_[i];
      e.factor =
          f.num.empty() ? Factor::flotante(kGrado) : Factor::exacto(leer(f.num), leer(f.den));
      e.desplazamiento = leer(f.desplazamiento);
      e.dimension.ejes = f.ejes;
      insertar(f.simbolo, i);
      std::string_view resto = f.otros;
      while (!resto.empty()) {
        const auto fin = resto.find(' ');
        insertar(resto.substr(0, fin), i);
        // The last name has no space after it. Without this exit, npos + 1 would wrap to zero,
        // nothing would be removed and the loop would not end.
        if (fin == std::string_view::npos) break;
        resto.remove_prefix(fin + 1);
      }
    }
    for (std::size_t i = 0; i < std::size(prefijos_); ++i)
      prefijos_[i] = Factor::exacto(leer(unidad::kPrefijos[i].valor));
  }

  // Row of a name; -1 when it is none.
  int fila(std::string_view nombre) const noexcept {
    if (nombre.empty() || nombre.size() > kMaxNombre) return -1;
    // Probes slot after slot, wrapping from 511 to 0, until the name or an empty slot turns up. It
    // ends because the table keeps free slots, and an empty slot proves absence because nothing is
    // ever removed.
    for (std::size_t h = hash(nombre) & kMascara;; h = (h + 1) & kMascara) {
      const Hueco& c = huecos_[h];
      if (c.fila < 0) return -1;
      if (c.nombre == nombre) return c.fila;
    }
  }

  // The caller must pass a row number that fila found; -1 would index far outside the array.
  const Entrada& entrada(int fila) const noexcept {
    return entradas_[static_cast<std::size_t>(fila)];
  }
  const Factor& prefijo(std::size_t i) const noexcept { return prefijos_[i]; }

 private:
  // The mask works as a remainder only for a power of two. Free slots must also remain, or both
  // the lookup of an unknown name and the insertion would loop forever.
  static constexpr std::size_t kHuecos = 512;  // a power of two, over twice the names
  static constexpr std::size_t kMascara = kHuecos - 1;

  // The name is a view into the string literals of kFilas, which live as long as the program. A
  // negative row marks a free slot.
  struct Hueco {
    std::string_view nombre;
    int fila = -1;
  };

  static std::size_t hash(std::string_view s) noexcept {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    // Folds high bits into the low ones, because the mask keeps just the lowest nine.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  // Does not look for an equal name. If two rows shared one, the earlier row would be found, as it
  // sits first in the probe sequence.
  void insertar(std::string_view nombre, std::size_t fila) noexcept {
    std::size_t h = hash(nombre) & kMascara;
    while (huecos_[h].fila >= 0) h = (h + 1) & kMascara;
    huecos_[h] = Hueco{nombre, static_cast<int>(fila)};
  }

  std::array<Entrada, kNumFilas> entradas_{};
  std::array<Factor, 18> prefijos_{};
  std::array<Hueco, kHuecos> huecos_{};
};

const Tabla& tabla() noexcept {
  // A local static is built on the first call, and the language makes that happen once even when
  // several threads arrive together.
  static const Tabla t;
  return t;
}

// The text keeps the word as written while the dimension gets the code, so "Bs" is shown as typed
// but counts as "BS". Factor and offset keep their defaults.
Unidad moneda(std::string_view palabra, std::string_view codigo) {
  Unidad u;
  u.texto = std::string(palabra);
  u.dimension.moneda = Moneda::nueva(codigo);
  return u;
}

}  // namespace

namespace unidad {

// Order matters, since the first prefix that leaves a known name wins. With "da" ahead of "d",
// "dal" is ten litres; the other way round it would be a tenth of an "al", the light-year row. The
// position of a prefix here is also its index in the factors held by Tabla, whose array has the
// same length of 18.
const Prefijo kPrefijos[18] = {
    {"da", "10"},
    {"Y", "1000000000000000000000000"},
    {"Z", "1000000000000000000000"},
    {"E", "1000000000000000000"},
    {"P", "1000000000000000"},
    {"T", "1000000000000"},
    {"G", "1000000000"},
    {"M", "1000000"},
    {"k", "1000"},
    {"h", "100"},
    {"d", "0.1"},
    {"c", "0.01"},
    {"m", "0.001"},
    {"µ", "0.000001"},
    {"u", "0.000001"},
    {"n", "0.000000001"},
    {"p", "0.000000000001"},
    {"f", "0.000000000000001"},
};

const std::string_view kMonedas[23] = {
    "USD", "EUR", "GBP", "JPY", "CHF", "CNY", "VES", "COP", "PEN", "BOB", "ARS", "CLP",
    "BRL", "MXN", "UYU", "PYG", "GTQ", "CRC", "DOP", "HNL", "NIO", "PAB", "CUP",
};

// Gives each row's symbol followed by its other names, in table order. Prefixed forms and currency
// codes are not included, and the views point at static text.
std::vector<std::string_view> nombres() {
  std::vector<std::string_view> v;
  for (const Fila& f : kFilas) {
    v.push_back(f.simbolo);
    std::string_view resto = f.otros;
    while (!resto.empty()) {
      const auto fin = resto.find(' ');
      v.push_back(resto.substr(0, fin));
      if (fin == std::string_view::npos) break;
      resto.remove_prefix(fin + 1);
    }
  }
  return v;
}

// Looks up whole names of the table only: "km" has a row and is found, while "mg" would need a
// prefix and gives nothing.
std::optional<Entrada> catalogo(std::string_view nombre) noexcept {
  const Tabla& t = tabla();
  const int f = t.fila(nombre);
  if (f < 0) return std::nullopt;
  return t.entrada(f);
}

// "metros" becomes "m", and a name without a row is handed back as it came. In that case the
// result views the caller's own text and must not outlive it.
std::string_view canonico(std::string_view nombre) noexcept {
  const int f = tabla().fila(nombre);
  if (f < 0) return nombre;
  return kFilas[static_cast<std::size_t>(f)].simbolo;
}

namespace {

// Where a unit word is found, without building the unit: a row of the table,
// a prefix on a row, or a currency code.
struct Hallazgo {
  enum class Clase : std::uint8_t { Ninguna, Fila, Prefijada, Moneda } clase = Clase::Ninguna;
  // Meaningful for a plain or prefixed row; it stays at -1 for a currency and for no match.
  int fila = -1;
  std::size_t prefijo = 0;
};

Hallazgo localizar(const Tabla& t, std::string_view simbolo) noexcept {
  // 1. A name of the table, which wins over any prefixed reading ("min", "cd").
  if (const int f = t.fila(simbolo); f >= 0) return {Hallazgo::Clase::Fila, f, 0};
  // 2. A prefix on a name of the table; affine rests are skipped.
  for (std::size_t i = 0; i < std::size(kPrefijos); ++i) {
    const std::string_view p = kPrefijos[i].simbolo;
    // At least one byte has to remain after the prefix, so a lone "k" is not a unit.
    if (simbolo.size() <= p.size() || simbolo.substr(0, p.size()) != p) continue;
    const int f = t.fila(simbolo.substr(p.size()));
    if (f < 0) continue;
    // A prefixed unit is built with a zero offset, so accepting "mC" would drop the 273.15 of its
    // base.
    if (!t.entrada(f).desplazamiento.is_zero()) continue;
    return {Hallazgo::Clase::Prefijada, f, i};
  }
  // 3. A currency code.
  if (simbolo == "Bs" || simbolo == "bs") return {Hallazgo::Clase::Moneda, -1, 0};
  if (simbolo.size() == 3) {
    for (auto c : kMonedas)
      if (c == simbolo) return {Hallazgo::Clase::Moneda, -1, 0};
  }
  return {};
}

}  // namespace

std::optional<Unidad> buscar(std::string_view simbolo) {
  const Tabla& t = tabla();
  const Hallazgo h = localizar(t, simbolo);
  switch (h.clase) {
    case Hallazgo::Clase::Fila: {
      const Entrada& e = t.entrada(h.fila);
      // The canonical symbol replaces the typed name, so "metros" is later shown as "m"; a
      // prefixed unit keeps the typed text instead.
      return Unidad{std::string(kFilas[static_cast<std::size_t>(h.fila)].simbolo), e.factor,
                    e.desplazamiento, e.dimension};
    }
    case Hallazgo::Clase::Prefijada: {
      const Entrada& e = t.entrada(h.fila);
      // "mg" multiplies the gram's 0.001 by the prefix's 0.001, giving 0.000001 kg.
      return Unidad{std::string(simbolo), Factor::mul(e.factor, t.prefijo(h.prefijo)), Decimal(),
                    e.dimension};
    }
    case Hallazgo::Clase::Moneda:
      return simbolo == "Bs" || simbolo == "bs" ? moneda(simbolo, "BS") : moneda(simbolo, simbolo);
    case Hallazgo::Clase::Ninguna:
      break;
  }
  return std::nullopt;
}

bool existe(std::string_view simbolo) {
  // Shares localizar with buscar, so the two agree on which words are units, and this one builds
  // no strings.
  return localizar(tabla(), simbolo).clase != Hallazgo::Clase::Ninguna;
}

}  // namespace unidad

// ---------------------------------------------------------------------------
// User catalogue

const Unidad* Catalogo::propia(std::string_view simbolo) const noexcept {
  // The index is trusted only while it matches the vector. The scan used otherwise takes the first
  // unit with the text, the same choice that rebuilding the index makes. The returned pointer goes
  // into unidades, so adding a unit may invalidate it.
  if (indice_al_dia()) {
    const auto p = indice_.buscar(simbolo, texto_de());
    return p ? &unidades[*p] : nullptr;
  }
  for (const Unidad& u : unidades)
    if (u.texto == simbolo) return &u;
  return nullptr;
}

void Catalogo::reservar(std::size_t n) {
  unidades.reserve(n);
  // A stale index is left alone here, as poner rebuilds it before using it.
  if (indice_al_dia()) indice_.reservar(n, texto_de());
}

// Adds a unit or replaces the one with the same text, which keeps its position. With a and b
// stored, putting another b places it at 2, the index answers 1, and the new b moves there while
// the extra slot is dropped.
void Catalogo::poner(Unidad u) {
  if (!indice_al_dia()) {
    // Units pushed directly: the first of each text is the one found.
    indice_.clear();
    for (std::size_t i = 0; i < unidades.size(); ++i) (void)indice_.poner(i, texto_de());
  }
  // Placed last; a text already there takes its place instead.
  unidades.push_back(std::move(u));
  const std::size_t ultima = unidades.size() - 1;
  if (const std::size_t p = indice_.poner(ultima, texto_de()); p != ultima) {
    unidades[p] = std::move(unidades.back());
    unidades.pop_back();
  }
}

std::optional<Unidad> Catalogo::resolver(std::string_view simbolo) const {
  // Built-in names come first, so a user's unit called "m" or "km" does not replace the standard
  // one.
  if (auto u = unidad::buscar(simbolo)) return u;
  if (const Unidad* u = propia(simbolo)) return *u;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Reading unit texts

namespace {

struct Pieza {
  std::string texto;
  std::int32_t exponente;
  bool denominador;
};

// A signed 32-bit decimal integer ("+" or "-" then digits); 0 otherwise.
std::int32_t leer_exponente(std::string_view s) noexcept {
  bool negativo = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negativo = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Checked after each digit, which keeps v far from the 64-bit limit however long the text is.
    // The value 2147483648 passes here because it is valid once negated; the later check refuses
    // it when positive.
    if (v > 2147483648) return 0;
  }
  if (negativo) v = -v;
  if (v > 2147483647) return 0;
  return static_cast<std::int32_t>(v);
}

void cerrar(std::string& buffer, bool denominador, std::vector<Pieza>& piezas) {
  // Neighbouring or leading separators leave an empty buffer and add no piece.
  if (buffer.empty()) return;
  std::string_view b = buffer;
  std::int32_t exponente = 1;
  std::string_view palabra = b;
  // Without a "^" the exponent is 1. The split is at the first one, so a second "^" ends up in the
  // exponent text, which then reads as 0.
  if (const auto gorro = b.find('^'); gorro != std::string_view::npos) {
    palabra = b.substr(0, gorro);
    exponente = leer_exponente(detail::recortar(b.substr(gorro + 1)));
  }
  piezas.push_back(Pieza{std::string(detail::recortar(palabra)), exponente, denominador});
  // The views above point into the buffer, so it is cleared only after the piece has copied its
  // text.
  buffer.clear();
}

std::optional<Unidad> hallar(std::string_view palabra, const Catalogo& catalogo) {
  return catalogo.resolver(palabra);
}

}  // namespace

namespace unidad {

// For "kg·m/s^2" the pieces are kg and m with exponent 1 and s with exponent 2 in the denominator,
// which gives the axes m 1, kg 1, s -2.
platform::Result<Unidad, ErrorSorvek> parsear_con(std::string_view texto,
                                                  const Catalogo& catalogo) {
  // Trimmed; nothing left is the plain-number unit.
  const std::string_view recortado = detail::recortar(texto);
  if (recortado.empty()) return Unidad::numero();

  // Pieces: spaces vanish, "*", "·" and "⋅" separate, "/" separates and
  // puts every later piece in the denominator.
  std::vector<Pieza> piezas;
  std::string buffer;
  bool denominador = false;
  for (std::size_t i = 0; i < recortado.size();) {
    const std::size_t inicio = i;
    // Decoding moves i past the character, which is why the loop header has no step. The start is
    // kept so that the original bytes are copied, multi-byte letters included.
    const char32_t c = platform::utf8::decode(recortado, i).value_or(platform::utf8::kReplacement);
    if (c == U' ') continue;
    if (c == U'*' || c == U'·' || c == U'⋅') {
      cerrar(buffer, denominador, piezas);
    } else if (c == U'/') {
      cerrar(buffer, denominador, piezas);
      // Stays set to the end, so in "m/s·kg" the kg divides as well.
      denominador = true;
    } else {
      buffer.append(recortado.substr(inicio, i - inicio));
    }
  }
  cerrar(buffer, denominador, piezas);

  // Only separators.
  if (piezas.empty()) return platform::Err(error::UnidadDesconocida{std::string(recortado)});

  // A single word, returned as found (an affine unit included).
  if (piezas.size() == 1 && piezas[0].exponente == 1 && !piezas[0].denominador) {
    if (auto u = hallar(piezas[0].texto, catalogo)) return *std::move(u);
    return platform::Err(error::UnidadDesconocida{piezas[0].texto});
  }

  // A compound unit.
  Factor factor;
  Dimension dimension;
  for (const Pieza& p : piezas) {
    auto u = hallar(p.texto, catalogo);
    if (!u) return platform::Err(error::UnidadDesconocida{p.texto});
    // An offset makes sense for a temperature on its own, not inside a product: "°C/m" is refused
    // while "K/m" works.
    if (u->es_afin()) return platform::Err(error::UnidadAfinEnCompuesto{u->texto});
    // Widened before the sign changes, because negating -2147483648 does not fit in 32 bits.
    const std::int64_t n = p.denominador ? -std::int64_t{p.exponente} : p.exponente;
    // Scaling and adding can each leave the axis range, so both are checked: "m^200" fails here,
    // and "m^100·m^100" at the sum.
    auto escalados = escalar_ejes(u->dimension.ejes, n);
    if (!escalados) return platform::Err(error::Desbordamiento{});
    auto ejes = sumar_ejes(dimension.ejes, *escalados);
    if (!ejes) return platform::Err(error::Desbordamiento{});
    dimension.ejes = *ejes;
    // A piece raised to zero brings no currency, and the first currency found is kept.
    if (n != 0 && !dimension.moneda) dimension.moneda = u->dimension.moneda;
    // Inverting first leaves a non-negative power to raise: for km/h the hour becomes 1/3600 and
    // the product is the exact 1000/3600.
    const Factor base = n < 0 ? u->factor.inverso() : u->factor;
    factor = Factor::mul(factor, potencia(base, static_cast<std::uint64_t>(n < 0 ? -n : n)));
  }
  // A power beyond binary64 («d^98») would turn every quantity in the unit
  // into an infinity or a NaN.
  if (const double* f = factor.como_flotante(); f && !std::isfinite(*f))
    return platform::Err(error::Desbordamiento{});
  return Unidad{std::string(recortado), factor, Decimal(), dimension};
}

platform::Result<Unidad, ErrorSorvek> parsear(std::string_view texto) {
  // With an empty catalogue only built-in names, prefixes and currency codes resolve.
  static const Catalogo vacio;
  return parsear_con(texto, vacio);
}

}  // namespace unidad

// ---------------------------------------------------------------------------
// Conversions

ResultadoMagnitud Unidad::a_base(const Magnitud& x0) const noexcept {
  Magnitud x = x0;
  // The offset goes in before the factor: 68 °F is (68 + 459.67) × 5 ÷ 9 = 293.15 K.
  if (es_afin()) {
    auto s = x.suma(Magnitud::exacto(desplazamiento));
    if (!s) return s;
    x = *s;
  }
  return intervalo_a_base(x);
}

// Applies the factor without the offset, as a difference needs: an interval of 9 °F is 5 K.
ResultadoMagnitud Unidad::intervalo_a_base(const Magnitud& x) const noexcept {
  if (const double* f = factor.como_flotante()) {
    auto p = x.mult(Magnitud::flotante(*f));
    // An infinity produced from a finite input is reported as overflow, while an input that was
    // already infinite passes through.
    if (p && std::isinf(p->a_f64()) && !std::isinf(x.a_f64()))
      return platform::Err(error::Desbordamiento{});
    return p;
  }
  const Factor::Exacto& e = std::get<0>(factor.variante());
  // Multiplying before dividing avoids rounding the ratio itself: 6 rpm is 6 × 1 ÷ 60 = 0.1 Hz,
  // whereas 1/60 taken first has no finite decimal form.
  auto p = x.mult(Magnitud::exacto(e.num));
  if (!p) return p;
  return p->div(Magnitud::exacto(e.den));
}

// Undoes a_base in reverse order, factor first and offset last: 293.15 K × 9 ÷ 5 = 527.67, minus
// 459.67 is 68 °F.
ResultadoMagnitud Unidad::desde_base(const Magnitud& y) const noexcept {
  ResultadoMagnitud t = Magnitud();
  if (const double* f = factor.como_flotante()) {
    t = y.mult(Magnitud::flotante(1.0 / *f));
  } else {
    const Factor::Exacto& e = std::get<0>(factor.variante());
    auto p = y.mult(Magnitud::exacto(e.den));
    if (!p) return p;
    t = p->div(Magnitud::exacto(e.num));
  }
  if (!t || !es_afin()) return t;
  return t->resta(Magnitud::exacto(desplazamiento));
}

bool Unidad::es_base() const noexcept {
  const Factor::Exacto* e = factor.como_exacto();
  // The halves are compared with each other because ratios are not reduced: 1000/1000 is also one.
  // The offset check rules out °C, whose factor is one as well.
  if (!e || !(e->num == e->den) || es_afin()) return false;
  // A factor of one is not enough: Hz, N and rad have it too but are not base units, so the text
  // must match a base symbol, or be empty for a plain number.
  static constexpr std::string_view kBase[] = {"", "m", "s", "A", "K", "kg", "cd", "mol", "bit"};
  for (auto b : kBase)
    if (texto == b) return true;
  return false;
}

}  // namespace sorvek::expr
