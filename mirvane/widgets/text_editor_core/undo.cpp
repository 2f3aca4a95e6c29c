/*
 * Moves edit deltas between two vectors used as stacks: a recorded edit enters the undo list, undo
 * reverts it and hands it to the redo list, and redo applies it and hands it back. Recording or
 * merging an edit empties the redo list, whose deltas assume the buffer as it stood before that
 * edit.
 */
#include "mirvane/widgets/text_editor_core/undo.hpp"

#include <algorithm>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::undo {
namespace {

bool is_pure_insertion(const EditDelta& d) { return d.removed.empty() && !d.inserted.empty(); }

}  // namespace

UndoStack::UndoStack() : UndoStack(kDefaultLimit) {}

UndoStack::UndoStack(std::size_t limit) : limit_(limit) {
  undo_stack.reserve(std::min(limit, kReserved));
}

UndoStack UndoStack::with_capacity(std::size_t limit) { return UndoStack(limit); }

void UndoStack::push(EditDelta delta) {
  undo_stack.push_back(std::move(delta));
  redo_stack.clear();
  if (undo_stack.size() > limit_) {
    const auto excess = static_cast<std::ptrdiff_t>(undo_stack.size() - limit_);
    undo_stack.erase(undo_stack.begin(), undo_stack.begin() + excess);
  }
}

void UndoStack::push_coalesce(EditDelta delta, bool coalesce) {
  if (coalesce && !undo_stack.empty()) {
    EditDelta& newest = undo_stack.back();
    // The purity test comes first because back() needs a non-empty string. Positions count
    // characters, so "ab" inserted at 4 is continued by an insertion at 6.
    const bool continues = is_pure_insertion(newest) && newest.inserted.back() != '\n' &&
                           is_pure_insertion(delta) &&
                           delta.inserted.find('\n') == std::string::npos &&
                           delta.pos == newest.pos + platform::utf8::count(newest.inserted);
    if (continues) {
      newest.inserted += delta.inserted;
      newest.cursor_after = delta.cursor_after;
      redo_stack.clear();
      return;
    }
  }
  push(std::move(delta));
}

bool UndoStack::undo(buffer::Buffer& b, cursor::Cursor& c) {
  if (undo_stack.empty()) return false;
  EditDelta d = std::move(undo_stack.back());
  undo_stack.pop_back();
  d.undo(b, c);
  redo_stack.push_back(std::move(d));
  return true;
}

bool UndoStack::redo(buffer::Buffer& b, cursor::Cursor& c) {
  if (redo_stack.empty()) return false;
  EditDelta d = std::move(redo_stack.back());
  redo_stack.pop_back();
  d.apply(b, c);
  // No limit check is needed: the entry came from the undo list, and push, the one place that adds
  // entries, has already trimmed that list.
  undo_stack.push_back(std::move(d));
  return true;
}

void UndoStack::clear() {
  undo_stack.clear();
  redo_stack.clear();
}

}  // namespace mirvane::widgets::text_editor_core::undo
