// Unsaved work: whether the document on screen differs from the text it was
// last loaded from or saved as, and the copy written when the process ends
// without the user closing it (a signal, a lost display).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/blake3/blake3.hpp"
#include "platform/result/result.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::recuperar {

// The digest of a script's text.
platform::blake3::Digest huella_de(std::string_view texto);
// The digest of the text a save of `m` would write: open levels folded in,
// unused units left out. Any edit the save would keep changes it, whatever
// road it took; node positions, which no script keeps, do not.
platform::blake3::Digest huella(const modelo::Modelo& m);

// "<name>.sin-guardar.sorvek" beside the document at `archivo` (its name
// without the last extension, cut to a stem and a short hash when the whole
// would pass NAME_MAX).
std::filesystem::path junto_a(const std::filesystem::path& archivo);
// The same name, or "sin-nombre.sin-guardar.sorvek" for a document with no
// file, under "$XDG_STATE_HOME/lorendai/sorvek" (by default
// "$HOME/.local/state"); none when neither is set.
std::optional<std::filesystem::path> en_estado(const std::optional<std::filesystem::path>& archivo);

// Writes the text a save of `m` would write to its unsaved copy, beside the
// document or, when that fails (no file, a folder this user may not write),
// under the state folder (its missing folders made 0700), each through a
// temporary file renamed over it, after the temporaries of copies cut short
// there are swept. The copy is this user's, with the bits of the document's
// file as the window read or last wrote it (0600 without a file), never
// those of a file put at the name since.
// The file written, or why neither could be (a path in it as `nombrar`
// gives it, by default its bytes with U+FFFD where they are not UTF-8).
platform::Result<std::filesystem::path, std::string> escribir(
    const modelo::Modelo& m, std::string (*nombrar)(const std::filesystem::path&) = nullptr);

// The unsaved copy of the document at `archivo` (beside it or in the state
// folder) written after the document was: the newer of the two when both
// are. None when there is none, or when the document is newer. Only a
// regular file of this user counts.
std::optional<std::filesystem::path> mas_nueva(const std::filesystem::path& archivo);

}  // namespace sorvek::app_mirvane::recuperar
