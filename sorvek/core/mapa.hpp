// An ordered map from integer ids to values, laid out flat for the passes
// that walk every entry of a large document: the keys sit in one ascending
// array beside an array of pointers to the entries. A walk reads the next
// entry's address from an array, so the processor fetches many entries at
// once where a tree makes it follow one link after another, and a lookup of
// a dense id (ids 0..n-1 with few gaps, as documents have) reads one cell.
//
// It answers as the std::map it stands for: the same members and the same
// order. What it keeps and what it does not:
// - a reference or pointer to an entry stays valid until that entry is
//   erased, whatever else is added or erased;
// - iterators are invalidated by any insertion, and by any erasure except
//   the iterator `erase` returns;
// - adding above the highest key, erasing, and adding back an erased key cost
//   O(1) amortized; adding below the highest key another key than an erased
//   one moves the part of the key array above it (16 bytes per entry).
// An erased entry leaves a gap in the arrays until gaps outnumber entries.
// While the keys are a run of consecutive ids from the first (as a
// document's are until one is taken out of order), the key array is not
// kept: a key is its position past the first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/sanitizer/poison.hpp"

namespace sorvek::core::mapa {

template <class K, class V>
class Mapa {
  static_assert(std::is_integral_v<K> && std::is_unsigned_v<K>, "ids are unsigned integers");

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Mapa::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    Iter() = default;
    template <bool C = Const, class = std::enable_if_t<C>>
    Iter(const Iter<false>& o) noexcept : p_(o.p_), fin_(o.fin_) {}  // NOLINT: as std::map

    reference operator*() const noexcept { return **p_; }
    pointer operator->() const noexcept { return *p_; }
    Iter& operator++() noexcept {
      do {
        ++p_;
      } while (p_ != fin_ && *p_ == nullptr);
      return *this;
    }
    Iter operator++(int) noexcept {
      Iter t = *this;
      ++*this;
      return t;
    }
    Iter& operator--() noexcept {
      do {
        --p_;
      } while (*p_ == nullptr);
      return *this;
    }
    Iter operator--(int) noexcept {
      Iter t = *this;
      --*this;
      return t;
    }
    friend bool operator==(const Iter& a, const Iter& b) noexcept { return a.p_ == b.p_; }

   private:
    friend class Mapa;
    template <bool>
    friend class Iter;
    Iter(value_type* const* p, value_type* const* fin) noexcept : p_(p), fin_(fin) {}
    value_type* const* p_ = nullptr;
    value_type* const* fin_ = nullptr;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  Mapa() = default;
  Mapa(std::initializer_list<value_type> l) : Mapa(l.begin(), l.end()) {}
  template <class It>
  Mapa(It primero, It ultimo) {
    try {
      for (; primero != ultimo; ++primero) insert(*primero);
    } catch (...) {
      liberar();
      throw;
    }
  }
  Mapa(const Mapa& o) {
    try {
      copiar(o);
    } catch (...) {
      liberar();
      throw;
    }
  }
  Mapa(Mapa&& o) noexcept { tomar(o); }
  Mapa& operator=(const Mapa& o) {
    if (this != &o) {
      Mapa t(o);
      swap(t);
    }
    return *this;
  }
  Mapa& operator=(Mapa&& o) noexcept {
    if (this != &o) {
      liberar();
      tomar(o);
    }
    return *this;
  }
  ~Mapa() { liberar(); }

  void swap(Mapa& o) noexcept {
    claves_.swap(o.claves_);
    celdas_.swap(o.celdas_);
    bloques_.swap(o.bloques_);
    std::swap(libre_, o.libre_);
    std::swap(proximo_, o.proximo_);
    std::swap(tope_, o.tope_);
    std::swap(vivos_, o.vivos_);
    std::swap(primera_, o.primera_);
    std::swap(seguidas_, o.seguidas_);
  }
  friend void swap(Mapa& a, Mapa& b) noexcept { a.swap(b); }

  // --- Size --------------------------------------------------------------
  size_type size() const noexcept { return vivos_; }
  bool empty() const noexcept { return vivos_ == 0; }
  // Room for `n` entries before the arrays grow.
  void reserve(size_type n) {
    if (!seguidas_) claves_.reserve(n);
    celdas_.reserve(n);
    if (n > vivos_) espacio(n - vivos_);
  }

  // --- Iteration, ascending keys -----------------------------------------
  iterator begin() noexcept { return desde<false>(0); }
  iterator end() noexcept { return fin<false>(); }
  const_iterator begin() const noexcept { return desde<true>(0); }
  const_iterator end() const noexcept { return fin<true>(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  // `f(key, entry)` for each entry, ascending. The key comes from the key
  // array, so a walk that only takes the entries' addresses reads none of
  // them.
  template <class F>
  void recorrer(F&& f) {
    for (size_type p = 0; p < celdas_.size(); ++p) {
      if (celdas_[p] != nullptr) f(clave(p), *celdas_[p]);
    }
  }
  template <class F>
  void recorrer(F&& f) const {
    for (size_type p = 0; p < celdas_.size(); ++p) {
      if (celdas_[p] != nullptr) f(clave(p), static_cast<const value_type&>(*celdas_[p]));
    }
  }

  // --- Lookup ------------------------------------------------------------
  iterator find(const K& k) noexcept {
    const size_type p = posicion(k);
    return p == kNinguna ? end() : iterator(celdas_.data() + p, fin_celdas());
  }
  const_iterator find(const K& k) const noexcept {
    const size_type p = posicion(k);
    return p == kNinguna ? end() : const_iterator(celdas_.data() + p, fin_celdas());
  }
  size_type count(const K& k) const noexcept { return posicion(k) == kNinguna ? 0 : 1; }
  bool contains(const K& k) const noexcept { return posicion(k) != kNinguna; }
  V& at(const K& k) {
    const size_type p = posicion(k);
    if (p == kNinguna) throw std::out_of_range("Mapa::at");
    return celdas_[p]->second;
  }
  const V& at(const K& k) const {
    const size_type p = posicion(k);
    if (p == kNinguna) throw std::out_of_range("Mapa::at");
    return celdas_[p]->second;
  }
  iterator lower_bound(const K& k) noexcept { return desde<false>(cota(k)); }
  const_iterator lower_bound(const K& k) const noexcept { return desde<true>(cota(k)); }
  iterator upper_bound(const K& k) noexcept { return desde<false>(cota_sobre(k)); }
  const_iterator upper_bound(const K& k) const noexcept { return desde<true>(cota_sobre(k)); }

  // --- Insertion ---------------------------------------------------------
  template <class... A>
  std::pair<iterator, bool> try_emplace(const K& k, A&&... a) {
    const size_type p = lugar(k);
    const bool nuevo = celdas_[p] == nullptr;
    if (nuevo) {
      construir(p, std::piecewise_construct, std::forward_as_tuple(k),
                std::forward_as_tuple(std::forward<A>(a)...));
    }
    return {iterator(celdas_.data() + p, fin_celdas()), nuevo};
  }
  template <class... A>
  iterator try_emplace(const_iterator, const K& k, A&&... a) {
    return try_emplace(k, std::forward<A>(a)...).first;
  }
  template <class M>
  std::pair<iterator, bool> emplace(const K& k, M&& v) {
    return try_emplace(k, std::forward<M>(v));
  }
  template <class M>
  iterator emplace_hint(const_iterator, const K& k, M&& v) {
    return try_emplace(k, std::forward<M>(v)).first;
  }
  std::pair<iterator, bool> insert(const value_type& v) { return try_emplace(v.first, v.second); }
  std::pair<iterator, bool> insert(value_type&& v) {
    return try_emplace(v.first, std::move(v.second));
  }
  template <class P, class = std::enable_if_t<std::is_constructible_v<value_type, P&&>>>
  std::pair<iterator, bool> insert(P&& v) {
    value_type t(std::forward<P>(v));
    return try_emplace(t.first, std::move(t.second));
  }
  iterator insert(const_iterator, const value_type& v) { return insert(v).first; }
  iterator insert(const_iterator, value_type&& v) { return insert(std::move(v)).first; }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& k, M&& v) {
    auto r = try_emplace(k, std::forward<M>(v));
    if (!r.second) r.first->second = std::forward<M>(v);
    return r;
  }
  template <class M>
  iterator insert_or_assign(const_iterator, const K& k, M&& v) {
    return insert_or_assign(k, std::forward<M>(v)).first;
  }
  V& operator[](const K& k) { return try_emplace(k).first->second; }

  // --- Erasure -----------------------------------------------------------
  size_type erase(const K& k) {
    const size_type p = posicion(k);
    if (p == kNinguna) return 0;
    destruir(p);
    if (sobran_huecos()) compactar();
    return 1;
  }
  iterator erase(const_iterator it) {
    const size_type p = static_cast<size_type>(it.p_ - celdas_.data());
    destruir(p);
    iterator sig = desde<false>(p + 1);
    if (!sobran_huecos()) return sig;
    if (sig == end()) {
      compactar();
      return end();
    }
    const K k = sig->first;
    compactar();
    return find(k);
  }
  iterator erase(iterator it) { return erase(const_iterator(it)); }
  iterator erase(const_iterator a, const_iterator b) {
    // Keys, not iterators, survive the compaction an erasure may do.
    if (a == b) return iterator(a.p_, fin_celdas());
    const bool hasta_el_fin = b == end();
    const K ultimo = hasta_el_fin ? K{} : b->first;
    const K primero = a->first;
    for (size_type p = cota(primero); p < celdas_.size(); ++p) {
      if (celdas_[p] == nullptr) continue;
      if (!hasta_el_fin && clave(p) >= ultimo) break;
      destruir(p);
    }
    if (sobran_huecos()) compactar();
    return hasta_el_fin ? end() : find(ultimo);
  }
  // Destroys every entry and gives back their room; the arrays keep theirs
  // for what comes next.
  void clear() noexcept {
    for (auto c = celdas_.rbegin(); c != celdas_.rend(); ++c) {
      if (*c != nullptr) (*c)->~value_type();
    }
    for (Hueco* h = libre_; h != nullptr;) {
      Hueco* sig = h->siguiente;
      platform::sanitizer::unpoison(h, sizeof(Hueco));
      h = sig;
    }
    bloques_.clear();
    libre_ = proximo_ = tope_ = nullptr;
    claves_.clear();
    celdas_.clear();
    vivos_ = 0;
    seguidas_ = true;
  }

  friend bool operator==(const Mapa& a, const Mapa& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  static constexpr size_type kNinguna = static_cast<size_type>(-1);
  static constexpr size_type kHuecosMinimos = 16;

  value_type* const* fin_celdas() const noexcept { return celdas_.data() + celdas_.size(); }
  template <bool C>
  Iter<C> fin() const noexcept {
    return Iter<C>(fin_celdas(), fin_celdas());
  }
  // The first entry at or after array position `p`.
  template <bool C>
  Iter<C> desde(size_type p) const noexcept {
    const size_type n = celdas_.size();
    while (p < n && celdas_[p] == nullptr) ++p;
    return Iter<C>(celdas_.data() + p, fin_celdas());
  }

  // The key at array position `p`.
  K clave(size_type p) const noexcept {
    return seguidas_ ? static_cast<K>(primera_ + p) : claves_[p];
  }
  size_type cota(const K& k) const noexcept {
    if (seguidas_) {
      if (celdas_.empty() || k <= primera_) return 0;
      return static_cast<size_type>(std::min<K>(k - primera_, celdas_.size()));
    }
    return static_cast<size_type>(std::lower_bound(claves_.begin(), claves_.end(), k) -
                                  claves_.begin());
  }
  size_type cota_sobre(const K& k) const noexcept {
    if (seguidas_) {
      if (celdas_.empty() || k < primera_) return 0;
      return static_cast<size_type>(std::min<K>(k - primera_, celdas_.size() - 1) + 1);
    }
    return static_cast<size_type>(std::upper_bound(claves_.begin(), claves_.end(), k) -
                                  claves_.begin());
  }
  // The key array, written out: the keys stop being a run.
  void sueltas() {
    if (!seguidas_) return;
    claves_.reserve(celdas_.capacity());
    for (size_type p = 0; p < celdas_.size(); ++p) claves_.push_back(clave(p));
    seguidas_ = false;
  }
  // The array position of a live key, or kNinguna.
  size_type posicion(const K& k) const noexcept {
    if (seguidas_) {
      if (celdas_.empty() || k < primera_) return kNinguna;
      const K d = k - primera_;
      return d < celdas_.size() && celdas_[d] != nullptr ? static_cast<size_type>(d) : kNinguna;
    }
    const size_type n = claves_.size();
    if (n == 0) return kNinguna;
    // Dense ids sit at their distance from the lowest one.
    if (k >= claves_[0]) {
      const K d = k - claves_[0];
      if (d < n && claves_[d] == k) return celdas_[d] == nullptr ? kNinguna : d;
    }
    const size_type p = cota(k);
    if (p == n || claves_[p] != k || celdas_[p] == nullptr) return kNinguna;
    return p;
  }
  // The array position for key `k`, made if need be; its cell is null when
  // no entry holds the key.
  size_type lugar(const K& k) {
    const size_type n = celdas_.size();
    if (seguidas_) {
      if (n == 0) primera_ = k;
      if (k >= primera_ && k - primera_ < n) return static_cast<size_type>(k - primera_);
      if (k - primera_ == n && k >= primera_) {
        if (celdas_.capacity() == n) celdas_.reserve(std::max<size_type>(2, 2 * n));
        celdas_.push_back(nullptr);
        return n;
      }
      sueltas();
    }
    // Room first, so that the two arrays never differ in length. A map
    // starts small: a document holds a map per nested level, and most levels
    // hold a node or two.
    if (claves_.capacity() == n || celdas_.capacity() == n) {
      const size_type c = std::max<size_type>(2, 2 * n);
      claves_.reserve(c);
      celdas_.reserve(c);
    }
    if (n == 0 || k > claves_.back()) {
      claves_.push_back(k);
      celdas_.push_back(nullptr);
      return n;
    }
    const size_type dens = posicion(k);
    if (dens != kNinguna) return dens;
    const size_type p = cota(k);
    if (claves_[p] == k) return p;  // an erased key comes back in place
    // A gap beside the place takes the key without moving anything.
    if (p > 0 && celdas_[p - 1] == nullptr) {
      claves_[p - 1] = k;
      return p - 1;
    }
    if (celdas_[p] == nullptr) {
      claves_[p] = k;
      return p;
    }
    claves_.insert(claves_.begin() + static_cast<difference_type>(p), k);
    celdas_.insert(celdas_.begin() + static_cast<difference_type>(p), nullptr);
    return p;
  }

  // Entries stand in blocks the map holds, many to a block, so that one
  // costs its own size and no allocator header, and a pass over them reads
  // them side by side. The room of an erased entry goes onto a list that the
  // next entry takes first; a block is given back only with the map or by
  // `clear`. Each block has room for as many entries as the blocks before it
  // (two at first: most of a document's nested levels hold a node or two),
  // or for what `reserve` asked.
  union Hueco {
    Hueco* siguiente;  // while free
    alignas(value_type) unsigned char bytes[sizeof(value_type)];
  };
  // Room for `n` more entries without another block.
  void espacio(size_type n) {
    size_type hay = static_cast<size_type>(tope_ - proximo_);
    for (const Hueco* h = libre_; h != nullptr && hay < n; h = h->siguiente) ++hay;
    if (hay >= n) return;
    nuevo_bloque(n - hay);
  }
  void nuevo_bloque(size_type n) {
    // Left unset: its pages are touched only as entries fill them.
    std::unique_ptr<Hueco[]> b(new Hueco[n]);
    bloques_.push_back(std::move(b));
    // What the block before still had goes onto the list.
    while (proximo_ != tope_) soltar_hueco(proximo_++);
    proximo_ = bloques_.back().get();
    tope_ = proximo_ + n;
  }
  Hueco* tomar_hueco() {
    if (libre_ == nullptr) {
      if (proximo_ == tope_) nuevo_bloque(std::max<size_type>(2, vivos_));
      return proximo_++;
    }
    Hueco* h = std::exchange(libre_, libre_->siguiente);
    platform::sanitizer::unpoison(h, sizeof(Hueco));
    return h;
  }
  void soltar_hueco(Hueco* h) noexcept {
    h->siguiente = libre_;
    libre_ = h;
    // An erased entry is read by nobody: the sanitizer says so when one is.
    platform::sanitizer::poison(h->bytes + sizeof(Hueco*), sizeof(Hueco) - sizeof(Hueco*));
  }
  template <class... A>
  void construir(size_type p, A&&... a) {
    Hueco* h = tomar_hueco();
    try {
      celdas_[p] = ::new (static_cast<void*>(h->bytes)) value_type(std::forward<A>(a)...);
    } catch (...) {
      soltar_hueco(h);
      throw;
    }
    ++vivos_;
  }
  void destruir(size_type p) noexcept {
    value_type* e = celdas_[p];
    e->~value_type();
    soltar_hueco(reinterpret_cast<Hueco*>(e));
    celdas_[p] = nullptr;
    --vivos_;
  }

  bool sobran_huecos() const noexcept {
    const size_type huecos = celdas_.size() - vivos_;
    return huecos > kHuecosMinimos && huecos > vivos_;
  }
  void compactar() {
    sueltas();
    size_type j = 0;
    for (size_type i = 0; i < celdas_.size(); ++i) {
      if (celdas_[i] == nullptr) continue;
      claves_[j] = claves_[i];
      celdas_[j] = celdas_[i];
      ++j;
    }
    claves_.resize(j);
    celdas_.resize(j);
  }

  void copiar(const Mapa& o) {
    reserve(o.size());
    for (const value_type& v : o) {
      if (seguidas_ && !celdas_.empty() && v.first != primera_ + celdas_.size()) {
        sueltas();
        claves_.reserve(o.size());
      }
      if (celdas_.empty()) primera_ = v.first;
      if (!seguidas_) claves_.push_back(v.first);
      celdas_.push_back(nullptr);  // within the room reserved
      construir(celdas_.size() - 1, v);
    }
  }
  void tomar(Mapa& o) noexcept {
    claves_ = std::move(o.claves_);
    celdas_ = std::move(o.celdas_);
    bloques_ = std::move(o.bloques_);
    libre_ = std::exchange(o.libre_, nullptr);
    proximo_ = std::exchange(o.proximo_, nullptr);
    tope_ = std::exchange(o.tope_, nullptr);
    o.claves_.clear();
    o.celdas_.clear();
    o.bloques_.clear();
    vivos_ = std::exchange(o.vivos_, 0);
    primera_ = o.primera_;
    seguidas_ = std::exchange(o.seguidas_, true);
  }
  void liberar() noexcept { clear(); }

  std::vector<K> claves_;                          // ascending; an erased key stays until compacted
  std::vector<value_type*> celdas_;                // beside each key, its entry or null
  std::vector<std::unique_ptr<Hueco[]>> bloques_;  // where the entries stand
  Hueco* libre_ = nullptr;                         // erased entries' room
  Hueco* proximo_ = nullptr;                       // the last block's room not yet used
  Hueco* tope_ = nullptr;
  size_type vivos_ = 0;
  // While the keys run on from the first with no key missing between them,
  // `claves_` is empty and the key at position p is `primera_ + p`.
  K primera_ = 0;
  bool seguidas_ = true;
};

}  // namespace sorvek::core::mapa
