/*
 * Compares two snapshots of a window's tree, carries path numbers from the old one to the new and
 * derives the events between them. `continuar` drives it: `emparejar` walks both trees from the
 * roots and has `alinear` pair the children of each matched pair. The resulting table, indexed by
 * new node and holding old indices, decides who keeps a number, what came or went and which nodes
 * are compared field by field. Matched nodes share a role, which the text comparison relies on.
 * Numbers are settled before events, since events name nodes by them.
 */
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "platform/accesibilidad/atspi/cambios_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accesibilidad::atspi::detail {

namespace {

bool es_campo(Rol r) { return r == Rol::TextInput || r == Rol::MultilineTextInput; }

// Room for the events before the focus, which always gets its place.
struct Cola {
  std::vector<Evento>& v;
  std::size_t max;
  // One place is kept back: with `max` 512 the queue takes 511 events and the focus still fits.
  // Events past that are dropped without notice.
  bool lleno() const { return v.size() + 1 >= max; }
  void poner(Evento e) {
    if (!lleno()) v.push_back(std::move(e));
  }
};

// Key for matching siblings. The name is a view into the snapshot, so a key must not outlive its
// node.
struct Clave {
  Rol rol;
  std::string_view nombre;
  bool operator==(const Clave&) const = default;
};
struct HashClave {
  std::size_t operator()(const Clave& c) const {
    return std::hash<std::string_view>{}(c.nombre) * 31 + static_cast<std::size_t>(c.rol);
  }
};

Clave clave(const NodoServido& n) { return {n.rol, n.nombre}; }

// Matches the children of one matched pair: a[i] with b[j], both lists of
// indices into their snapshots; pairs already taken elsewhere are skipped.
void alinear(const Instantanea& sa, const std::vector<std::uint32_t>& a, const Instantanea& sb,
             const std::vector<std::uint32_t>& b, std::vector<std::optional<std::uint32_t>>& par,
             std::vector<bool>& tomado,
             std::vector<std::pair<std::uint32_t, std::uint32_t>>& nuevos) {
  // `tomado` is indexed by old node and `par` by new node. `unir` sets both together, so a node is
  // not paired twice, and queues the pair so that its own children get aligned later.
  const auto libre_a = [&](std::uint32_t i) { return !tomado[i]; };
  const auto libre_b = [&](std::uint32_t j) { return !par[j]; };
  const auto unir = [&](std::uint32_t i, std::uint32_t j) {
    par[j] = i;
    tomado[i] = true;
    nuevos.emplace_back(i, j);
  };
  // Nothing changed here, the common case: one to one.
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](auto i, auto j) {
        return libre_a(i) && libre_b(j) && clave(sa.nodos[i]) == clave(sb.nodos[j]);
      })) {
    for (std::size_t k = 0; k < a.size(); ++k) unir(a[k], b[k]);
    return;
  }
  // By role and name, in order: the first unmatched old child with the
  // key, after the last match.
  std::unordered_map<Clave, std::vector<std::size_t>, HashClave> posiciones;
  posiciones.reserve(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    if (libre_a(a[k])) posiciones[clave(sa.nodos[a[k]])].push_back(k);
  // Per key, the next entry of its position list to try. It only moves forward, so passed entries
  // are not scanned again for each new child.
  std::unordered_map<Clave, std::size_t, HashClave> cursor;
  std::vector<std::optional<std::size_t>> en_a(b.size());
  // Matches advance strictly through the old list, `ultimo` being the last position used. With old
  // A, B and new B, A, B takes position 1; A at 0 then lies behind it and stays unmatched, so it
  // counts as removed and added.
  std::size_t ultimo = 0;
  bool alguno = false;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (!libre_b(b[k])) continue;
    const auto it = posiciones.find(clave(sb.nodos[b[k]]));
    if (it == posiciones.end()) continue;
    std::size_t& c = cursor[it->first];
    while (c < it->second.size() && alguno && it->second[c] <= ultimo) ++c;
    if (c >= it->second.size()) continue;
    const std::size_t pos = it->second[c++];
    if (tomado[a[pos]]) continue;
    unir(a[pos], b[k]);
    en_a[k] = pos;
    ultimo = pos;
    alguno = true;
  }
  // Between two matches, what is left pairs by role, in order.
  std::size_t desde_a = 0;
  // With old Label "a", Button "ok" and new Label "b", Button "ok", the button matched at 1. That
  // leaves old [0, 1) for new [0, 1), and the label pairs up as a renamed node.
  std::size_t k = 0;
  while (k < b.size()) {
    std::size_t fin = k;
    while (fin < b.size() && !en_a[fin]) ++fin;
    const std::size_t hasta_a = fin < b.size() ? *en_a[fin] : a.size();
    std::size_t i = desde_a;
    for (std::size_t m = k; m < fin; ++m) {
      if (!libre_b(b[m])) continue;
      for (std::size_t q = i; q < hasta_a; ++q) {
        if (libre_a(a[q]) && sa.nodos[a[q]].rol == sb.nodos[b[m]].rol) {
          unir(a[q], b[m]);
          // Later children of the gap search only past this one, which keeps the pairs in order; a
          // child that finds no partner leaves `i` where it was.
          i = q + 1;
          break;
        }
      }
    }
    if (fin < b.size()) desde_a = *en_a[fin] + 1;
    k = fin + 1;
  }
}

}  // namespace

std::optional<std::string_view> texto_de(const NodoServido& n) {
  // A field without a value serves empty text rather than none, so its first value shows up as an
  // insertion.
  if (es_campo(n.rol)) return n.valor ? std::string_view(*n.valor) : std::string_view();
  if (vivo(n)) return n.nombre;
  return std::nullopt;
}

std::optional<std::string_view> vivo(const NodoServido& n) {
  if (n.rol == Rol::Status) return "polite";
  if (n.rol == Rol::Alert) return "assertive";
  return std::nullopt;
}

std::int32_t caracteres(std::string_view s) { return static_cast<std::int32_t>(utf8::count(s)); }

std::string_view subtexto(std::string_view s, std::int32_t desde, std::int32_t hasta) {
  const auto byte_de = [&](std::int32_t k) {
    if (k < 0) return s.size();
    return utf8::advance(s, 0, static_cast<std::size_t>(k));
  };
  const std::size_t a = byte_de(std::max(desde, 0));
  // A range that ends before it starts becomes empty; otherwise the unsigned length would wrap
  // round.
  const std::size_t b = std::max(a, byte_de(hasta));
  return s.substr(a, b - a);
}

// Compares bytes, then moves both cuts to character boundaries and reports in characters. From
// "casa" to "cosa" the prefix is 1 and the suffix 2, so "a" is deleted at 1 and "o" inserted at 1.
// From "é" to "è" the shared first byte is given back and the whole character is replaced.
std::vector<CambioTexto> edicion(std::uint64_t id, std::string_view antes, std::string_view ahora) {
  std::vector<CambioTexto> v;
  if (antes == ahora) return v;
  std::size_t p = 0;
  const std::size_t lim = std::min(antes.size(), ahora.size());
  while (p < lim && antes[p] == ahora[p]) ++p;
  // Back to a character boundary: a continuation byte at p means the
  // character began inside the common prefix.
  const auto corta = [&](std::string_view t) { return !utf8::is_boundary(t, p); };
  while (p > 0 && (corta(antes) || corta(ahora))) --p;
  std::size_t s = 0;
  // The suffix stops where the prefix ended, so the two never overlap: "aa" to "aaa" has prefix 2
  // and suffix 0, and inserts one "a" at 2.
  while (s < antes.size() - p && s < ahora.size() - p &&
         antes[antes.size() - 1 - s] == ahora[ahora.size() - 1 - s])
    ++s;
  // The suffix starts on a character boundary (its bytes are the same in both).
  while (s > 0 && !utf8::is_boundary(antes, antes.size() - s)) --s;
  const std::int32_t desde = caracteres(antes.substr(0, p));
  const std::string_view quitado = antes.substr(p, antes.size() - p - s);
  const std::string_view puesto = ahora.substr(p, ahora.size() - p - s);
  if (!quitado.empty()) v.push_back({id, false, desde, caracteres(quitado), std::string(quitado)});
  if (!puesto.empty()) v.push_back({id, true, desde, caracteres(puesto), std::string(puesto)});
  return v;
}

std::vector<std::optional<std::uint32_t>> emparejar(const Instantanea& antes,
                                                    const Instantanea& ahora) {
  std::vector<std::optional<std::uint32_t>> par(ahora.nodos.size());
  // Without two roots of the same role nothing matches and every node counts as new. The root's
  // name may differ.
  if (!antes.raiz || !ahora.raiz || antes.nodos[*antes.raiz].rol != ahora.nodos[*ahora.raiz].rol)
    return par;
  std::vector<bool> tomado(antes.nodos.size(), false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cola{{*antes.raiz, *ahora.raiz}};
  par[*ahora.raiz] = *antes.raiz;
  tomado[*antes.raiz] = true;
  for (std::size_t k = 0; k < cola.size(); ++k) {
    // Copied out by value, since `alinear` appends to `cola` and may move its storage; for the
    // same reason the loop goes by index.
    const auto [i, j] = cola[k];
    alinear(antes, antes.nodos[i].hijos, ahora, ahora.nodos[j].hijos, par, tomado, cola);
  }
  return par;
}

std::vector<Evento> continuar(const Instantanea& antes, Instantanea& ahora,
                              std::uint64_t& siguiente, std::size_t max) {
  const auto par = emparejar(antes, ahora);
  // 1. Path numbers.
  ahora.por_objeto.clear();
  ahora.por_objeto.reserve(ahora.nodos.size());
  // Matched nodes claim their old numbers first; otherwise a new node whose id equals one of them
  // could take it.
  for (std::size_t j = 0; j < ahora.nodos.size(); ++j)
    if (par[j]) {
      ahora.nodos[j].objeto = antes.nodos[*par[j]].objeto;
      ahora.por_objeto.emplace(ahora.nodos[j].objeto, static_cast<std::uint32_t>(j));
    }
  for (std::size_t j = 0; j < ahora.nodos.size(); ++j) {
    if (par[j]) continue;
    NodoServido& n = ahora.nodos[j];
    n.objeto = n.id;
    // The old tree is checked too, so the number of a node that just went is not given to a
    // different one in this update. If a matched node holds 5, a new node with id 5 gets the next
    // of `siguiente`.
    while (ahora.por_objeto.contains(n.objeto) || antes.por_objeto.contains(n.objeto))
      n.objeto = siguiente++;
    ahora.por_objeto.emplace(n.objeto, static_cast<std::uint32_t>(j));
  }

  // 2. Events.
  std::vector<Evento> v;
  // The numbers above are carried over even when no events are wanted.
  if (max == 0) return v;
  Cola cola{v, max};
  std::vector<CambioHijo> quitados, agregados;
  std::vector<Evento> propios;
  std::vector<bool> sigue(antes.nodos.size(), false);
  for (const auto& p : par)
    if (p) sigue[*p] = true;
  for (std::size_t j = 0; j < ahora.nodos.size(); ++j) {
    if (!par[j]) continue;
    const NodoServido& a = antes.nodos[*par[j]];
    const NodoServido& b = ahora.nodos[j];
    for (std::size_t k = 0; k < a.hijos.size(); ++k)
      if (!sigue[a.hijos[k]])
        quitados.push_back(
            {b.objeto, false, static_cast<std::int32_t>(k), antes.nodos[a.hijos[k]].objeto});
    for (std::size_t k = 0; k < b.hijos.size(); ++k)
      if (!par[b.hijos[k]])
        agregados.push_back(
            {b.objeto, true, static_cast<std::int32_t>(k), ahora.nodos[b.hijos[k]].objeto});
    // Skips only the node's own changes. Child changes are still gathered from later nodes,
    // because they are queued ahead of these.
    if (propios.size() >= max) continue;
    if (a.nombre != b.nombre) propios.emplace_back(CambioNombre{b.objeto, b.nombre});
    if (a.descripcion != b.descripcion)
      propios.emplace_back(CambioDescripcion{b.objeto, b.descripcion});
    const auto ta = texto_de(a), tb = texto_de(b);
    if (ta && tb && vivo(b)) {
      // A live region is read out whole: its old text goes, the new one
      // comes, never a fragment of a word.
      if (*ta != *tb) {
        if (!ta->empty())
          propios.emplace_back(CambioTexto{b.objeto, false, 0, caracteres(*ta), std::string(*ta)});
        if (!tb->empty())
          propios.emplace_back(CambioTexto{b.objeto, true, 0, caracteres(*tb), std::string(*tb)});
      }
    } else if (ta && tb) {
      for (auto& e : edicion(b.objeto, *ta, *tb)) propios.emplace_back(std::move(e));
      // Only a field that tells its caret moves it: else it is taken to
      // be at the end, wherever the text went.
      const SeleccionTexto sa = seleccion_de(a, caracteres(*ta));
      const SeleccionTexto sb = seleccion_de(b, caracteres(*tb));
      if (b.seleccion_texto && sa.cursor != sb.cursor)
        propios.emplace_back(CambioCursor{b.objeto, static_cast<std::int32_t>(sb.cursor)});
      // Needs a selected run before or after. From (3, 3) to (5, 5) only the caret event goes out;
      // from anchor 2, caret 5 to (5, 5) only this one does.
      if (b.seleccion_texto && (sa.ancla != sa.cursor || sb.ancla != sb.cursor) && sa != sb)
        propios.emplace_back(CambioSeleccionTexto{b.objeto});
    } else if (!es_campo(b.rol) && b.valor && a.valor != b.valor) {
      // A value that disappears sends nothing.
      propios.emplace_back(CambioValor{b.objeto, *b.valor});
    }
    // A toggle that was absent before counts as off, so absent to off is silent, and one that
    // disappears sends nothing. The selected state below follows the same rule.
    if (b.marcado && a.marcado.value_or(false) != *b.marcado)
      propios.emplace_back(CambioMarcado{b.objeto, *b.marcado});
    if (b.seleccionado && a.seleccionado.value_or(false) != *b.seleccionado)
      propios.emplace_back(CambioEstado{b.objeto, "selected", *b.seleccionado});
    if (a.invalido != b.invalido)
      propios.emplace_back(CambioEstado{b.objeto, "invalid-entry", b.invalido});
  }
  // The order here is also the priority: when the queue fills up, the nodes' own changes are the
  // first to be lost.
  for (auto& e : quitados) cola.poner(std::move(e));
  for (auto& e : agregados) cola.poner(std::move(e));
  for (auto& e : propios) cola.poner(std::move(e));
  // 3. The focus moved unless its node now is the one it was.
  const auto fa = antes.indice.find(antes.foco);
  const auto fb = ahora.indice.find(ahora.foco);
  if (fb != ahora.indice.end()) {
    const std::optional<std::uint32_t> era =
        fa != antes.indice.end() ? std::optional(fa->second) : std::nullopt;
    // Compares nodes through the match, not by id: a focused node whose id shifted with its
    // position is still the same one and sends nothing. With no known earlier focus the event
    // always goes out.
    if (!era || par[fb->second] != era) {
      CambioFoco f{std::nullopt, ahora.nodos[fb->second].objeto};
      // The table runs from new to old, so finding where the old focus lives now takes a search.
      // If no node matches it, `antes` stays empty.
      if (era)
        for (std::size_t j = 0; j < par.size(); ++j)
          if (par[j] == era) f.antes = ahora.nodos[j].objeto;
      // Goes past `Cola` straight into the place it kept back.
      v.push_back(f);
    }
  }
  // 4. Announcements: a node whose request is new, matched or not.
  for (std::size_t j = 0; j < ahora.nodos.size() && v.size() < max; ++j) {
    const NodoServido& b = ahora.nodos[j];
    if (!b.anuncio || b.anuncio->texto.empty()) continue;
    // The serial alone decides: the same one stays silent even if the text differs, and a new one
    // speaks even if the text is the same.
    if (par[j] && antes.nodos[*par[j]].anuncio &&
        antes.nodos[*par[j]].anuncio->serie == b.anuncio->serie)
      continue;
    v.push_back(CambioAnuncio{b.objeto, b.anuncio->texto, b.rol == Rol::Alert});
  }
  return v;
}

}  // namespace platform::accesibilidad::atspi::detail
