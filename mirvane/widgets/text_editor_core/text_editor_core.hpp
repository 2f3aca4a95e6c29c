// The code editor's text core: buffer, cursors, edit operations and undo
// history, with the clipboard interface they are used with (mirvane/clipboard),
// their names in one namespace.
// Bracket matching and folds have headers of their own; highlighting is a
// library of its own (syntax/), which the editing model does not link.
#pragma once

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/find.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"
#include "mirvane/widgets/text_editor_core/undo.hpp"

namespace mirvane::widgets::text_editor_core {

using buffer::Buffer;
using cursor::Cursor;
using cursor::Pos;
using find::FindQuery;
using mirvane::clipboard::Clipboard;
using mirvane::clipboard::MemClipboard;
using mirvane::clipboard::NullClipboard;
using ops::EditDelta;
using undo::UndoStack;

}  // namespace mirvane::widgets::text_editor_core
