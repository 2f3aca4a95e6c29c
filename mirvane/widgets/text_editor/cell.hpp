// A value that a const owner lends out mutably, one borrower at a time.
// Taking it while it is already taken is a broken invariant and aborts:
// single-threaded callers that release what they take never do that.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mirvane::widgets::text_editor::cell {

template <class T>
class Cell {
 public:
  // The value while it is taken; gives it back when destroyed.
  class Borrow {
   public:
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { cell_->taken_ = false; }

    T& operator*() const { return cell_->valor_; }
    T* operator->() const { return &cell_->valor_; }

   private:
    friend class Cell;
    explicit Borrow(const Cell* cell) : cell_(cell) {}
    const Cell* cell_;
  };

  Cell() = default;
  explicit Cell(T valor) : valor_(std::move(valor)) {}
  Cell(const Cell& other) : valor_(*other.take()) {}
  Cell(Cell&& other) : valor_(std::move(*other.take())) {}
  Cell& operator=(const Cell& other) {
    if (this != &other) *take() = *other.take();
    return *this;
  }
  Cell& operator=(Cell&& other) {
    if (this != &other) *take() = std::move(*other.take());
    return *this;
  }
  ~Cell() = default;

  // Aborts when the value is already taken.
  [[nodiscard]] Borrow take() const {
    if (taken_) {
      std::fputs("celda: value taken twice\n", stderr);
      std::abort();
    }
    taken_ = true;
    return Borrow(this);
  }

 private:
  mutable T valor_{};
  mutable bool taken_ = false;
};

}  // namespace mirvane::widgets::text_editor::cell
