#include "mirvane/motion/anim.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mirvane::motion::anim {

namespace {

constexpr view::Duration kRefresco = std::chrono::milliseconds(120);

bool finito(const Affine& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f);
}

bool mismos(const std::optional<Affine>& a, const std::optional<Affine>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return mismos_bits(a->a, b->a) && mismos_bits(a->b, b->b) && mismos_bits(a->c, b->c) &&
         mismos_bits(a->d, b->d) && mismos_bits(a->e, b->e) && mismos_bits(a->f, b->f);
}

bool mismos(const std::optional<view::Color>& a, const std::optional<view::Color>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return mismos_bits(a->r, b->r) && mismos_bits(a->g, b->g) && mismos_bits(a->b, b->b) &&
         mismos_bits(a->a, b->a);
}

// from + (to − from) × e, or `to` when that is not finite.
float mezcla(float from, float to, float e) {
  const float v = from + (to - from) * e;
  return std::isfinite(v) ? v : to;
}
double mezcla(double from, double to, double e) {
  const double v = from + (to - from) * e;
  return std::isfinite(v) ? v : to;
}

Affine mezcla(const Affine& f, const Affine& t, float e) {
  const double k = e;
  return {mezcla(f.a, t.a, k), mezcla(f.b, t.b, k), mezcla(f.c, t.c, k),
          mezcla(f.d, t.d, k), mezcla(f.e, t.e, k), mezcla(f.f, t.f, k)};
}

}  // namespace

float ease_out_cubic(float t) {
  const float c = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  const float u = 1.0f - c;
  return 1.0f - u * u * u;
}

view::Duration transcurrido(Instante now, Instante since) {
  return now > since ? std::chrono::duration_cast<view::Duration>(now - since)
                     : view::Duration::zero();
}

float segundos(view::Duration d) {
  if (d <= view::Duration::zero()) return 0.0f;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = d - s;
  return static_cast<float>(s.count()) + static_cast<float>(ns.count()) / 1e9f;
}

float progreso(Instante now, Instante start, view::Duration duration, view::Easing easing) {
  if (duration <= view::Duration::zero()) return 1.0f;
  const float p = std::min(segundos(transcurrido(now, start)) / segundos(duration), 1.0f);
  return easing ? easing(p) : p;
}

bool terminado(Instante now, Instante start, view::Duration duration) {
  return transcurrido(now, start) >= duration;
}

bool mismos_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool mismos_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool iguales(const AnimValues& a, const AnimValues& b) {
  if (!mismos_bits(a.radius, b.radius)) return false;
  if (!mismos(a.background, b.background)) return false;
  if (a.opacity.has_value() != b.opacity.has_value()) return false;
  if (a.opacity && !mismos_bits(*a.opacity, *b.opacity)) return false;
  return mismos(a.transform, b.transform);
}

AnimEntry AnimEntry::settled(AnimValues cur, Instante now) {
  AnimEntry e;
  e.from = cur;
  e.to = std::move(cur);
  e.start = now;
  e.duration = view::Duration::zero();
  e.easing = view::ease_identity;
  return e;
}

AnimValues AnimEntry::value(Instante now) const {
  const float e = progreso(now, start, duration, easing);
  AnimValues v;
  // Background: blended only between two colours.
  if (from.background && to.background) {
    const view::Color& f = *from.background;
    const view::Color& t = *to.background;
    v.background = view::Color{mezcla(f.r, t.r, e), mezcla(f.g, t.g, e), mezcla(f.b, t.b, e),
                               mezcla(f.a, t.a, e)};
  } else {
    v.background = to.background;
  }
  // Opacity: a missing one means 1.
  if (from.opacity) {
    v.opacity = mezcla(*from.opacity, to.opacity.value_or(1.0f), e);
  } else if (to.opacity) {
    v.opacity = mezcla(1.0f, *to.opacity, e);
  }
  // Transform: a missing one means the identity.
  if (from.transform) {
    v.transform = mezcla(*from.transform, to.transform.value_or(Affine::identity()), e);
  } else if (to.transform) {
    v.transform = mezcla(Affine::identity(), *to.transform, e);
  }
  v.radius = mezcla(from.radius, to.radius, static_cast<double>(e));
  return v;
}

float Ghost::alpha(Instante now) const {
  if (ghost_hold) return done(now) ? 0.0f : 1.0f;
  return 1.0f - progreso(now, start, duration, easing);
}

std::optional<Affine> Ghost::xf(Instante now) const {
  if (!exit_to) return std::nullopt;
  const double e = progreso(now, start, duration, easing);
  const Affine& x = *exit_to;
  const double a = 1.0 + (x.a - 1.0) * e, b = x.b * e, c = x.c * e, d = 1.0 + (x.d - 1.0) * e;
  const double tx = x.e * e, ty = x.f * e;
  const double px = pivot_x, py = pivot_y;
  Affine r{a, b, c, d, tx + px - (a * px + c * py), ty + py - (b * px + d * py)};
  if (!finito(r)) return std::nullopt;
  return r;
}

Ghost AnimRegistry::fantasma_de(LiveExit&& s, Instante now) {
  Ghost g;
  g.exit_to = s.exit_to;
  g.scene = std::move(s.scene);
  g.start = now;
  g.duration = s.duration;
  g.easing = s.easing;
  g.pivot_x = s.pivot_x;
  g.pivot_y = s.pivot_y;
  g.swap_under = s.swap_under;
  g.ghost_hold = s.ghost_hold;
  return g;
}

bool AnimRegistry::reconciliar_nodo(std::uint64_t key, const view::AnimSpec& spec, AnimValues& cur,
                                    Instante now, std::vector<std::uint64_t>& present,
                                    std::vector<std::uint64_t>& cancel) {
  // Swap detection.
  bool swapped = false;
  if (spec.exit) {
    present.push_back(key);
    cancel.push_back(key);
  } else if (spec.swap_key) {
    present.push_back(key);
    auto [it, nuevo] = swap_keys.try_emplace(key, SwapVisto{*spec.swap_key});
    if (!nuevo && it->second.swap_key != *spec.swap_key) {
      it->second.swap_key = *spec.swap_key;
      swapped = true;
    }
    if (swapped) {
      if (auto s = live_exits.find(key); s != live_exits.end()) {
        Ghost g = fantasma_de(std::move(s->second), now);
        live_exits.erase(s);
        g.exit_to = spec.exit_to;
        g.swap_under = spec.swap_under;
        g.ghost_hold = spec.ghost_hold;
        ghosts.insert_or_assign(key, std::move(g));
      }
    }
  }
  // Entry lookup.
  auto [it, nuevo] = entries.try_emplace(key);
  AnimEntry& e = it->second;
  if (nuevo) {
    if (spec.enter) {
      e.from = cur;
      e.from.opacity = 0.0f;
      if (spec.enter_from) e.from.transform = spec.enter_from;
      e.to = cur;
      e.start = now;
      e.duration = spec.duration;
      e.easing = spec.easing;
    } else {
      e = AnimEntry::settled(cur, now);
    }
  }
  if (e.visto != cuadro_) {
    e.visto = cuadro_;
    ++distintos_;
  }
  if (swapped) {
    // Swap restart.
    e.from = cur;
    if (spec.enter_from) e.from.transform = spec.enter_from;
    if (spec.swap_fade) e.from.opacity = 0.0f;
    e.to = cur;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  } else if (!iguales(e.to, cur)) {
    // Retarget from what is shown now.
    e.from = e.value(now);
    e.to = cur;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  }
  // Apply.
  const bool done = e.done(now);
  cur = done ? e.to : e.value(now);
  return !done;
}

bool AnimRegistry::cerrar(Instante now, const std::vector<std::uint64_t>& present,
                          const std::vector<std::uint64_t>& cancel) {
  // Every key seen this frame has an entry, so the tables hold stale keys
  // exactly when they are larger than the number of distinct keys seen.
  if (entries.size() != distintos_)
    std::erase_if(entries, [&](const auto& kv) { return kv.second.visto != cuadro_; });
  if (swap_keys.size() != distintos_) {
    std::erase_if(swap_keys, [&](const auto& kv) {
      auto e = entries.find(kv.first);
      return e == entries.end() || e->second.visto != cuadro_;
    });
  }
  // Snapshots of nodes that left become ghosts (sorted once, so many
  // snapshots cost no quadratic search).
  present_ordenado_.assign(present.begin(), present.end());
  std::sort(present_ordenado_.begin(), present_ordenado_.end());
  auto presente = [&](std::uint64_t k) {
    return std::binary_search(present_ordenado_.begin(), present_ordenado_.end(), k);
  };
  for (auto it = live_exits.begin(); it != live_exits.end();) {
    if (presente(it->first)) {
      ++it;
      continue;
    }
    ghosts.insert_or_assign(it->first, fantasma_de(std::move(it->second), now));
    it = live_exits.erase(it);
  }
  // A node with `exit` that is back ends its own ghost.
  for (std::uint64_t k : cancel) ghosts.erase(k);
  // Finished ghosts go.
  std::erase_if(ghosts, [&](const auto& kv) { return kv.second.done(now); });
  return !ghosts.empty();
}

bool AnimRegistry::toca_refrescar(std::uint64_t key, Instante now) const {
  auto it = live_exits.find(key);
  return it == live_exits.end() || transcurrido(now, it->second.at) >= kRefresco;
}

void AnimRegistry::store_live_exit_en(std::uint64_t key, scene::Scene scene, float pivot_x,
                                      float pivot_y, const view::AnimSpec& spec, Instante at) {
  LiveExit s;
  s.exit_to = spec.exit_to;
  s.scene = std::move(scene);
  s.at = at;
  s.duration = spec.duration;
  s.easing = spec.easing;
  // A pivot that is not finite would make every ghost matrix NaN.
  const bool ok = std::isfinite(pivot_x) && std::isfinite(pivot_y);
  s.pivot_x = ok ? pivot_x : 0.0f;
  s.pivot_y = ok ? pivot_y : 0.0f;
  s.swap_under = spec.swap_under;
  s.ghost_hold = spec.ghost_hold;
  live_exits.insert_or_assign(key, std::move(s));
}

void AnimRegistry::store_live_exit(std::uint64_t key, scene::Scene scene, float pivot_x,
                                   float pivot_y, const view::AnimSpec& spec) {
  store_live_exit_en(key, std::move(scene), pivot_x, pivot_y, spec,
                     std::chrono::steady_clock::now());
}

bool AnimRegistry::replay_ghosts(scene::Scene& scene, Instante now, std::uint32_t width,
                                 std::uint32_t height) const {
  for (const auto& [key, g] : ghosts) {
    if (std::find(underlay_keys.begin(), underlay_keys.end(), key) != underlay_keys.end()) continue;
    float alpha = 1.0f;
    if (g.ghost_hold) {
      if (g.done(now)) continue;
    } else {
      if (g.duration <= view::Duration::zero()) continue;
      alpha = g.alpha(now);
      if (!(alpha > 0.0f)) continue;
    }
    scene.push_layer(
        {}, std::clamp(alpha, 0.0f, 1.0f), Affine::identity(),
        scene::Rect{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)});
    scene.append(g.scene, g.xf(now));
    scene.pop_layer();
  }
  return !ghosts.empty();
}

void AnimRegistry::clear_exits() {
  live_exits.clear();
  ghosts.clear();
}

// ---- size animation ------------------------------------------------------------

std::array<float, 2> SizeAnimEntry::value(Instante now) const {
  const float e = progreso(now, start, duration, easing);
  return {mezcla(from[0], to[0], e), mezcla(from[1], to[1], e)};
}

bool SizeAnimRegistry::is_animating(std::uint64_t key, Instante now) const {
  auto it = entries.find(key);
  return it != entries.end() && transcurrido(now, it->second.start) < it->second.duration;
}

bool SizeAnimRegistry::paso(const view::SizeAnimSpec& spec, platform::flexlayout::Style& style,
                            Instante now) {
  using platform::flexlayout::Length;
  using platform::flexlayout::Unit;
  if (style.size.width.unit != Unit::Px || style.size.height.unit != Unit::Px) return false;
  const std::array<float, 2> wh{style.size.width.value, style.size.height.value};
  // A size that is not finite is laid out as declared, never tweened.
  if (!std::isfinite(wh[0]) || !std::isfinite(wh[1])) return false;
  auto [it, nuevo] = entries.try_emplace(spec.key);
  SizeAnimEntry& e = it->second;
  if (nuevo) {
    e.from = e.to = wh;
    e.start = now;
    e.duration = view::Duration::zero();
    e.easing = spec.easing;
  }
  if (e.visto != cuadro_) {
    e.visto = cuadro_;
    ++distintos_;
  }
  if (!mismos_bits(e.to[0], wh[0]) || !mismos_bits(e.to[1], wh[1])) {
    e.from = e.value(now);
    e.to = wh;
    e.start = now;
    e.duration = spec.duration;
    e.easing = spec.easing;
  }
  const bool done = e.done(now);
  const std::array<float, 2> v = done ? e.to : e.value(now);
  style.size.width = Length::px(v[0]);
  style.size.height = Length::px(v[1]);
  return !done;
}

void SizeAnimRegistry::barrer() {
  if (entries.size() != distintos_)
    std::erase_if(entries, [&](const auto& kv) { return kv.second.visto != cuadro_; });
}

}  // namespace mirvane::motion::anim
