// The main window's mounted list as an accessibility tree, rebuilt whole
// per update, and the actions assistive technology requests mapped back to
// the application's messages. Ids: 1 is the window, 1000 + i mounted node i,
// 2⁴⁰ + i × 2²⁴ + k node k of the widget subtree attached to node i.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/accessible.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/wire_escena/accessible.hpp"
#include "platform/accesibilidad/accesibilidad.hpp"

namespace mirvane::runtime::a11y {

namespace pa = platform::accesibilidad;
using mount::MountedNode;
using view::Role;

inline constexpr std::uint64_t kRaiz = 1;
inline constexpr std::uint64_t kBase = 1000;
inline constexpr std::uint64_t kExterno = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kPorHost = std::uint64_t{1} << 24;

std::optional<std::size_t> mounted_idx_for(std::uint64_t id);
pa::Rol rol_de(Role r);
// A role byte of a widget subtree: above 31 or none is a generic container.
pa::Rol rol_de_byte(std::optional<std::uint8_t> r);
bool es_campo(std::optional<Role> r);
bool es_campo_byte(std::optional<std::uint8_t> r);
// Invalid UTF-8 replaced by U+FFFD: the bus refuses (and libdbus aborts on)
// anything else.
std::string texto_valido(std::string_view s);
void apply_semantics(pa::Nodo& n, const view::SemanticsSpec& s);

struct FocoExterno {
  bool encontrado = false;
  std::uint64_t id = 0;
};
// Appends the reachable nodes of a widget subtree. A child counts at its
// first reference only, so the result stays a tree.
FocoExterno injertar_externo(std::vector<std::pair<std::uint64_t, pa::Nodo>>& nodes,
                             std::size_t host, const wire_escena::ArbolAccesible& arbol, float ox,
                             float oy, bool scrollable);

namespace detail {
std::optional<pa::Limites> limites(const std::optional<layout::Rect>& r);
// The point at the centre of (x, y, w, h) inside a host of W × H.
std::array<float, 2> centro(float x, float y, float w, float h, float W, float H);
}  // namespace detail

template <view::Message Msg>
pa::Actualizacion build_tree(const std::vector<MountedNode<Msg>>& mounted,
                             const layout::ComputedLayout& layout, std::optional<std::size_t> focus,
                             std::string_view title, const std::array<std::uint8_t, 16>& tree_id) {
  pa::Actualizacion up;
  up.arbol_id = tree_id;
  up.nodos.reserve(mounted.size() + 1);
  // 1.
  pa::Nodo raiz;
  raiz.rol = pa::Rol::Window;
  raiz.etiqueta = texto_valido(title);
  if (!mounted.empty() && !mount::accessible::oculto(mounted[0])) raiz.hijos.push_back(kBase);
  up.nodos.emplace_back(kRaiz, std::move(raiz));
  // 2-4.
  std::size_t e = 0;
  std::optional<std::size_t> candidato, host_foco;
  std::optional<std::uint64_t> foco_externo;
  bool foco_emitido = false;
  for (std::size_t i = 0; i < mounted.size(); ++i) {
    if (i < e) continue;
    const auto& m = mounted[i];
    if (mount::accessible::oculto(m)) {
      e = std::max(e, mount::accessible::fin(mounted, i));
      continue;
    }
    if (focus && *focus == i) foco_emitido = true;
    if (!candidato && m.semantics && m.semantics->focused.value_or(false)) candidato = i;
    pa::Nodo n;
    n.rol = m.semantics ? rol_de(m.semantics->role) : pa::Rol::GenericContainer;
    const auto rect = layout.get(m.id);
    n.limites = detail::limites(rect);
    if (m.semantics) apply_semantics(n, *m.semantics);
    if (auto l = mount::accessible::etiqueta(m)) n.etiqueta = texto_valido(*l);
    if (m.rare().focus_key) n.agregar(pa::Accion::Focus);
    if (mount::accessible::click_target(mounted, i)) {
      n.agregar(pa::Accion::Click);
      if (m.semantics && m.semantics->expanded)
        n.agregar(*m.semantics->expanded ? pa::Accion::Collapse : pa::Accion::Expand);
    }
    for (std::size_t c : mount::accessible::direct_children(mounted, i))
      n.hijos.push_back(kBase + c);
    const auto& arbol = m.rare().a11y_tree;
    std::size_t slot = up.nodos.size();
    up.nodos.emplace_back(kBase + i, std::move(n));
    if (arbol && !arbol->nodos.empty()) {
      const bool ok = rect && std::isfinite(rect->x) && std::isfinite(rect->y);
      const float ox = ok ? rect->x : 0.0f, oy = ok ? rect->y : 0.0f;
      const FocoExterno f = injertar_externo(up.nodos, i, *arbol, ox, oy,
                                             static_cast<bool>(m.rare().a11y_scroll_into_view));
      up.nodos[slot].second.hijos.push_back(kExterno + i * kPorHost);
      if (f.encontrado && !foco_externo) {
        host_foco = i;
        foco_externo = f.id;
      }
    }
  }
  // 5. A runtime focus inside a hidden subtree names a node the update lacks:
  // it counts as no runtime focus.
  std::optional<std::size_t> p = focus && foco_emitido ? focus : candidato;
  if (p)
    up.foco = host_foco && *host_foco == *p ? *foco_externo : kBase + *p;
  else
    up.foco = foco_externo.value_or(kRaiz);
  return up;
}

// A click at the centre of node t's rect through its `on_click_at`, or its
// `on_click` message.
template <view::Message Msg>
std::optional<Msg> click_en(const MountedNode<Msg>& t, const layout::ComputedLayout& layout) {
  if (const auto& f = t.rare().on_click_at) {
    const auto r = layout.get(t.id);
    if (!r) return std::nullopt;
    return (*f)(r->w / 2.0f, r->h / 2.0f, r->w, r->h);
  }
  return t.on_click;
}

template <view::Message Msg>
std::optional<Msg> accion_propia(const std::vector<MountedNode<Msg>>& mounted,
                                 const layout::ComputedLayout& layout, std::size_t i,
                                 pa::Accion accion) {
  if (i >= mounted.size()) return std::nullopt;
  const auto& n = mounted[i];
  const auto expanded = n.semantics ? n.semantics->expanded : std::nullopt;
  switch (accion) {
    case pa::Accion::Click:
      break;
    case pa::Accion::Collapse:
      if (!n.semantics || expanded != true) return std::nullopt;
      break;
    case pa::Accion::Expand:
      if (!n.semantics || expanded != false) return std::nullopt;
      break;
    case pa::Accion::Focus:
    case pa::Accion::ScrollIntoView:
      return std::nullopt;
  }
  const auto t = mount::accessible::objetivo_click(mounted, i);
  if (!t) return std::nullopt;
  return click_en(mounted[*t], layout);
}

template <view::Message Msg>
std::optional<Msg> accion_externa(const std::vector<MountedNode<Msg>>& mounted,
                                  const layout::ComputedLayout& layout, std::uint64_t id,
                                  pa::Accion accion) {
  if (id < kExterno) return std::nullopt;
  const std::uint64_t i = (id - kExterno) >> 24;
  if (i >= mounted.size()) return std::nullopt;
  const auto& host = mounted[static_cast<std::size_t>(i)];
  const auto& arbol = host.rare().a11y_tree;
  const std::uint64_t k = id & (kPorHost - 1);
  if (!arbol || k >= arbol->nodos.size()) return std::nullopt;
  const auto& nodo = arbol->nodos[static_cast<std::size_t>(k)];
  bool clic = false;
  switch (accion) {
    case pa::Accion::Click:
      clic = nodo.accionable;
      break;
    case pa::Accion::Focus:
      clic = nodo.enfocable || es_campo_byte(nodo.rol);
      break;
    case pa::Accion::Collapse:
      clic = nodo.accionable && nodo.expandido == true;
      break;
    case pa::Accion::Expand:
      clic = nodo.accionable && nodo.expandido == false;
      break;
    case pa::Accion::ScrollIntoView:
      if (const auto& f = host.rare().a11y_scroll_into_view)
        return (*f)(static_cast<std::uint32_t>(k));
      return std::nullopt;
  }
  if (!clic) return std::nullopt;
  const auto& f = host.rare().on_click_at;
  const auto r = layout.get(host.id);
  if (!f || !r) return std::nullopt;
  const auto c = detail::centro(nodo.x, nodo.y, nodo.w, nodo.h, r->w, r->h);
  return (*f)(c[0], c[1], r->w, r->h);
}

}  // namespace mirvane::runtime::a11y
