#include "platform/rope/rope.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/rope/pool_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::rope {
namespace detail {
namespace {

// Leaves hold at most kLeafMax bytes; text is cut into pieces of about
// kLeafCut so that fresh leaves take a few hundred inserts before splitting.
constexpr std::size_t kLeafMax = 1024;
constexpr std::size_t kLeafMin = kLeafMax / 4;
constexpr std::size_t kLeafCut = kLeafMax * 3 / 4;
constexpr std::size_t kFanMax = 16;
constexpr std::size_t kFanMin = kFanMax / 4;

}  // namespace

// Nodes come in three kinds by level: leaves hold the text, twigs are the
// level right above them, and inner nodes are every level above that.
enum class Kind : std::uint8_t { leaf, twig, inner };

struct Node {
  explicit Node(Kind k) : kind(k) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  Kind kind;
  bool is_leaf() const { return kind == Kind::leaf; }
};

namespace {

// A leaf is its bytes alone. It keeps its free room as a gap where it was
// last edited: the text is buf[0, gap) followed by the last len - gap bytes
// of buf. Typing, and a delete where an insert went, then move no bytes.
// The gap sits at a character boundary. The length and the gap are kept in
// the parent's slot (by the rope for a root leaf), beside the counts an
// edit reads anyway, so that an edit reads no line of the leaf but the one
// at its gap: in a large text every line an edit touches is likely a cache
// miss.
struct Leaf final : Node {
  Leaf() : Node(Kind::leaf) {}
  char buf[kLeafMax];
};

// A gap offset as its slot stores it.
using Gap = std::uint16_t;
static_assert(kLeafMax <= UINT16_MAX);

Gap to_gap(std::size_t g) { return static_cast<Gap>(g); }

// A leaf's text: its bytes with the length and gap from its slot.
struct Text {
  const char* buf;
  std::size_t len;
  std::size_t gap;

  std::string_view front() const { return {buf, gap}; }
  std::string_view back() const { return {buf + kLeafMax - (len - gap), len - gap}; }
  // The byte at text offset i < len.
  const char* at(std::size_t i) const { return i < gap ? buf + i : buf + i + (kLeafMax - len); }
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(*at(i)); }
};

Text text_of(const Leaf& l, std::size_t len, std::size_t gap) { return {l.buf, len, gap}; }

// Moves the gap of a leaf holding len bytes to b.
void move_gap(Leaf& l, std::size_t len, std::size_t& gap, std::size_t b) {
  const std::size_t room = kLeafMax - len;
  if (b < gap) {
    std::memmove(l.buf + b + room, l.buf + b, gap - b);
  } else if (b > gap) {
    std::memmove(l.buf + gap, l.buf + gap + room, b - gap);
  }
  gap = b;
}

// Makes the text buf[0, len).
void close_gap(Leaf& l, std::size_t len, Gap& gap) {
  std::size_t g = gap;
  move_gap(l, len, g, len);
  gap = to_gap(g);
}

const unsigned char* ubytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// What twigs and inner nodes share: the number of children.
struct Branch : Node {
  explicit Branch(Kind k) : Node(k) {}
  std::size_t n = 0;
};

// The parent of leaves. Its children's counts are at most kLeafMax, so
// they fit in 16 bits, and a twig is five cache lines: the header with
// every character count (all a descent scans), then one 16-byte slot per
// child with its leaf, the rest of its counts and its gap. An edit at a
// random place in a large text touches two lines of the twig, and the
// twigs of a text are the bulk of its nodes: the smaller they are, the
// more of them stay in cache.
struct alignas(64) Twig final : Branch {
  Twig() : Branch(Kind::twig) {}
  using Count = std::uint16_t;
  struct Kid {
    Leaf* leaf = nullptr;
    Count bytes = 0;
    Count breaks = 0;
    Gap gap = 0;
    // Bit 0: the leaf starts with a LF; bit 1: it ends with a CR.
    std::uint8_t edges = 0;
  };
  Count chars[kFanMax] = {};
  alignas(64) Kid kids[kFanMax];

  Node* kid(std::size_t i) const { return kids[i].leaf; }
  void set_kid(std::size_t i, Node* k) { kids[i].leaf = static_cast<Leaf*>(k); }
  std::size_t bytes(std::size_t i) const { return kids[i].bytes; }
  Gap gap(std::size_t i) const { return kids[i].gap; }
  void set_gap(std::size_t i, Gap g) { kids[i].gap = g; }
  Summary sum(std::size_t i) const {
    Summary s;
    s.bytes = kids[i].bytes;
    s.chars = chars[i];
    s.breaks = kids[i].breaks;
    s.starts_lf = (kids[i].edges & 1u) != 0;
    s.ends_cr = (kids[i].edges & 2u) != 0;
    return s;
  }
  // Sets child i's counts; its gap stays.
  void set(std::size_t i, const Summary& s) {
    chars[i] = static_cast<Count>(s.chars);
    kids[i].bytes = static_cast<Count>(s.bytes);
    kids[i].breaks = static_cast<Count>(s.breaks);
    kids[i].edges = static_cast<std::uint8_t>(static_cast<unsigned>(s.starts_lf) |
                                              static_cast<unsigned>(s.ends_cr) << 1);
  }
  // Adds the changes of an edit that left the edges as they were; the
  // deltas wrap around as the counts do, so the result is exact.
  void add(std::size_t i, std::size_t c, std::size_t b, std::size_t k) {
    chars[i] = static_cast<Count>(chars[i] + c);
    kids[i].bytes = static_cast<Count>(kids[i].bytes + b);
    kids[i].breaks = static_cast<Count>(kids[i].breaks + k);
  }
  Text text(std::size_t i) const { return text_of(*kids[i].leaf, kids[i].bytes, kids[i].gap); }
};
static_assert(kLeafMax <= UINT16_MAX, "a leaf's counts fit a twig's slot");
static_assert(sizeof(Twig) == 5 * 64);

// The levels above the twigs, whose counts may be of any size.
struct Inner final : Branch {
  Inner() : Branch(Kind::inner) {}
  // The descent reads only the character counts and one child pointer, so
  // those sit together in a few lines; the rest of each child's summary is
  // read when counts change.
  struct Rest {
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    bool starts_lf = false;
    bool ends_cr = false;
  };
  std::size_t chars[kFanMax] = {};
  Node* kids[kFanMax] = {};
  Rest rest[kFanMax];

  Node* kid(std::size_t i) const { return kids[i]; }
  void set_kid(std::size_t i, Node* k) { kids[i] = k; }
  std::size_t bytes(std::size_t i) const { return rest[i].bytes; }
  // Children of an inner node are not leaves: they have no gap.
  Gap gap(std::size_t) const { return 0; }
  void set_gap(std::size_t, Gap) {}
  Summary sum(std::size_t i) const {
    Summary s;
    s.bytes = rest[i].bytes;
    s.chars = chars[i];
    s.breaks = rest[i].breaks;
    s.starts_lf = rest[i].starts_lf;
    s.ends_cr = rest[i].ends_cr;
    return s;
  }
  void set(std::size_t i, const Summary& s) {
    chars[i] = s.chars;
    rest[i].bytes = s.bytes;
    rest[i].breaks = s.breaks;
    rest[i].starts_lf = s.starts_lf;
    rest[i].ends_cr = s.ends_cr;
  }
  void add(std::size_t i, std::size_t c, std::size_t b, std::size_t k) {
    chars[i] += c;
    rest[i].bytes += b;
    rest[i].breaks += k;
  }
};

const Leaf* as_leaf(const Node* n) { return static_cast<const Leaf*>(n); }
Leaf* as_leaf(Node* n) { return static_cast<Leaf*>(n); }
const Branch* as_branch(const Node* n) { return static_cast<const Branch*>(n); }
const Twig* as_twig(const Node* n) { return static_cast<const Twig*>(n); }
Twig* as_twig(Node* n) { return static_cast<Twig*>(n); }
const Inner* as_inner(const Node* n) { return static_cast<const Inner*>(n); }
Inner* as_inner(Node* n) { return static_cast<Inner*>(n); }

template <class B>
constexpr bool n_is_twig = std::is_same_v<B, Twig>;

// Calls f with the twig or inner node that n is.
template <class F>
decltype(auto) with_branch(Node* n, F&& f) {
  if (n->kind == Kind::twig) return f(*as_twig(n));
  return f(*as_inner(n));
}
template <class F>
decltype(auto) with_branch(const Node* n, F&& f) {
  if (n->kind == Kind::twig) return f(*as_twig(n));
  return f(*as_inner(n));
}

// Nodes come from the rope's pool when it has one, else from the heap;
// they hold no resources, so freeing one is giving its block back. Twigs
// start at a cache line, so that their header is one line and four of
// their slots share each of the others.
constexpr std::size_t block_size(std::size_t bytes) { return (bytes + 15) / 16 * 16; }
constexpr std::size_t kLeafBlock = block_size(sizeof(Leaf));
constexpr std::size_t kTwigBlock = sizeof(Twig);
constexpr std::size_t kInnerBlock = block_size(sizeof(Inner));
constexpr std::align_val_t kTwigAlign{alignof(Twig)};

std::size_t block_of(Kind k) {
  if (k == Kind::leaf) return kLeafBlock;
  return k == Kind::twig ? kTwigBlock : kInnerBlock;
}

void* take_block(Pool* pool, Kind k) {
  const std::size_t size = block_of(k);
  if (pool != nullptr) return pool->take(size, k == Kind::twig ? alignof(Twig) : 16);
  if (k == Kind::twig) return ::operator new(size, kTwigAlign);
  return ::operator new(size);
}

Leaf* new_leaf(Pool* pool) { return new (take_block(pool, Kind::leaf)) Leaf(); }

template <class B>
B* new_branch(Pool* pool) {
  if constexpr (std::is_same_v<B, Twig>) {
    return new (take_block(pool, Kind::twig)) Twig();
  } else {
    return new (take_block(pool, Kind::inner)) Inner();
  }
}

void free_node(Pool* pool, Node* n) {
  const std::size_t size = block_of(n->kind);
  if (pool != nullptr) {
    pool->give(n, size);
  } else if (n->kind == Kind::twig) {
    ::operator delete(n, size, kTwigAlign);
  } else {
    ::operator delete(n, size);
  }
}

void free_tree(Pool* pool, Node* n) {
  if (!n->is_leaf()) {
    with_branch(n, [pool](auto& in) {
      for (std::size_t i = 0; i < in.n; ++i) free_tree(pool, in.kid(i));
    });
  }
  free_node(pool, n);
}

bool operator==(const Summary& a, const Summary& b) {
  return a.bytes == b.bytes && a.chars == b.chars && a.breaks == b.breaks &&
         a.starts_lf == b.starts_lf && a.ends_cr == b.ends_cr;
}

Summary combine(const Summary& a, const Summary& b) {
  if (a.bytes == 0) return b;
  if (b.bytes == 0) return a;
  Summary r;
  r.bytes = a.bytes + b.bytes;
  r.chars = a.chars + b.chars;
  r.breaks = a.breaks + b.breaks - ((a.ends_cr && b.starts_lf) ? 1 : 0);
  r.starts_lf = a.starts_lf;
  r.ends_cr = b.ends_cr;
  return r;
}

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

// Word-at-a-time scanning: most text is ASCII without control characters,
// and such a word can be skipped as eight plain characters.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// How many bytes have their high bit set in a mask of high bits (a multiply
// adds the bytes up; baseline x86-64 has no popcount instruction).
std::size_t high_bits(std::uint64_t mask) {
  return static_cast<std::size_t>(((mask >> 7) * kOnes) >> 56);
}

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// True when some byte is below 0x0E (a possible break) or not ASCII.
bool special_word(std::uint64_t w) { return (((w - kOnes * 0x0E) | w) & kHigh) != 0; }

// For an ASCII word whose only bytes below 0x0E are LFs: true, with the high
// bit of every LF byte set in `lf`. Source text is mostly such words.
bool lf_only_word(std::uint64_t w, std::uint64_t& lf) {
  if ((w & kHigh) != 0) return false;
  // Bytes are at most 0x7F, so none of these additions carries over.
  const std::uint64_t below_0e = ~(w + kOnes * (0x80 - 0x0E)) & kHigh;
  const std::uint64_t x = w ^ (kOnes * 0x0A);
  lf = ~(x + kOnes * 0x7F) & kHigh;
  return (below_0e & ~lf) == 0;
}

// Breaks that the LFs of such a word end: a LF right after a CR belongs to
// that CR's break.
std::size_t lf_breaks(std::uint64_t lf, bool cr_before) {
  std::size_t k = high_bits(lf);
  if (cr_before && (lf & 0x80) != 0) --k;
  return k;
}

// Character starts among the eight bytes.
std::size_t char_starts(std::uint64_t w) {
  const std::uint64_t continuation = w & ~(w << 1) & kHigh;
  return 8 - high_bits(continuation);
}

// Whether the byte at i ends a line break, given the bytes before it (a LF
// after a CR belongs to the CR's break and is not counted).
bool ends_break(const unsigned char* p, std::size_t i, bool cr_before_start) {
  const unsigned b = p[i];
  if (b == 0x0Au) return !(i == 0 ? cr_before_start : p[i - 1] == 0x0Du);
  if (b - 0x0Bu <= 2u) return true;
  if (b == 0x85u) return i >= 1 && p[i - 1] == 0xC2u;
  if (b == 0xA8u || b == 0xA9u) return i >= 2 && p[i - 1] == 0x80u && p[i - 2] == 0xE2u;
  return false;
}

// Counts in one pass. A trailing CR counts as a break; a CR LF inside the
// text counts once (at its LF).
Summary summarize(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t chars = 0;
  std::size_t breaks = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t w = load_word(p + i);
      std::uint64_t lf = 0;
      if (!special_word(w)) {
        chars += 8;
        i += 8;
        continue;
      }
      if (lf_only_word(w, lf)) {
        chars += 8;
        breaks += lf_breaks(lf, i > 0 && p[i - 1] == '\r');
        i += 8;
        continue;
      }
    }
    const std::size_t stop = std::min(n, i + 8);
    for (; i < stop; ++i) {
      if (!is_continuation(p[i])) ++chars;
      if (ends_break(p, i, false)) ++breaks;
    }
  }
  Summary r;
  r.bytes = n;
  r.chars = chars;
  r.breaks = breaks;
  r.starts_lf = n > 0 && p[0] == '\n';
  r.ends_cr = n > 0 && p[n - 1] == '\r';
  return r;
}

// The same counts for the few bytes of a keystroke, inlined into the edits
// so that they stay in registers.
[[gnu::always_inline]] inline Summary summarize_short(std::string_view s) {
  if (s.size() >= 8) return summarize(s);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  Summary r;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_continuation(p[i])) ++r.chars;
    if (ends_break(p, i, false)) ++r.breaks;
  }
  r.bytes = n;
  r.starts_lf = n > 0 && p[0] == '\n';
  r.ends_cr = n > 0 && p[n - 1] == '\r';
  return r;
}

// combine(acc, s) for a non-empty s, without the branches: descents run it
// for every child they pass.
void append_to(Summary& acc, const Summary& s) {
  acc.breaks = acc.breaks + s.breaks - static_cast<std::size_t>(acc.ends_cr && s.starts_lf);
  acc.starts_lf = acc.bytes == 0 ? s.starts_lf : acc.starts_lf;
  acc.bytes += s.bytes;
  acc.chars += s.chars;
  acc.ends_cr = s.ends_cr;
}

template <class B>
Summary fold(const B& in) {
  Summary s;
  for (std::size_t i = 0; i < in.n; ++i) s = combine(s, in.sum(i));
  return s;
}

// Offset of character c in s, or s.size() with c lowered by the characters
// of s when c lies beyond.
std::size_t char_to_byte_in(std::string_view s, std::size_t& c) {
  const unsigned char* p = ubytes(s);
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i + 8 <= n) {
    const std::size_t k = char_starts(load_word(p + i));
    if (k > c) break;
    c -= k;
    i += 8;
  }
  for (; i < n; ++i) {
    if (!is_continuation(p[i])) {
      if (c == 0) return i;
      --c;
    }
  }
  return n;
}

std::size_t leaf_char_to_byte(const Text& l, const Summary& sum, std::size_t c) {
  if (sum.chars == sum.bytes) return c;  // all ASCII
  const std::size_t i = char_to_byte_in(l.front(), c);
  if (i < l.gap) return i;
  return l.gap + char_to_byte_in(l.back(), c);
}

std::size_t leaf_byte_to_char(const Text& l, const Summary& sum, std::size_t b) {
  if (sum.chars == sum.bytes) return b;
  if (b <= l.gap) return utf8::count(l.front().substr(0, b));
  return utf8::count(l.front()) + utf8::count(l.back().substr(0, b - l.gap));
}

// Counts of the leaf's first b bytes.
Summary leaf_prefix_summary(const Text& l, std::size_t b) {
  if (b <= l.gap) return summarize(l.front().substr(0, b));
  return combine(summarize(l.front()), summarize(l.back().substr(0, b - l.gap)));
}

// A child with what its parent keeps of it.
struct Entry {
  Node* node;
  Summary sum;
  Gap gap = 0;  // when the child is a leaf
};
using Spill = std::vector<Entry>;

template <class B>
Entry entry(const B& in, std::size_t i) {
  return {in.kid(i), in.sum(i), in.gap(i)};
}

template <class B>
void put(B& in, std::size_t i, const Entry& e) {
  in.set_kid(i, e.node);
  in.set(i, e.sum);
  in.set_gap(i, e.gap);
}

Entry make_leaf(Pool* pool, std::string_view text) {
  auto* l = new_leaf(pool);
  std::memcpy(l->buf, text.data(), text.size());
  return {l, summarize(text), to_gap(text.size())};
}

// Cuts text into pieces of about kLeafCut bytes at character boundaries.
void cut_leaves(Pool* pool, std::string_view text, Spill& out) {
  const std::size_t total = text.size();
  const std::size_t pieces = std::max<std::size_t>(1, (total + kLeafCut - 1) / kLeafCut);
  std::size_t start = 0;
  for (std::size_t j = 1; j <= pieces; ++j) {
    std::size_t end = j == pieces ? total : total / pieces * j + total % pieces * j / pieces;
    if (end < total) end = std::max(start, utf8::floor_boundary(text, end));
    if (end <= start) continue;
    out.push_back(make_leaf(pool, text.substr(start, end - start)));
    start = end;
  }
}

// Fills `in` with entries [from, to) of `all`, without touching what it held.
template <class B>
void fill_inner(B& in, const Spill& all, std::size_t from, std::size_t to) {
  in.n = 0;
  for (std::size_t j = from; j < to; ++j) {
    put(in, in.n, all[j]);
    ++in.n;
  }
}

// Number of groups of at most kFanMax that share `m` entries evenly.
std::size_t group_count(std::size_t m) { return (m + kFanMax - 1) / kFanMax; }

template <class B>
Spill group_into(Pool* pool, const Spill& all) {
  Spill up;
  const std::size_t m = all.size();
  const std::size_t g = group_count(m);
  for (std::size_t j = 0; j < g; ++j) {
    B* in = new_branch<B>(pool);
    fill_inner(*in, all, m * j / g, m * (j + 1) / g);
    up.push_back({in, fold(*in)});
  }
  return up;
}

// One level up: leaves go into twigs, anything else into inner nodes.
Spill group_into_inners(Pool* pool, const Spill& all) {
  return all[0].node->is_leaf() ? group_into<Twig>(pool, all) : group_into<Inner>(pool, all);
}

// A leaf's counts after an edit, as the edit works them out.
struct Counts {
  std::size_t bytes;
  std::size_t chars;
  std::size_t breaks;
  bool starts_lf;
  bool ends_cr;
};

Summary leaf_summary_of(Counts k) {
  Summary r;
  r.bytes = k.bytes;
  r.chars = k.chars;
  r.breaks = k.breaks;
  r.starts_lf = k.starts_lf;
  r.ends_cr = k.ends_cr;
  return r;
}

// Inserts t at byte b of a leaf it fits in; `sum` is the leaf's summary
// and `gap` its gap. Inlined into the edits: the counts stay in registers.
[[gnu::always_inline]] inline Counts insert_bytes(Leaf& l, std::size_t& gap, const Summary& sum,
                                                  std::size_t b, std::string_view t) {
  const std::size_t len = sum.bytes;
  const Summary ts = summarize_short(t);
  move_gap(l, len, gap, b);
  // Only the bytes beside the cut are read, and the one after it only when
  // it may pair with a CR: the fewer lines touched, the better a large text
  // fares.
  const bool before_cr = b > 0 && l.buf[b - 1] == '\r';
  const bool after_lf = (before_cr || ts.ends_cr) && b < len && l.buf[b + (kLeafMax - len)] == '\n';
  // The leaf's first and last bytes change only when the text goes there.
  const bool starts_lf = b == 0 ? ts.starts_lf : sum.starts_lf;
  const bool ends_cr = b == len ? ts.ends_cr : sum.ends_cr;
  // Breaks = break characters - CR LF pairs; the pair at the cut, if any,
  // comes apart, and the ends of the new text may form new pairs.
  std::size_t breaks = sum.breaks + ts.breaks;
  if (before_cr && after_lf) ++breaks;
  if (before_cr && ts.starts_lf) --breaks;
  if (ts.ends_cr && after_lf) --breaks;
  std::memcpy(l.buf + b, t.data(), t.size());
  gap += t.size();
  return {len + t.size(), sum.chars + ts.chars, breaks, starts_lf, ends_cr};
}

Summary insert_leaf(Pool* pool, Leaf& l, Gap& gap, const Summary& sum, std::size_t c,
                    std::string_view t, Spill& spill) {
  const std::size_t b = leaf_char_to_byte(text_of(l, sum.bytes, gap), sum, c);
  if (sum.bytes + t.size() <= kLeafMax) {
    std::size_t g = gap;
    const Counts k = insert_bytes(l, g, sum, b, t);
    gap = to_gap(g);
    return leaf_summary_of(k);
  }
  const std::size_t len = sum.bytes;
  close_gap(l, len, gap);
  std::string joined;
  joined.reserve(len + t.size());
  joined.append(l.buf, b);
  joined.append(t);
  joined.append(l.buf + b, len - b);
  Spill pieces;
  cut_leaves(pool, joined, pieces);
  // The first piece takes this leaf's place; the others go to the parent.
  auto* first = as_leaf(pieces[0].node);
  const Summary r = pieces[0].sum;
  std::memcpy(l.buf, first->buf, r.bytes);
  gap = to_gap(r.bytes);
  free_node(pool, first);
  spill.insert(spill.end(), pieces.begin() + 1, pieces.end());
  return r;
}

// `gap` is the node's gap when it is a leaf.
Summary insert_rec(Pool* pool, Node* n, Gap& gap, const Summary& sum, std::size_t c,
                   std::string_view t, Spill& spill);

template <class B>
Summary insert_in(Pool* pool, B& in, std::size_t c, std::string_view t, Spill& spill) {
  std::size_t i = 0;
  // At a seam, the text goes to the end of the left child.
  while (i + 1 < in.n && c > in.chars[i]) {
    c -= in.chars[i];
    ++i;
  }
  Spill child_spill;
  Gap kid_gap = in.gap(i);
  in.set(i, insert_rec(pool, in.kid(i), kid_gap, in.sum(i), c, t, child_spill));
  in.set_gap(i, kid_gap);
  if (child_spill.empty()) return fold(in);
  const std::size_t m = child_spill.size();
  if (in.n + m <= kFanMax) {
    for (std::size_t j = in.n; j-- > i + 1;) put(in, j + m, entry(in, j));
    for (std::size_t j = 0; j < m; ++j) put(in, i + 1 + j, child_spill[j]);
    in.n += m;
    return fold(in);
  }
  Spill all;
  all.reserve(in.n + m);
  for (std::size_t j = 0; j <= i; ++j) all.push_back(entry(in, j));
  all.insert(all.end(), child_spill.begin(), child_spill.end());
  for (std::size_t j = i + 1; j < in.n; ++j) all.push_back(entry(in, j));
  const std::size_t total = all.size();
  const std::size_t g = group_count(total);
  fill_inner(in, all, 0, total / g);
  for (std::size_t j = 1; j < g; ++j) {
    B* extra = new_branch<B>(pool);
    fill_inner(*extra, all, total * j / g, total * (j + 1) / g);
    spill.push_back({extra, fold(*extra)});
  }
  return fold(in);
}

Summary insert_rec(Pool* pool, Node* n, Gap& gap, const Summary& sum, std::size_t c,
                   std::string_view t, Spill& spill) {
  if (n->is_leaf()) return insert_leaf(pool, *as_leaf(n), gap, sum, c, t, spill);
  return with_branch(n, [&](auto& in) { return insert_in(pool, in, c, t, spill); });
}

// Removes bytes [bs, be) of a leaf; inlined as insert_bytes is.
[[gnu::always_inline]] inline Counts remove_bytes(Leaf& l, std::size_t& gap, const Summary& sum,
                                                  std::size_t bs, std::size_t be) {
  const std::size_t len = sum.bytes;
  // The removed bytes end where the gap starts (a delete of what was just
  // typed) or else start right after the gap.
  if (gap != be) move_gap(l, len, gap, bs);
  const std::size_t room = kLeafMax - len;
  const char* removed = gap == be ? l.buf + bs : l.buf + bs + room;
  const Summary rs = summarize_short({removed, be - bs});
  const bool cr_before = bs > 0 && l.buf[bs - 1] == '\r';
  const bool cr_last = removed[be - bs - 1] == '\r';
  const bool lf_after = (cr_before || cr_last) && be < len && *text_of(l, len, gap).at(be) == '\n';
  const bool pair_at_start = cr_before && removed[0] == '\n';
  const bool pair_at_end = lf_after && cr_last;
  const bool new_pair = cr_before && lf_after;
  const bool at_start = bs == 0;
  const bool at_end = be == len;
  std::size_t breaks = sum.breaks - rs.breaks;
  if (pair_at_start) ++breaks;
  if (pair_at_end) ++breaks;
  if (new_pair) --breaks;
  gap = bs;
  const std::size_t left = len - (be - bs);
  const Text now = text_of(l, left, gap);
  // The leaf's first and last bytes change only when the cut takes them.
  const bool starts_lf = at_start ? left > 0 && now.byte(0) == '\n' : sum.starts_lf;
  const bool ends_cr = at_end ? left > 0 && now.byte(left - 1) == '\r' : sum.ends_cr;
  return {left, sum.chars - rs.chars, breaks, starts_lf, ends_cr};
}

Summary remove_leaf(Leaf& l, Gap& gap, const Summary& sum, std::size_t s, std::size_t e) {
  const Text was = text_of(l, sum.bytes, gap);
  std::size_t g = gap;
  const Counts k =
      remove_bytes(l, g, sum, leaf_char_to_byte(was, sum, s), leaf_char_to_byte(was, sum, e));
  gap = to_gap(g);
  return leaf_summary_of(k);
}

bool underfull(const Twig& in, std::size_t j) { return in.kids[j].bytes < kLeafMin; }
bool underfull(const Inner& in, std::size_t j) { return as_branch(in.kids[j])->n < kFanMin; }

template <class B>
void erase_entry(B& in, std::size_t j) {
  for (std::size_t k = j; k + 1 < in.n; ++k) put(in, k, entry(in, k + 1));
  --in.n;
}

// Joins children j and j+1, or shares their contents evenly when they do
// not fit in one node.
void merge_pair(Pool* pool, Twig& in, std::size_t j) {
  Leaf& la = *in.kids[j].leaf;
  Leaf& lb = *in.kids[j + 1].leaf;
  const std::size_t na = in.kids[j].bytes;
  const std::size_t nb = in.kids[j + 1].bytes;
  close_gap(la, na, in.kids[j].gap);
  close_gap(lb, nb, in.kids[j + 1].gap);
  if (na + nb <= kLeafMax) {
    std::memcpy(la.buf + na, lb.buf, nb);
    in.set(j, combine(in.sum(j), in.sum(j + 1)));
    in.kids[j].gap = to_gap(na + nb);
    free_node(pool, &lb);
    erase_entry(in, j + 1);
    return;
  }
  std::string joined;
  joined.append(la.buf, na);
  joined.append(lb.buf, nb);
  const std::size_t mid = utf8::floor_boundary(joined, joined.size() / 2);
  const std::string_view left = std::string_view(joined).substr(0, mid);
  const std::string_view right = std::string_view(joined).substr(mid);
  std::memcpy(la.buf, left.data(), left.size());
  std::memcpy(lb.buf, right.data(), right.size());
  put(in, j, {&la, summarize(left), to_gap(left.size())});
  put(in, j + 1, {&lb, summarize(right), to_gap(right.size())});
}

template <class B>
void merge_branches(Pool* pool, Inner& in, std::size_t j, B& ia, B& ib) {
  if (ia.n + ib.n <= kFanMax) {
    for (std::size_t k = 0; k < ib.n; ++k) put(ia, ia.n + k, entry(ib, k));
    ia.n += ib.n;
    ib.n = 0;
    in.set(j, combine(in.sum(j), in.sum(j + 1)));
    free_node(pool, &ib);
    erase_entry(in, j + 1);
    return;
  }
  Spill all;
  for (std::size_t k = 0; k < ia.n; ++k) all.push_back(entry(ia, k));
  for (std::size_t k = 0; k < ib.n; ++k) all.push_back(entry(ib, k));
  fill_inner(ia, all, 0, all.size() / 2);
  fill_inner(ib, all, all.size() / 2, all.size());
  in.set(j, fold(ia));
  in.set(j + 1, fold(ib));
}

void merge_pair(Pool* pool, Inner& in, std::size_t j) {
  // Siblings are of one kind: all leaves are at one depth.
  Node* b = in.kids[j + 1];
  with_branch(in.kids[j], [&](auto& ia) {
    merge_branches(pool, in, j, ia, *static_cast<std::remove_reference_t<decltype(ia)>*>(b));
  });
}

template <class B>
void fix_underfull(Pool* pool, B& in, std::size_t j) {
  if (j >= in.n || in.n < 2 || !underfull(in, j)) return;
  merge_pair(pool, in, j + 1 < in.n ? j : j - 1);
}

Summary remove_rec(Pool* pool, Node* n, Gap& gap, const Summary& sum, std::size_t s, std::size_t e);

template <class B>
Summary remove_in(Pool* pool, B& in, std::size_t s, std::size_t e) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t first_touched = none;
  std::size_t last_touched = none;
  std::size_t off = 0;
  std::size_t w = 0;
  for (std::size_t j = 0; j < in.n; ++j) {
    Node* kid = in.kid(j);
    Summary ks = in.sum(j);
    Gap kid_gap = in.gap(j);
    const std::size_t ch = ks.chars;
    const std::size_t a = std::max(s, off);
    const std::size_t b = std::min(e, off + ch);
    bool keep = true;
    bool touched = false;
    if (a < b) {
      if (a == off && b == off + ch) {
        keep = false;
      } else {
        ks = remove_rec(pool, kid, kid_gap, ks, a - off, b - off);
        keep = ks.bytes > 0;
        touched = true;
      }
      if (!keep) free_tree(pool, kid);
    }
    off += ch;
    if (keep) {
      put(in, w, {kid, ks, kid_gap});
      if (touched) {
        if (first_touched == none) first_touched = w;
        last_touched = w;
      }
      ++w;
    }
  }
  in.n = w;
  if (last_touched != none) fix_underfull(pool, in, last_touched);
  if (first_touched != none && first_touched != last_touched) {
    fix_underfull(pool, in, first_touched);
  }
  return fold(in);
}

// Removes [s, e) (local characters, s < e) and returns the new summary; a
// twig or inner node may end up with no children, which its parent then
// drops. `gap` is the node's gap when it is a leaf.
Summary remove_rec(Pool* pool, Node* n, Gap& gap, const Summary& sum, std::size_t s,
                   std::size_t e) {
  if (n->is_leaf()) return remove_leaf(*as_leaf(n), gap, sum, s, e);
  return with_branch(n, [&](auto& in) { return remove_in(pool, in, s, e); });
}

bool seam(const Summary& a, const Summary& b) { return a.ends_cr && b.starts_lf; }

// The summary of `in` once child i changes from `was` to `now` (non-empty),
// from the node's previous summary and the two neighbours, in O(1).
template <class B>
Summary replace_kid(const Summary& node, const B& in, std::size_t i, const Summary& was,
                    const Summary& now) {
  Summary r = node;
  r.bytes = node.bytes - was.bytes + now.bytes;
  r.chars = node.chars - was.chars + now.chars;
  // Unsigned wrap-around in between is harmless: the result is exact.
  std::size_t breaks = node.breaks - was.breaks + now.breaks;
  if (i > 0) {
    const Summary left = in.sum(i - 1);
    if (seam(left, was)) ++breaks;
    if (seam(left, now)) --breaks;
  }
  if (i + 1 < in.n) {
    const Summary right = in.sum(i + 1);
    if (seam(was, right)) ++breaks;
    if (seam(now, right)) --breaks;
  }
  r.breaks = breaks;
  r.starts_lf = i == 0 ? now.starts_lf : node.starts_lf;
  r.ends_cr = i + 1 == in.n ? now.ends_cr : node.ends_cr;
  return r;
}

// Writes the leaf's new summary and those of its ancestors up to the root,
// when an edge of the leaf changed and the seams must be looked at again.
void propagate(Finger& path, Summary& root_sum, Summary was, Summary now) {
  for (std::size_t d = path.depth; d-- > 0;) {
    const std::size_t i = path.idx[d];
    // Only the bottom of the path is a twig: every parent is an inner node.
    const Summary node_was = d > 0 ? as_inner(path.node[d - 1])->sum(path.idx[d - 1]) : root_sum;
    const Summary node_now = with_branch(path.node[d], [&](auto& in) {
      const Summary r = replace_kid(node_was, in, i, was, now);
      in.set(i, now);
      return r;
    });
    was = node_was;
    now = node_now;
  }
  root_sum = now;
}

// Walks down to the leaf for character c into `f`. With kSeamLeft an offset
// at a seam goes to the left leaf (where an insert appends), otherwise to
// the right one (where a removal starts).
// Asks for the lines of a twig or inner node past its first as soon as its
// address is known: a twig's slots, an inner node's last counts and its
// child pointers. The line a descent needs there then comes with the first
// (the one that says which child to take) instead of after it. Only worth
// it in a tree much larger than the caches, where each line is likely a
// miss; in a small one the lines are there already.
void prefetch_branch(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  for (std::size_t line = 1; line <= 4; ++line) __builtin_prefetch(p + 64 * line);
}

// The leaf's own header is not read: its parent is a twig.
template <bool kSeamLeft, class B>
std::size_t pick_kid(B& in, std::size_t& c, Finger& f) {
  std::size_t i = 0;
  while (i + 1 < in.n && (kSeamLeft ? c > in.chars[i] : c >= in.chars[i])) {
    c -= in.chars[i];
    ++i;
  }
  f.node[f.depth] = &in;
  f.idx[f.depth] = static_cast<std::uint8_t>(i);
  ++f.depth;
  return i;
}

// `far`: the tree is much larger than the caches, so the lines below are
// asked for early (see prefetch_branch), the leaf's line at the edit too.
template <bool kSeamLeft>
void descend(Node* root, Gap* root_gap, std::size_t c, bool far, Finger& f) {
  const std::size_t at = c;
  Node* n = root;
  Gap* gap = root_gap;
  f.depth = 0;
  while (n->kind == Kind::inner) {
    Inner& in = *as_inner(n);
    n = in.kids[pick_kid<kSeamLeft>(in, c, f)];
    if (far) prefetch_branch(n);
  }
  if (n->kind == Kind::twig) {
    Twig& tw = *as_twig(n);
    const std::size_t i = pick_kid<kSeamLeft>(tw, c, f);
    const Twig::Kid& kid = tw.kids[i];
    n = kid.leaf;
    gap = &tw.kids[i].gap;
    // Where character c is when the leaf is ASCII, as most text is.
    if (far) __builtin_prefetch(kid.leaf->buf + (c < kid.gap ? c : c + kLeafMax - kid.bytes));
  }
  f.leaf = n;
  f.gap = gap;
  f.start = at - c;
}

Summary leaf_summary(const Finger& f, const Summary& root_sum) {
  return f.depth > 0 ? as_twig(f.node[f.depth - 1])->sum(f.idx[f.depth - 1]) : root_sum;
}

// Brings the counts on the finger's path up to date after an edit of its
// leaf, whose summary was `was`.
[[gnu::always_inline]] inline void update_path(Finger& f, Summary& root_sum, const Summary& was,
                                               Counts k) {
  // As one small integer each: compared as a pair of bools, GCC merges the
  // two loads into one that waits for the two byte stores before it.
  const unsigned edges_now = static_cast<unsigned>(k.starts_lf) | static_cast<unsigned>(k.ends_cr)
                                                                      << 1;
  const unsigned edges_was =
      static_cast<unsigned>(was.starts_lf) | static_cast<unsigned>(was.ends_cr) << 1;
  if (edges_now != edges_was) {
    propagate(f, root_sum, was, leaf_summary_of(k));
    return;
  }
  // The seams with the neighbours are as they were, so the leaf and every
  // ancestor change by the same amounts; unsigned wrap-around adds exactly.
  const std::size_t bytes = k.bytes - was.bytes;
  const std::size_t chars = k.chars - was.chars;
  const std::size_t breaks = k.breaks - was.breaks;
  if (std::size_t d = f.depth; d-- > 0) {
    as_twig(f.node[d])->add(f.idx[d], chars, bytes, breaks);
    while (d-- > 0) as_inner(f.node[d])->add(f.idx[d], chars, bytes, breaks);
  }
  root_sum.bytes += bytes;
  root_sum.chars += chars;
  root_sum.breaks += breaks;
}

// A copy of the node whose summary is `sum` and gap `gap` (when a leaf);
// a copied leaf has its gap closed, at its end.
Node* clone(Pool* pool, const Node* n, const Summary& sum, std::size_t gap) {
  if (n->is_leaf()) {
    const Text src = text_of(*as_leaf(n), sum.bytes, gap);
    auto* l = new_leaf(pool);
    std::memcpy(l->buf, src.front().data(), src.gap);
    std::memcpy(l->buf + src.gap, src.back().data(), src.len - src.gap);
    return l;
  }
  return with_branch(n, [pool](const auto& src) -> Node* {
    using B = std::remove_cvref_t<decltype(src)>;
    B* in = new_branch<B>(pool);
    for (std::size_t i = 0; i < src.n; ++i) {
      const Summary kid = src.sum(i);
      const Gap closed = n_is_twig<B> ? to_gap(kid.bytes) : Gap{0};
      put(*in, i, {clone(pool, src.kid(i), kid, src.gap(i)), kid, closed});
      in->n = i + 1;
    }
    return in;
  });
}

void collect(const Node* n, const Summary& sum, std::size_t gap, std::size_t s, std::size_t e,
             std::string& out) {
  if (n->is_leaf()) {
    const Text l = text_of(*as_leaf(n), sum.bytes, gap);
    const std::size_t bs = leaf_char_to_byte(l, sum, s);
    const std::size_t be = leaf_char_to_byte(l, sum, e);
    if (bs < l.gap) out.append(l.buf + bs, std::min(be, l.gap) - bs);
    if (be > l.gap) {
      const std::size_t from = std::max(bs, l.gap) - l.gap;
      out.append(l.back().data() + from, be - l.gap - from);
    }
    return;
  }
  with_branch(n, [&](const auto& in) {
    std::size_t off = 0;
    for (std::size_t i = 0; i < in.n && off < e; ++i) {
      const std::size_t ch = in.chars[i];
      const std::size_t a = std::max(s, off);
      const std::size_t b = std::min(e, off + ch);
      if (a < b) collect(in.kid(i), in.sum(i), in.gap(i), a - off, b - off, out);
      off += ch;
    }
  });
}

struct Hit {
  Text leaf;
  Summary leaf_sum;
  Summary before;  // everything left of the leaf
  std::size_t local;
};

// The leaf that holds unit `at` of the count `Campo` (characters or bytes).
// An offset at a seam goes right, so the unit is in the leaf unless `at` is
// the end.
// Child i's count of `Campo`, read without the rest of its summary, so
// that the child the search stops at costs no more lines.
template <std::size_t Summary::*Campo, class B>
std::size_t unit_count(const B& in, std::size_t i) {
  if constexpr (Campo == &Summary::chars) {
    return in.chars[i];
  } else {
    static_assert(Campo == &Summary::bytes);
    return in.bytes(i);
  }
}

// The child of `in` holding unit `at`, which becomes local to it; what it
// passes goes into `before`.
template <std::size_t Summary::*Campo, class B>
std::size_t find_kid(const B& in, std::size_t& at, Summary& before) {
  std::size_t i = 0;
  for (; i + 1 < in.n; ++i) {
    const std::size_t units = unit_count<Campo>(in, i);
    if (at < units) break;
    at -= units;
    append_to(before, in.sum(i));
  }
  return i;
}

// `sum` and `gap` are the root's; `far` as for descend.
template <std::size_t Summary::*Campo>
Hit find_by(const Node* n, const Summary& sum, std::size_t gap, std::size_t at, bool far) {
  Summary before;
  while (n->kind == Kind::inner) {
    const Inner& in = *as_inner(n);
    // The children of an inner node are not leaves: the summary wanted is
    // the twig's, below.
    n = in.kids[find_kid<Campo>(in, at, before)];
    if (far) prefetch_branch(n);
  }
  if (n->kind == Kind::twig) {
    const Twig& tw = *as_twig(n);
    const std::size_t i = find_kid<Campo>(tw, at, before);
    // Built where it is returned: a summary copied in whole right after
    // its fields were written is read back before the writes can be
    // forwarded, a stall.
    return {tw.text(i), tw.sum(i), before, at};
  }
  return {text_of(*as_leaf(n), sum.bytes, gap), sum, before, at};
}

Hit find_char(const Node* n, const Summary& sum, std::size_t gap, std::size_t c, bool far) {
  return find_by<&Summary::chars>(n, sum, gap, c, far);
}
Hit find_byte(const Node* n, const Summary& sum, std::size_t gap, std::size_t b, bool far) {
  return find_by<&Summary::bytes>(n, sum, gap, b, far);
}

// Depth of the leaves, or -1 when something is off; `sum` and `gap` are
// what the parent keeps for this node.
int check_node(const Node* n, const Summary& sum, std::size_t gap, bool is_root,
               std::string& text) {
  if (n->is_leaf()) {
    if (sum.bytes > kLeafMax || gap > sum.bytes || (sum.bytes == 0 && !is_root)) return -1;
    const Text l = text_of(*as_leaf(n), sum.bytes, gap);
    if (l.len > 0 && is_continuation(l.byte(0))) return -1;
    if (l.gap < l.len && is_continuation(l.byte(l.gap))) return -1;
    if (!(leaf_prefix_summary(l, l.len) == sum)) return -1;
    text.append(l.front());
    text.append(l.back());
    return 0;
  }
  return with_branch(n, [&](const auto& in) {
    using B = std::remove_cvref_t<decltype(in)>;
    if (in.n == 0 || in.n > kFanMax || (is_root && in.n < 2)) return -1;
    if (!(fold(in) == sum)) return -1;
    int depth = -2;
    for (std::size_t i = 0; i < in.n; ++i) {
      // Twigs hold leaves; inner nodes hold twigs or inner nodes.
      if (in.kid(i)->is_leaf() != n_is_twig<B>) return -1;
      const int d = check_node(in.kid(i), in.sum(i), in.gap(i), false, text);
      if (d < 0 || (depth != -2 && d != depth)) return -1;
      depth = d;
    }
    return depth + 1;
  });
}

}  // namespace
}  // namespace detail

using namespace detail;

namespace {

// A rope takes its own pool once its text reaches kPoolFrom bytes and goes
// back to the heap below kPoolUntil: far enough apart that a text edited
// around one size does not move its nodes back and forth, and a small text
// (one per field) never holds a 2 MiB chunk.
constexpr std::size_t kPoolFrom = std::size_t{4} << 20;
constexpr std::size_t kPoolUntil = std::size_t{1} << 20;

// Frees a whole tree: with a pool, by dropping the pool.
void release_tree(Pool* pool, Node* root) {
  if (pool != nullptr) {
    delete pool;
  } else {
    free_tree(nullptr, root);
  }
}

Gap closed_root_gap(const Node* root, const Summary& sum) {
  return root->is_leaf() ? to_gap(sum.bytes) : Gap{0};
}

}  // namespace

Rope::Rope() : root_(new_leaf(nullptr)) {}

Rope::Rope(std::string_view text) : root_(nullptr) {
  std::unique_ptr<Pool> pool = text.size() >= kPoolFrom ? std::make_unique<Pool>() : nullptr;
  Spill level;
  cut_leaves(pool.get(), text, level);
  if (level.empty()) {
    root_ = new_leaf(nullptr);
    return;
  }
  while (level.size() > 1) level = group_into_inners(pool.get(), level);
  root_ = level[0].node;
  sum_ = level[0].sum;
  root_gap_ = level[0].gap;
  pool_ = pool.release();
}

// A copy takes storage of the same kind as the original, its own.
Rope::Rope(const Rope& other) : root_(nullptr), sum_(other.sum_) {
  std::unique_ptr<Pool> pool = other.pool_ != nullptr ? std::make_unique<Pool>() : nullptr;
  root_ = clone(pool.get(), other.root_, other.sum_, other.root_gap_);
  root_gap_ = closed_root_gap(root_, sum_);
  pool_ = pool.release();
}

Rope::Rope(Rope&& other) noexcept
    : root_(other.root_), pool_(other.pool_), sum_(other.sum_), root_gap_(other.root_gap_) {
  other.root_ = new_leaf(nullptr);
  other.pool_ = nullptr;
  other.sum_ = Summary{};
  other.root_gap_ = 0;
  other.finger_.leaf = nullptr;
}

Rope& Rope::operator=(const Rope& other) {
  if (this != &other) {
    std::unique_ptr<Pool> pool = other.pool_ != nullptr ? std::make_unique<Pool>() : nullptr;
    Node* copy = clone(pool.get(), other.root_, other.sum_, other.root_gap_);
    release_tree(pool_, root_);
    root_ = copy;
    pool_ = pool.release();
    sum_ = other.sum_;
    root_gap_ = closed_root_gap(root_, sum_);
    finger_.leaf = nullptr;
  }
  return *this;
}

Rope& Rope::operator=(Rope&& other) noexcept {
  std::swap(root_, other.root_);
  std::swap(pool_, other.pool_);
  std::swap(sum_, other.sum_);
  std::swap(root_gap_, other.root_gap_);
  finger_.leaf = nullptr;
  other.finger_.leaf = nullptr;
  return *this;
}

Rope::~Rope() { release_tree(pool_, root_); }

void Rope::place_nodes() {
  const bool want_pool = sum_.bytes >= (pool_ != nullptr ? kPoolUntil : kPoolFrom);
  // A pool that most of the text has left is built again, smaller: the
  // copy costs less than the removals that emptied it did.
  const bool sparse = pool_ != nullptr && pool_->live() < pool_->reserved() / 4;
  if (want_pool == (pool_ != nullptr) && !sparse) return;
  std::unique_ptr<Pool> pool = want_pool ? std::make_unique<Pool>() : nullptr;
  Node* copy = clone(pool.get(), root_, sum_, root_gap_);
  release_tree(pool_, root_);
  root_ = copy;
  pool_ = pool.release();
  root_gap_ = closed_root_gap(root_, sum_);
  finger_.leaf = nullptr;
}

std::size_t Rope::char_to_byte(std::size_t char_idx) const {
  const Hit h = find_char(root_, sum_, root_gap_, char_idx, pool_ != nullptr);
  return h.before.bytes + leaf_char_to_byte(h.leaf, h.leaf_sum, h.local);
}

std::size_t Rope::byte_to_char(std::size_t byte_idx) const {
  const Hit h = find_byte(root_, sum_, root_gap_, byte_idx, pool_ != nullptr);
  return h.before.chars + leaf_byte_to_char(h.leaf, h.leaf_sum, h.local);
}

std::size_t Rope::char_to_line(std::size_t char_idx) const {
  const Hit h = find_char(root_, sum_, root_gap_, char_idx, pool_ != nullptr);
  const std::size_t b = leaf_char_to_byte(h.leaf, h.leaf_sum, h.local);
  const Summary upto = combine(h.before, leaf_prefix_summary(h.leaf, b));
  std::size_t line = upto.breaks;
  // Between CR and LF the CR LF break is not complete yet.
  if (upto.ends_cr && b < h.leaf.len && h.leaf.byte(b) == '\n') --line;
  return line;
}

namespace {

struct LineStart {
  std::size_t chars;
  std::size_t bytes;
};

// Looks in s for the byte that ends break number `line`, counting breaks
// and characters on from `count` and `chars`; cr_before: the byte before s
// is a CR. Returns that byte's offset, or s.size().
std::size_t scan_for_break(std::string_view s, bool cr_before, std::size_t line, std::size_t& count,
                           std::size_t& chars) {
  const unsigned char* p = ubytes(s);
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 8 <= n && (i & 7) == 0) {
      const std::uint64_t w = load_word(p + i);
      if (!special_word(w)) {
        chars += 8;
        i += 7;
        continue;
      }
      std::uint64_t lf = 0;
      if (lf_only_word(w, lf)) {
        const std::size_t k = lf_breaks(lf, i == 0 ? cr_before : p[i - 1] == '\r');
        if (count + k < line) {
          count += k;
          chars += 8;
          i += 7;
          continue;
        }
      }
    }
    if (!is_continuation(p[i])) ++chars;
    if (!ends_break(p, i, cr_before) || ++count < line) continue;
    return i;
  }
  return n;
}

LineStart find_line_start(const Node* root, const Summary& total, std::size_t root_gap,
                          std::size_t line) {
  if (line == 0) return {0, 0};
  if (line > total.breaks) return {total.chars, total.bytes};
  const Node* n = root;
  std::size_t len = total.bytes;
  std::size_t gap = root_gap;
  Summary before;
  // The child holding the end of break number `line`.
  const auto find_kid = [&](const auto& in) {
    std::size_t i = 0;
    for (; i + 1 < in.n; ++i) {
      const Summary kid = in.sum(i);
      const std::size_t breaks =
          before.breaks + kid.breaks - static_cast<std::size_t>(before.ends_cr && kid.starts_lf);
      if (breaks >= line) break;
      append_to(before, kid);
    }
    return i;
  };
  while (n->kind == Kind::inner) {
    const Inner& in = *as_inner(n);
    n = in.kids[find_kid(in)];
  }
  if (n->kind == Kind::twig) {
    const Twig& tw = *as_twig(n);
    const std::size_t i = find_kid(tw);
    len = tw.bytes(i);
    gap = tw.gap(i);
    n = tw.kid(i);
  }
  const Text l = text_of(*as_leaf(n), len, gap);
  std::size_t count = before.breaks;
  std::size_t chars = before.chars;
  const std::string_view pieces[2] = {l.front(), l.back()};
  bool cr_before = before.ends_cr;
  std::size_t offset = before.bytes;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string_view piece = pieces[k];
    const std::size_t i = scan_for_break(piece, cr_before, line, count, chars);
    if (i < piece.size()) {
      LineStart at{chars, offset + i + 1};
      if (piece[i] == '\r') {
        // A LF right after the CR is part of the same break, possibly in
        // the leaf's other piece or in the next leaf.
        bool lf_follows = false;
        if (i + 1 < piece.size()) {
          lf_follows = piece[i + 1] == '\n';
        } else if (k == 0 && !pieces[1].empty()) {
          lf_follows = pieces[1][0] == '\n';
        } else if (at.chars < total.chars) {
          const Hit h = find_char(root, total, root_gap, at.chars, false);
          lf_follows = h.leaf.byte(leaf_char_to_byte(h.leaf, h.leaf_sum, h.local)) == '\n';
        }
        if (lf_follows) {
          ++at.chars;
          ++at.bytes;
        }
      }
      return at;
    }
    if (!piece.empty()) cr_before = piece.back() == '\r';
    offset += piece.size();
  }
  assert(false && "line start not found");
  return {total.chars, total.bytes};
}

}  // namespace

std::size_t Rope::line_to_char(std::size_t line_idx) const {
  return find_line_start(root_, sum_, root_gap_, line_idx).chars;
}

std::size_t Rope::line_to_byte(std::size_t line_idx) const {
  return find_line_start(root_, sum_, root_gap_, line_idx).bytes;
}

char32_t Rope::char_at(std::size_t char_idx) const {
  const Hit h = find_char(root_, sum_, root_gap_, char_idx, pool_ != nullptr);
  // The gap sits on a character boundary: the character is whole on its side.
  const std::size_t b = leaf_char_to_byte(h.leaf, h.leaf_sum, h.local);
  const std::string_view side = b < h.leaf.gap ? h.leaf.front() : h.leaf.back();
  std::size_t i = b < h.leaf.gap ? b : b - h.leaf.gap;
  return utf8::decode(side, i).value_or(utf8::kReplacement);
}

std::string Rope::slice(std::size_t start_char, std::size_t end_char) const {
  std::string out;
  if (start_char >= end_char) return out;
  out.reserve(char_to_byte(end_char) - char_to_byte(start_char));
  collect(root_, sum_, root_gap_, start_char, end_char, out);
  return out;
}

std::string Rope::line(std::size_t line_idx) const {
  return slice(line_to_char(line_idx), line_to_char(line_idx + 1));
}

void Rope::insert(std::size_t char_idx, std::string_view text) {
  if (text.empty()) return;
  // Fast path: the text fits in the leaf it goes to; only counts change on
  // the way up. The leaf of the last edit is tried before a descent.
  Finger& f = finger_;
  if (f.leaf == nullptr || char_idx < f.start || char_idx > f.start + leaf_summary(f, sum_).chars ||
      (char_idx == f.start && char_idx != 0)) {
    descend<true>(root_, &root_gap_, char_idx, pool_ != nullptr, f);
  }
  const Summary was = leaf_summary(f, sum_);
  if (was.bytes + text.size() <= kLeafMax) {
    Leaf& leaf = *as_leaf(f.leaf);
    std::size_t gap = *f.gap;
    const std::size_t b = leaf_char_to_byte(text_of(leaf, was.bytes, gap), was, char_idx - f.start);
    const Counts k = insert_bytes(leaf, gap, was, b, text);
    *f.gap = to_gap(gap);
    update_path(f, sum_, was, k);
    return;
  }
  f.leaf = nullptr;
  Spill spill;
  sum_ = insert_rec(pool_, root_, root_gap_, sum_, char_idx, text, spill);
  if (!spill.empty()) {
    Spill level;
    level.reserve(spill.size() + 1);
    level.push_back({root_, sum_, root_gap_});
    level.insert(level.end(), spill.begin(), spill.end());
    while (level.size() > 1) level = group_into_inners(pool_, level);
    root_ = level[0].node;
    sum_ = level[0].sum;
  }
  place_nodes();
}

void Rope::remove(std::size_t start_char, std::size_t end_char) {
  if (start_char >= end_char) return;
  // Fast path: the range lies in one leaf, which stays full enough.
  Finger& f = finger_;
  if (f.leaf == nullptr || start_char < f.start ||
      start_char >= f.start + leaf_summary(f, sum_).chars) {
    descend<false>(root_, &root_gap_, start_char, pool_ != nullptr, f);
  }
  Leaf& leaf = *as_leaf(f.leaf);
  const Summary was = leaf_summary(f, sum_);
  const std::size_t c = start_char - f.start;
  const std::size_t local_end = c + (end_char - start_char);
  if (local_end <= was.chars) {
    std::size_t gap = *f.gap;
    const Text t = text_of(leaf, was.bytes, gap);
    const std::size_t bs = leaf_char_to_byte(t, was, c);
    const std::size_t be = leaf_char_to_byte(t, was, local_end);
    if (f.depth == 0 || was.bytes - (be - bs) >= kLeafMin) {
      const Counts k = remove_bytes(leaf, gap, was, bs, be);
      *f.gap = to_gap(gap);
      update_path(f, sum_, was, k);
      return;
    }
  }
  f.leaf = nullptr;
  sum_ = remove_rec(pool_, root_, root_gap_, sum_, start_char, end_char);
  if (sum_.bytes == 0) {
    Node* empty = new_leaf(nullptr);
    release_tree(pool_, root_);
    root_ = empty;
    pool_ = nullptr;
    sum_ = Summary{};
    root_gap_ = 0;
    return;
  }
  // A root with one child hands the root over to that child.
  while (!root_->is_leaf() && as_branch(root_)->n == 1) {
    Node* old = root_;
    with_branch(old, [this](const auto& in) {
      root_ = in.kid(0);
      root_gap_ = in.gap(0);
    });
    free_node(pool_, old);
  }
  place_nodes();
}

Rope::Chunks::Chunks(const Rope& rope) : root_len_(rope.sum_.bytes), root_gap_(rope.root_gap_) {
  stack_.push_back({rope.root_, 0});
}

bool Rope::Chunks::next(std::string_view& chunk) {
  while (!stack_.empty()) {
    const Node* n = stack_.back().first;
    if (n->is_leaf()) {
      // A leaf gives its two pieces, the one before its gap first. Its
      // parent, below it on the stack, has just stepped past it.
      Text l = text_of(*as_leaf(n), root_len_, root_gap_);
      if (stack_.size() > 1) {
        const auto& [parent, next] = stack_[stack_.size() - 2];
        l = as_twig(parent)->text(next - 1);
      }
      std::size_t& piece = stack_.back().second;
      const std::string_view text = piece == 0 ? l.front() : l.back();
      if (piece++ == 1) stack_.pop_back();
      if (text.empty()) continue;
      chunk = text;
      return true;
    }
    std::size_t& i = stack_.back().second;
    if (i < as_branch(n)->n) {
      const Node* kid = with_branch(n, [&](const auto& in) { return in.kid(i); });
      ++i;
      stack_.push_back({kid, 0});
    } else {
      stack_.pop_back();
    }
  }
  return false;
}

Rope::Lines::Lines(const Rope& rope) : chunks_(rope) {}

bool Rope::Lines::next(std::string& line) {
  if (done_) return false;
  line.clear();
  for (;;) {
    if (at_ == chunk_.size()) {
      if (!chunks_.next(chunk_)) {
        chunk_ = {};
        at_ = 0;
        done_ = true;
        return true;  // the last line, after the last break
      }
      at_ = 0;
    }
    // Find the byte that ends a break, skipping plain words; a multi-byte
    // break never straddles two chunks.
    const auto* p = reinterpret_cast<const unsigned char*>(chunk_.data());
    const std::size_t n = chunk_.size();
    std::size_t j = at_;
    bool found = false;
    bool cr = false;
    while (j < n) {
      if (j + 8 <= n && !special_word(load_word(p + j))) {
        j += 8;
        continue;
      }
      const unsigned b = p[j];
      if (b == 0x0Du) {
        cr = true;
        break;
      }
      if (b - 0x0Au <= 2u || (b == 0x85u && j > at_ && p[j - 1] == 0xC2u) ||
          ((b == 0xA8u || b == 0xA9u) && j >= at_ + 2 && p[j - 1] == 0x80u && p[j - 2] == 0xE2u)) {
        found = true;
        break;
      }
      ++j;
    }
    if (!found && !cr) {
      line.append(chunk_.substr(at_));
      at_ = n;
      continue;
    }
    line.append(chunk_.substr(at_, j + 1 - at_));
    at_ = j + 1;
    if (cr) {
      // A LF right after the CR, maybe at the start of the next chunk,
      // belongs to the same break.
      if (at_ == n) {
        if (!chunks_.next(chunk_)) {
          chunk_ = {};
          at_ = 0;
          return true;
        }
        at_ = 0;
      }
      if (chunk_[at_] == '\n') {
        line.push_back('\n');
        ++at_;
      }
    }
    return true;
  }
}

bool Rope::check_invariants() const {
  std::string text;
  return check_node(root_, sum_, root_gap_, true, text) >= 0 && summarize(text) == sum_;
}

}  // namespace platform::rope
