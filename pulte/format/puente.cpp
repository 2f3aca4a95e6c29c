/*
 * Frames messages into caller buffers or fresh vectors and parses them back. On the bridge,
 * trocear_puente cuts a message into headed fragments, and ArmadorPuente::absorber takes them one
 * by one and rebuilds the message in the caller's buffer, keeping its progress between calls. The
 * request and response functions handle a separate layout of length-prefixed texts followed by a
 * body. The small helpers at the top check no bounds, so each caller must establish the sizes
 * first.
 */
#include "pulte/format/puente.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/utf8/utf8.hpp"

namespace pulte::format::cable {
namespace {

// Writes the low n bytes of v, most significant first: v = 0x1234 with n = 2 gives 0x12, 0x34.
// Higher bits are dropped, so callers limit the value beforehand.
void be(std::span<std::uint8_t> out, std::size_t off, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[off + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
  }
}

std::uint64_t leer_be(std::span<const std::uint8_t> in, std::size_t off, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | in[off + i];
  return v;
}

std::string_view como_texto(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::span<const std::uint8_t> como_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void copiar(std::span<std::uint8_t> out, std::size_t off, std::span<const std::uint8_t> in) {
  // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!in.empty()) std::memcpy(out.data() + off, in.data(), in.size());
}

// The largest length a two-byte field can hold.
constexpr std::size_t kTextoMaximo = std::numeric_limits<std::uint16_t>::max();

}  // namespace

std::optional<std::size_t> escribir_cabecera_cable(std::span<std::uint8_t> salida,
                                                   std::uint8_t tipo, std::uint64_t id) {
  if (salida.size() < kCabeceraCable) return std::nullopt;
  salida[0] = 'A';
  salida[1] = 'S';
  be(salida, 2, tipo, 2);
  be(salida, 4, id, 8);
  return kCabeceraCable;
}

std::optional<std::size_t> escribir_cabecera_puente(std::span<std::uint8_t> salida,
                                                    std::uint8_t tipo, std::uint64_t id,
                                                    std::uint16_t indice, std::uint16_t total) {
  if (salida.size() < kCabeceraPuente) return std::nullopt;
  salida[0] = 'P';
  salida[1] = 'R';
  be(salida, 2, tipo, 2);
  be(salida, 4, id, 8);
  be(salida, 12, indice, 2);
  be(salida, 14, total, 2);
  return kCabeceraPuente;
}

std::optional<std::vector<std::vector<std::uint8_t>>> trocear_puente(
    std::uint8_t tipo, std::uint64_t id, std::span<const std::uint8_t> mensaje) {
  // Rounds up: 1400 bytes give 2799 / 1400 = 1 fragment, 1401 give 2, and 0 gives 0, which is
  // raised to 1 below. The limit of 64 fragments allows 89600 bytes.
  std::size_t n = (mensaje.size() + kCargaMaxima - 1) / kCargaMaxima;
  if (n > kFragmentosMaximos) return std::nullopt;
  if (n == 0) n = 1;
  std::vector<std::vector<std::uint8_t>> fragmentos;
  fragmentos.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // For 3000 bytes the ranges are 0 to 1400, 1400 to 2800 and 2800 to 3000; min shortens the
    // last one and keeps an empty message at 0 to 0.
    std::size_t ini = std::min(kCargaMaxima * i, mensaje.size());
    std::size_t fin = std::min(kCargaMaxima * (i + 1), mensaje.size());
    std::vector<std::uint8_t> f(kCabeceraPuente + (fin - ini));
    (void)escribir_cabecera_puente(f, tipo, id, static_cast<std::uint16_t>(i),
                                   static_cast<std::uint16_t>(n));
    copiar(f, kCabeceraPuente, mensaje.subspan(ini, fin - ini));
    fragmentos.push_back(std::move(f));
  }
  return fragmentos;
}

// Rechazado may leave the message under way intact or abandon it, depending on the step that
// refuses; activo() tells which.
Absorcion ArmadorPuente::absorber(std::span<const std::uint8_t> f, std::span<std::uint8_t> salida) {
  // 1. Not a bridge fragment at all: leave any message under way alone.
  if (f.size() < kCabeceraPuente || f[0] != 'P' || f[1] != 'R') return Rechazado{};
  // Both bytes are read, so a non-zero high byte makes the kind exceed 3 and be refused.
  auto tipo = static_cast<std::uint16_t>(leer_be(f, 2, 2));
  if (tipo < 1 || tipo > 3) return Rechazado{};
  auto id = leer_be(f, 4, 8);
  auto indice = static_cast<std::uint16_t>(leer_be(f, 12, 2));
  auto total = static_cast<std::uint16_t>(leer_be(f, 14, 2));
  // 2. A bad count abandons the message.
  if (total < 1 || total > kFragmentosMaximos) {
    reposar();
    return Rechazado{};
  }
  if (indice == 0) {
    // 3. Index 0 always starts over.
    activo_ = true;
    tipo_ = tipo;
    id_ = id;
    total_ = total;
    // Progress returns to zero even in the middle of another message, whose bytes are then
    // overwritten from the start of the buffer.
    siguiente_ = 0;
    recibidos_ = 0;
  } else {
    // 4. Anything but the expected next fragment of this message abandons it.
    if (!activo_) return Rechazado{};
    // While a message is active siguiente_ stays below total_, so matching it also rules out an
    // index past the count.
    if (tipo != tipo_ || id != id_ || total != total_ || indice != siguiente_) {
      reposar();
      return Rechazado{};
    }
  }
  // 5. The payload must fit the caller's buffer.
  std::span<const std::uint8_t> carga = f.subspan(kCabeceraPuente);
  // The first test keeps the subtraction from wrapping. With a 2000-byte buffer, 1400 received and
  // 700 arriving, 1400 > 1300 gives SinEspacio before anything is copied.
  if (carga.size() > salida.size() || recibidos_ > salida.size() - carga.size()) {
    reposar();
    return SinEspacio{};
  }
  // 6. Copy once, in place.
  copiar(salida, recibidos_, carga);
  recibidos_ += carga.size();
  ++siguiente_;
  // 7. Done when every fragment is in.
  if (siguiente_ == total_) {
    // Only the active flag is cleared, so kind, id and byte count are still valid for the result.
    reposar();
    return Completo{tipo_, id_, recibidos_};
  }
  return Pendiente{};
}

std::optional<SolicitudPuente> leer_solicitud_puente(std::span<const std::uint8_t> b) {
  // Five bytes is the smallest request: method, two for the route length, two for the text length.
  if (b.size() < 5) return std::nullopt;
  SolicitudPuente s;
  s.metodo = b[0];
  if (s.metodo < 1 || s.metodo > 5) return std::nullopt;
  auto r = static_cast<std::size_t>(leer_be(b, 1, 2));
  // The 5 includes the text length that follows the route, so reading it at 3 + r stays in bounds:
  // a 4-byte route needs 9 bytes, with that length in bytes 7 and 8.
  if (b.size() < 5 + r) return std::nullopt;
  auto ruta = b.subspan(3, r);
  if (!platform::utf8::is_valid(ruta)) return std::nullopt;
  auto t = static_cast<std::size_t>(leer_be(b, 3 + r, 2));
  if (b.size() < 5 + r + t) return std::nullopt;
  auto texto = b.subspan(5 + r, t);
  if (!platform::utf8::is_valid(texto)) return std::nullopt;
  s.ruta = como_texto(ruta);
  s.texto = como_texto(texto);
  // The body has no length of its own; it is whatever remains, possibly nothing.
  s.cuerpo = b.subspan(5 + r + t);
  return s;
}

std::optional<RespuestaPuente> leer_respuesta_puente(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return std::nullopt;
  auto t = static_cast<std::size_t>(leer_be(b, 2, 2));
  if (b.size() < 4 + t) return std::nullopt;
  auto texto = b.subspan(4, t);
  if (!platform::utf8::is_valid(texto)) return std::nullopt;
  RespuestaPuente r;
  // Any 16-bit status is accepted; only the text is validated.
  r.estado = static_cast<std::uint16_t>(leer_be(b, 0, 2));
  r.texto = como_texto(texto);
  r.cuerpo = b.subspan(4 + t);
  return r;
}

std::optional<std::size_t> escribir_solicitud_puente(std::span<std::uint8_t> salida,
                                                     const SolicitudPuente& s) {
  if (s.ruta.size() > kTextoMaximo || s.texto.size() > kTextoMaximo) return std::nullopt;
  std::size_t r = s.ruta.size(), t = s.texto.size();
  // Comparing the body first keeps the subtraction from wrapping, and nothing is written until the
  // whole request is known to fit.
  if (s.cuerpo.size() > salida.size() || salida.size() - s.cuerpo.size() < 5 + r + t) {
    return std::nullopt;
  }
  salida[0] = s.metodo;
  be(salida, 1, r, 2);
  copiar(salida, 3, como_bytes(s.ruta));
  be(salida, 3 + r, t, 2);
  copiar(salida, 5 + r, como_bytes(s.texto));
  copiar(salida, 5 + r + t, s.cuerpo);
  return 5 + r + t + s.cuerpo.size();
}

std::optional<std::size_t> escribir_respuesta_puente(std::span<std::uint8_t> salida,
                                                     const RespuestaPuente& r) {
  if (r.texto.size() > kTextoMaximo) return std::nullopt;
  std::size_t t = r.texto.size();
  if (r.cuerpo.size() > salida.size() || salida.size() - r.cuerpo.size() < 4 + t) {
    return std::nullopt;
  }
  be(salida, 0, r.estado, 2);
  be(salida, 2, t, 2);
  copiar(salida, 4, como_bytes(r.texto));
  copiar(salida, 4 + t, r.cuerpo);
  return 4 + t + r.cuerpo.size();
}

std::vector<std::uint8_t> componer_registro(std::span<const std::uint8_t> datos) {
  // A larger size would not fit the 32-bit length, so the process is stopped instead of truncating
  // it.
  if (datos.size() > std::numeric_limits<std::uint32_t>::max()) std::abort();
  // Rounds data plus length up to whole blocks: 508 bytes fill one block of 512, 509 take 1024,
  // and empty data still takes 512.
  std::size_t total = (datos.size() + 4 + 511) / 512 * 512;
  std::vector<std::uint8_t> r(total, 0);
  auto n = static_cast<std::uint32_t>(datos.size());
  // Little-endian, unlike the headers written with be. The length is what separates the data from
  // the zero padding.
  for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(n >> (8 * i));
  copiar(r, 4, datos);
  return r;
}

}  // namespace pulte::format::cable
