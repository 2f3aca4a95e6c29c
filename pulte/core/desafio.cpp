/*
 * Builds and reads the text headers of a challenge and its signed response. Reading goes through
 * leer_esquema, which checks the scheme word and passes the rest to parametros; the de_cabecera
 * functions then pick their keys from that list and reject missing or malformed values. Signing
 * and verifying both rebuild the same bytes with mensaje, so the two sides agree only when realm,
 * nonce and key are equal byte for byte.
 */
#include "pulte/core/desafio.hpp"

#include <string_view>

#include "platform/utf8/utf8.hpp"
#include "pulte/format/mensaje.hpp"

namespace pulte::core {
namespace {

// Must stay lower-case: igual_sin_caso folds its first argument and not this one.
constexpr std::string_view kEsquema = "pulte";

// The White_Space property, all of it in the BMP.
bool es_blanco(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Length of the white-space character starting at s[i], or 0.
std::size_t blanco_en(std::string_view s, std::size_t i) {
  // decode requires an index inside the text; the 0 also ends the first loop of recortar at the
  // end of the text.
  if (i >= s.size()) return 0;
  // decode moves `fin` past the character, so the difference is its length in bytes: 2 for U+00A0,
  // 3 for U+3000. An ill-formed part counts as no white space.
  std::size_t fin = i;
  const auto c = platform::utf8::decode(s, fin);
  return c && es_blanco(*c) ? fin - i : 0;
}

// Length of the white-space character ending at s[fin - 1], or 0.
std::size_t blanco_antes(std::string_view s, std::size_t fin) {
  std::size_t ini = fin;
  const auto c = platform::utf8::decode_before(s, ini);
  return c && es_blanco(*c) ? fin - ini : 0;
}

// Trims white space at both ends and returns a view into `s`, which must outlive it.
std::string_view recortar(std::string_view s) {
  std::size_t ini = 0;
  while (std::size_t n = blanco_en(s, ini)) ini += n;
  std::size_t fin = s.size();
  // Stopping at `ini` gives an empty view for text that is all white space, and keeps `fin` above
  // 0 as decode_before requires.
  while (fin > ini) {
    std::size_t n = blanco_antes(s, fin);
    if (n == 0) break;
    fin -= n;
  }
  return s.substr(ini, fin - ini);
}

// Folds ASCII letters of `a` only, so `b` must already be lower-case.
bool igual_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// The parameters after the scheme word, or nothing when the scheme is wrong.
std::optional<std::vector<std::pair<std::string, std::string>>> leer_esquema(
    std::string_view header) {
  std::string_view t = recortar(header);
  // The first white space ends the scheme word. The header is trimmed beforehand, so a lone
  // "Pulte" has none left and gives nothing.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (std::size_t n = blanco_en(t, i)) {
      if (!igual_sin_caso(t.substr(0, i), kEsquema)) return std::nullopt;
      return parametros(t.substr(i + n));
    }
  }
  return std::nullopt;
}

// With duplicate keys the first one wins. The pointer goes into `ps` and lasts no longer than that
// vector stays unchanged.
const std::string* primero(const std::vector<std::pair<std::string, std::string>>& ps,
                           std::string_view clave) {
  for (const auto& [k, v] : ps) {
    if (k == clave) return &v;
  }
  return nullptr;
}

// The header format has no escape for a quote, so quotes are dropped rather than written inside a
// quoted value.
std::string sin_comillas(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c != '"') r.push_back(c);
  }
  return r;
}

int digito_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> hex_fijo(const std::string* valor) {
  // A null pointer means the parameter was absent, which lets callers pass the result of primero
  // straight in.
  if (valor == nullptr || valor->size() % 2 != 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> b = de_hex(*valor);
  // The length must match exactly: N = 32 takes 64 digits, no fewer and no more.
  if (!b || b->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> a{};
  std::copy(b->begin(), b->end(), a.begin());
  return a;
}

}  // namespace

std::vector<std::uint8_t> mensaje(std::string_view realm, std::string_view nonce,
                                  const PublicKey& cara) {
  static constexpr std::string_view kEtiqueta = "pulte-desafio-v1";
  // The 3 counts the separator bytes; realm "a" and nonce "b" give 16 + 3 + 1 + 1 + 32 = 53 bytes.
  pulte::format::Mensaje m(kEtiqueta.size() + 3 + realm.size() + nonce.size() + cara.size());
  m.ascii(kEtiqueta).u8(0x00).ascii(realm).u8(0x1e).ascii(nonce).u8(0x1e).bytes(cara);
  return std::move(m).fin();
}

std::vector<std::pair<std::string, std::string>> parametros(std::string_view texto) {
  std::vector<std::pair<std::string, std::string>> ps;
  std::size_t ini = 0;
  while (true) {
    std::size_t coma = texto.find(',', ini);
    std::string_view pieza = recortar(
        texto.substr(ini, coma == std::string_view::npos ? std::string_view::npos : coma - ini));
    // The first "=" splits the piece, so a=b=c gives key "a" and value "b=c". Duplicates are kept
    // in order of appearance.
    if (std::size_t igual = pieza.find('='); igual != std::string_view::npos) {
      std::string clave(recortar(pieza.substr(0, igual)));
      for (char& c : clave) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      // White space goes before the quotes do, so blanks inside the quotes stay in the value.
      std::string_view valor = recortar(pieza.substr(igual + 1));
      while (!valor.empty() && valor.front() == '"') valor.remove_prefix(1);
      while (!valor.empty() && valor.back() == '"') valor.remove_suffix(1);
      ps.emplace_back(std::move(clave), std::string(valor));
    }
    if (coma == std::string_view::npos) break;
    // After a trailing comma `ini` equals the size, which substr accepts; the last piece is then
    // empty and dropped.
    ini = coma + 1;
  }
  return ps;
}

// The high half of each byte comes first: 0x5a gives "5a".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 0x0f]);
  }
  return s;
}

// Takes digits of either case, two per byte; empty text gives an empty vector, and an odd length
// or a bad digit gives nothing.
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> r;
  r.reserve(texto.size() / 2);
  for (std::size_t i = 0; i < texto.size(); i += 2) {
    int alto = digito_hex(texto[i]);
    int bajo = digito_hex(texto[i + 1]);
    // A pair is read as an ordinary unsigned base-16 number, so "+f" is 0x0f.
    if (texto[i] == '+' && bajo >= 0) {
      alto = 0;
    }
    if (alto < 0 || bajo < 0) return std::nullopt;
    r.push_back(static_cast<std::uint8_t>(alto * 16 + bajo));
  }
  return r;
}

std::string Desafio::cabecera() const {
  return "Pulte realm=\"" + sin_comillas(realm) + "\", nonce=\"" + sin_comillas(nonce) + "\"";
}

std::optional<Desafio> Desafio::de_cabecera(std::string_view header) {
  auto ps = leer_esquema(header);
  if (!ps) return std::nullopt;
  const std::string* nonce = primero(*ps, "nonce");
  // parametros strips quotes at the ends only, so one still inside the nonce, as in a"b, is
  // refused here.
  if (nonce == nullptr || nonce->empty() || nonce->find('"') != std::string::npos) {
    return std::nullopt;
  }
  // Unlike the nonce, the realm may be missing and then reads as empty.
  const std::string* realm = primero(*ps, "realm");
  return Desafio{realm ? *realm : std::string(), *nonce};
}

Respuesta Respuesta::firmar(const Keypair& client, std::string_view realm, std::string_view nonce) {
  Respuesta r;
  // The key is set before signing because mensaje includes it in the signed bytes.
  r.cara = client.public_key();
  r.sig = client.sign(mensaje(realm, nonce, r.cara));
  return r;
}

std::string Respuesta::cabecera() const {
  return "Pulte cara=\"" + hex(cara) + "\", sig=\"" + hex(sig) + "\"";
}

std::optional<Respuesta> Respuesta::de_cabecera(std::string_view header) {
  auto ps = leer_esquema(header);
  if (!ps) return std::nullopt;
  auto cara = hex_fijo<32>(primero(*ps, "cara"));
  if (!cara) return std::nullopt;
  auto sig = hex_fijo<64>(primero(*ps, "sig"));
  if (!sig) return std::nullopt;
  return Respuesta{*cara, *sig};
}

platform::Result<void, PulteError> Respuesta::verificar(std::string_view realm,
                                                        std::string_view nonce) const {
  // The message is rebuilt from the caller's realm and nonce, so a signature made for another
  // nonce does not verify.
  return verify_signature(cara, mensaje(realm, nonce, cara), sig);
}

}  // namespace pulte::core
