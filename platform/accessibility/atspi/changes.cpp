#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <unordered_map>

#include "platform/accessibility/atspi/changes_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accessibility::atspi::detail {

namespace {

// The shortest text that reads back as `v`.
std::string shortest(double v) {
  std::array<char, 32> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
  return std::string(b.data(), r.ptr);
}

bool is_field(Role r) { return r == Role::TextInput || r == Role::MultilineTextInput; }

// Room for the events before the focus, which always gets its place.
struct Queue {
  std::vector<Event>& v;
  std::size_t max;
  bool full() const { return v.size() + 1 >= max; }
  void put(Event e) {
    if (!full()) v.push_back(std::move(e));
  }
};

struct Key {
  Role role;
  std::string_view name;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  std::size_t operator()(const Key& c) const {
    return std::hash<std::string_view>{}(c.name) * 31 + static_cast<std::size_t>(c.role);
  }
};

Key key(const ServedNode& n) { return {n.role, n.name}; }

// Matches the children of one matched pair: a[i] with b[j], both lists of
// indices into their snapshots; pairs already taken elsewhere are skipped.
void align(const Snapshot& sa, const std::vector<std::uint32_t>& a, const Snapshot& sb,
           const std::vector<std::uint32_t>& b, std::vector<std::optional<std::uint32_t>>& par,
           std::vector<bool>& taken,
           std::vector<std::pair<std::uint32_t, std::uint32_t>>& new_ones) {
  const auto free_a = [&](std::uint32_t i) { return !taken[i]; };
  const auto free_b = [&](std::uint32_t j) { return !par[j]; };
  const auto join = [&](std::uint32_t i, std::uint32_t j) {
    par[j] = i;
    taken[i] = true;
    new_ones.emplace_back(i, j);
  };
  // Nothing changed here, the common case: one to one.
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](auto i, auto j) {
        return free_a(i) && free_b(j) && key(sa.nodes[i]) == key(sb.nodes[j]);
      })) {
    for (std::size_t k = 0; k < a.size(); ++k) join(a[k], b[k]);
    return;
  }
  // By role and name, in order: the first unmatched old child with the
  // key, after the last match.
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> positions;
  positions.reserve(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    if (free_a(a[k])) positions[key(sa.nodes[a[k]])].push_back(k);
  std::unordered_map<Key, std::size_t, KeyHash> cursor;
  std::vector<std::optional<std::size_t>> in_a(b.size());
  std::size_t last_one = 0;
  bool any = false;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (!free_b(b[k])) continue;
    const auto it = positions.find(key(sb.nodes[b[k]]));
    if (it == positions.end()) continue;
    std::size_t& c = cursor[it->first];
    while (c < it->second.size() && any && it->second[c] <= last_one) ++c;
    if (c >= it->second.size()) continue;
    const std::size_t pos = it->second[c++];
    if (taken[a[pos]]) continue;
    join(a[pos], b[k]);
    in_a[k] = pos;
    last_one = pos;
    any = true;
  }
  // Between two matches, what is left pairs by role, in order.
  std::size_t from_a = 0;
  std::size_t k = 0;
  while (k < b.size()) {
    std::size_t end_ = k;
    while (end_ < b.size() && !in_a[end_]) ++end_;
    const std::size_t to_a = end_ < b.size() ? *in_a[end_] : a.size();
    std::size_t i = from_a;
    for (std::size_t m = k; m < end_; ++m) {
      if (!free_b(b[m])) continue;
      for (std::size_t q = i; q < to_a; ++q) {
        if (free_a(a[q]) && sa.nodes[a[q]].role == sb.nodes[b[m]].role) {
          join(a[q], b[m]);
          i = q + 1;
          break;
        }
      }
    }
    if (end_ < b.size()) from_a = *in_a[end_] + 1;
    k = end_ + 1;
  }
}

}  // namespace

std::optional<std::string_view> text_of(const ServedNode& n) {
  if (is_field(n.role)) return n.value ? std::string_view(*n.value) : std::string_view();
  if (alive(n)) return n.name;
  return std::nullopt;
}

std::optional<std::string_view> alive(const ServedNode& n) {
  if (n.role == Role::Status) return "polite";
  if (n.role == Role::Alert) return "assertive";
  return std::nullopt;
}

std::int32_t characters(std::string_view s) { return static_cast<std::int32_t>(utf8::count(s)); }

std::string_view char_range(std::string_view s, std::int32_t from, std::int32_t to) {
  const auto byte_of = [&](std::int32_t k) {
    if (k < 0) return s.size();
    return utf8::advance(s, 0, static_cast<std::size_t>(k));
  };
  const std::size_t a = byte_of(std::max(from, 0));
  const std::size_t b = std::max(a, byte_of(to));
  return s.substr(a, b - a);
}

std::vector<TextChange> edit(std::uint64_t id, std::string_view before, std::string_view now) {
  std::vector<TextChange> v;
  if (before == now) return v;
  std::size_t p = 0;
  const std::size_t lim = std::min(before.size(), now.size());
  while (p < lim && before[p] == now[p]) ++p;
  // Back to a character boundary: a continuation byte at p means the
  // character began inside the common prefix.
  const auto short_text = [&](std::string_view t) { return !utf8::is_boundary(t, p); };
  while (p > 0 && (short_text(before) || short_text(now))) --p;
  std::size_t s = 0;
  while (s < before.size() - p && s < now.size() - p &&
         before[before.size() - 1 - s] == now[now.size() - 1 - s])
    ++s;
  // The suffix starts on a character boundary (its bytes are the same in both).
  while (s > 0 && !utf8::is_boundary(before, before.size() - s)) --s;
  const std::int32_t from = characters(before.substr(0, p));
  const std::string_view removed = before.substr(p, before.size() - p - s);
  const std::string_view placed = now.substr(p, now.size() - p - s);
  if (!removed.empty()) v.push_back({id, false, from, characters(removed), std::string(removed)});
  if (!placed.empty()) v.push_back({id, true, from, characters(placed), std::string(placed)});
  return v;
}

std::vector<std::optional<std::uint32_t>> match(const Snapshot& before, const Snapshot& now) {
  std::vector<std::optional<std::uint32_t>> par(now.nodes.size());
  if (!before.root || !now.root || before.nodes[*before.root].role != now.nodes[*now.root].role)
    return par;
  std::vector<bool> taken(before.nodes.size(), false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> queue{{*before.root, *now.root}};
  par[*now.root] = *before.root;
  taken[*before.root] = true;
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const auto [i, j] = queue[k];
    align(before, before.nodes[i].children, now, now.nodes[j].children, par, taken, queue);
  }
  return par;
}

std::vector<Event> proceed(const Snapshot& before, Snapshot& now, std::uint64_t& next,
                           std::size_t max) {
  const auto par = match(before, now);
  // 1. Path numbers.
  now.by_object.clear();
  now.by_object.reserve(now.nodes.size());
  for (std::size_t j = 0; j < now.nodes.size(); ++j)
    if (par[j]) {
      now.nodes[j].object = before.nodes[*par[j]].object;
      now.by_object.emplace(now.nodes[j].object, static_cast<std::uint32_t>(j));
    }
  for (std::size_t j = 0; j < now.nodes.size(); ++j) {
    if (par[j]) continue;
    ServedNode& n = now.nodes[j];
    n.object = n.id;
    while (now.by_object.contains(n.object) || before.by_object.contains(n.object))
      n.object = next++;
    now.by_object.emplace(n.object, static_cast<std::uint32_t>(j));
  }

  // 2. Events.
  std::vector<Event> v;
  if (max == 0) return v;
  Queue queue{v, max};
  std::vector<ChildChange> removed_ones, added_ones;
  std::vector<Event> own_ones;
  std::vector<std::uint64_t> own_of;  // the object of each of own_ones
  std::vector<bool> follows(before.nodes.size(), false);
  for (const auto& p : par)
    if (p) follows[*p] = true;
  for (std::size_t j = 0; j < now.nodes.size(); ++j) {
    if (!par[j]) continue;
    const ServedNode& a = before.nodes[*par[j]];
    const ServedNode& b = now.nodes[j];
    for (std::size_t k = 0; k < a.children.size(); ++k)
      if (!follows[a.children[k]])
        removed_ones.push_back(
            {b.object, false, static_cast<std::int32_t>(k), before.nodes[a.children[k]].object});
    for (std::size_t k = 0; k < b.children.size(); ++k)
      if (!par[b.children[k]])
        added_ones.push_back(
            {b.object, true, static_cast<std::int32_t>(k), now.nodes[b.children[k]].object});
    if (own_ones.size() >= max) continue;
    if (a.name != b.name) own_ones.emplace_back(NameChange{b.object, b.name});
    if (a.description != b.description)
      own_ones.emplace_back(DescriptionChange{b.object, b.description});
    const auto ta = text_of(a), tb = text_of(b);
    if (ta && tb && alive(b)) {
      // A live region is read out whole: its old text goes, the new one
      // comes, never a fragment of a word.
      if (*ta != *tb) {
        if (!ta->empty())
          own_ones.emplace_back(TextChange{b.object, false, 0, characters(*ta), std::string(*ta)});
        if (!tb->empty())
          own_ones.emplace_back(TextChange{b.object, true, 0, characters(*tb), std::string(*tb)});
      }
    } else if (ta && tb) {
      for (auto& e : edit(b.object, *ta, *tb)) own_ones.emplace_back(std::move(e));
      // Only a field that tells its caret moves it: else it is taken to
      // be at the end, wherever the text went.
      const TextSelection sa = selection_of(a, characters(*ta));
      const TextSelection sb = selection_of(b, characters(*tb));
      if (b.text_selection && sa.cursor != sb.cursor)
        own_ones.emplace_back(CaretChange{b.object, static_cast<std::int32_t>(sb.cursor)});
      if (b.text_selection && (sa.anchor != sa.cursor || sb.anchor != sb.cursor) && sa != sb)
        own_ones.emplace_back(TextSelectionChange{b.object});
    } else if (!is_field(b.role) && b.value && a.value != b.value) {
      own_ones.emplace_back(ValueChange{b.object, *b.value});
    } else if (!is_field(b.role) && b.range && a.range && a.range->current != b.range->current) {
      // A slider that tells its number alone.
      own_ones.emplace_back(ValueChange{b.object, shortest(b.range->current)});
    }
    if (b.checked && a.checked.value_or(false) != *b.checked)
      own_ones.emplace_back(CheckedChange{b.object, *b.checked});
    if (b.selected && a.selected.value_or(false) != *b.selected)
      own_ones.emplace_back(StateChange{b.object, "selected", *b.selected});
    if (a.invalid != b.invalid)
      own_ones.emplace_back(StateChange{b.object, "invalid-entry", b.invalid});
    own_of.resize(own_ones.size(), b.object);
  }
  // 3. The focus moved unless its node now is the one it was.
  std::optional<FocusChange> focus;
  const auto fa = before.index.find(before.focus);
  const auto fb = now.index.find(now.focus);
  if (fb != now.index.end()) {
    const std::optional<std::uint32_t> era =
        fa != before.index.end() ? std::optional(fa->second) : std::nullopt;
    if (!era || par[fb->second] != era) {
      focus = FocusChange{std::nullopt, now.nodes[fb->second].object};
      if (era)
        for (std::size_t j = 0; j < par.size(); ++j)
          if (par[j] == era) focus->before = now.nodes[j].object;
    }
  }
  for (auto& e : removed_ones) queue.put(std::move(e));
  for (auto& e : added_ones) queue.put(std::move(e));
  // A new name, description or value of the node the focus leaves is told
  // once it has left: a screen reader reads those of the focused node
  // aloud, and these are no longer where the user is.
  const auto dejado = [&](std::size_t k) {
    const Event& e = own_ones[k];
    return focus && own_of[k] == focus->before &&
           (std::holds_alternative<NameChange>(e) || std::holds_alternative<DescriptionChange>(e) ||
            std::holds_alternative<ValueChange>(e));
  };
  for (std::size_t k = 0; k < own_ones.size(); ++k)
    if (!dejado(k)) queue.put(std::move(own_ones[k]));
  if (focus) v.push_back(*focus);
  for (std::size_t k = 0; k < own_ones.size() && v.size() < max; ++k)
    if (dejado(k)) v.push_back(std::move(own_ones[k]));
  // 4. Announcements: a node whose request is new, matched or not.
  for (std::size_t j = 0; j < now.nodes.size() && v.size() < max; ++j) {
    const ServedNode& b = now.nodes[j];
    if (!b.announcement || b.announcement->text.empty()) continue;
    if (par[j] && before.nodes[*par[j]].announcement &&
        before.nodes[*par[j]].announcement->serial == b.announcement->serial)
      continue;
    v.push_back(AnnouncementChange{b.object, b.announcement->text, b.role == Role::Alert});
  }
  return v;
}

}  // namespace platform::accessibility::atspi::detail
