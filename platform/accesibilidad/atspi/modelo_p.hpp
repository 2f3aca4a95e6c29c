// What the bridge serves, without D-Bus: the tree of one update turned into
// an indexed, bounded snapshot with text safe for the wire, and the
// protocol's role numbers, state bits, action names and geometry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/accesibilidad/accesibilidad.hpp"

namespace platform::accesibilidad::atspi::detail {

// Bounds on what one update may make us serve.
inline constexpr std::size_t kMaxTexto = 64 * 1024;  // bytes of one text
inline constexpr std::size_t kMaxNodos = std::size_t{1} << 22;
inline constexpr std::size_t kMaxHijos = 65536;  // children listed by one node

// Valid UTF-8 for libdbus, which aborts on anything else: every ill-formed
// sequence, NUL and noncharacter becomes U+FFFD; cut at a character
// boundary to at most `max` bytes.
std::string utf8_seguro(std::string_view s, std::size_t max = kMaxTexto);

struct Rect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool contiene(std::int32_t px, std::int32_t py) const {
    return px >= x && py >= y && std::int64_t{px} < std::int64_t{x} + w &&
           std::int64_t{py} < std::int64_t{y} + h;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Layout bounds as whole pixels; none when not finite.
std::optional<Rect> rect_de(const Limites& l);

struct NodoServido {
  std::uint64_t id = 0;  // the tree's: what actions name
  // The number in the node's path. The tree's ids follow positions (a node
  // added before others renumbers them); the bridge keeps a node's number
  // from one tree to the next, so clients keep talking to the same node.
  std::uint64_t objeto = 0;
  Rol rol = Rol::GenericContainer;
  std::string nombre, descripcion;
  std::optional<std::string> valor;
  std::optional<bool> marcado, expandido, seleccionado;
  std::optional<SeleccionTexto> seleccion_texto;
  std::optional<Anuncio> anuncio;
  bool invalido = false;
  bool deshabilitado = false, solo_lectura = false, requerido = false;
  std::uint8_t acciones = 0;
  Rect rect;                           // window coordinates
  std::vector<std::uint32_t> hijos;    // indices of children present in the snapshot
  std::optional<std::uint32_t> padre;  // first parent found from the root
  std::uint32_t indice_en_padre = 0;
};

struct Instantanea {
  std::vector<NodoServido> nodos;
  std::unordered_map<std::uint64_t, std::uint32_t> indice;      // by id
  std::unordered_map<std::uint64_t, std::uint32_t> por_objeto;  // by path number
  std::optional<std::uint32_t> raiz;
  std::uint64_t foco = 1;
  std::string toolkit, version;

  const NodoServido* buscar(std::uint64_t id) const;
  const NodoServido* buscar_objeto(std::uint64_t objeto) const;
};

// One pass over the update: duplicated ids keep their first node, child
// links to absent ids are dropped, lists and counts are cut at the bounds
// above, and parents come from one breadth-first walk from the root that
// visits every node once (cycles and shared children cannot loop). A node
// without bounds takes the union of its children's. Path numbers are the
// ids.
Instantanea preparar(const Actualizacion& a);

// The deepest node under a point, from `desde` down through children that
// contain it (the last one wins, as it is drawn on top); each node is seen
// at most once.
std::optional<std::uint32_t> nodo_en_punto(const Instantanea& s, std::uint32_t desde,
                                           std::int32_t x, std::int32_t y);

// AT-SPI's role numbers and names.
inline constexpr std::uint32_t kRolAplicacion = 75;
std::uint32_t rol_atspi(Rol r);
std::string_view nombre_rol(std::uint32_t rol);

// AT-SPI's state set as its two 32-bit words; `activa`: the node is the
// frame of the window that has the keyboard focus.
std::array<std::uint32_t, 2> estados(const NodoServido& n, bool enfocado, bool activa = false);

// A field's caret and selection in characters, clamped to its `n`
// characters; a field that tells none has its caret at the end.
SeleccionTexto seleccion_de(const NodoServido& n, std::int32_t caracteres);

// The node's actions in a fixed order, with their protocol names.
std::vector<Accion> acciones_de(std::uint8_t bits);
std::string_view nombre_accion(Accion a);

// AT-SPI's coordinate types.
enum class Coordenadas : std::uint32_t { Pantalla = 0, Ventana = 1, Padre = 2 };
// The node's rect in the coordinates asked for, given the window's origin
// on screen.
Rect extension(const Instantanea& s, const NodoServido& n, Coordenadas c, std::int32_t ox,
               std::int32_t oy);

// "/org/a11y/atspi/accessible/<id>" for a node, and back (none for any
// other path, leading zeros or a value beyond 64 bits).
std::string ruta_de(std::uint64_t id);
std::optional<std::uint64_t> id_de_ruta(std::string_view ruta);

// A node of any window: window 0 (the main one) keeps the paths above, a
// secondary window `w` serves "/org/a11y/atspi/accessible/w<w>_<id>", since
// every window numbers its nodes from 1.
struct RutaNodo {
  std::uint64_t ventana = 0, id = 0;
  friend bool operator==(const RutaNodo&, const RutaNodo&) = default;
};
std::string ruta_de(RutaNodo r);
std::optional<RutaNodo> nodo_de_ruta(std::string_view ruta);

}  // namespace platform::accesibilidad::atspi::detail
