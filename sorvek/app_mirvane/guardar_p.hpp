// Saving a script without ever leaving a damaged or missing file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file/file.hpp"
#include "platform/result/result.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo::detail {

struct ErrorGuardar {
  int codigo = 0;  // errno; 0 for a target that is no regular file
  // What stands where a file was to be made, when something does.
  std::filesystem::path en_el_camino{};
  // Our own sentence, for a refusal no errno says.
  std::string propio{};
  // The own sentence; else the system's text of the errno in the user's
  // locale, followed by ": " and what is in the way, as `nombrar` gives it
  // (by default its bytes, U+FFFD where they are not UTF-8).
  std::string texto(std::string (*nombrar)(const std::filesystem::path&) = nullptr) const;
  friend bool operator==(const ErrorGuardar&, const ErrorGuardar&) = default;
};

// The path as `Modelo::enlace` keeps it: none when it is no link (or there
// is nothing there).
std::optional<Enlace> enlace_de(const std::filesystem::path& ruta);

// The file a save to `ruta` replaces: a symbolic link is followed so that the
// link itself survives, but only the link `al_leer` recorded, while it still
// leads to that file; any other is refused and said so. A dangling link, a
// directory, something that is no regular file, or a file this user may not
// write is refused, as writing in place would refuse it. The result may not
// exist yet.
platform::Result<std::filesystem::path, ErrorGuardar> destino_de(
    const std::filesystem::path& ruta, const std::optional<Enlace>& al_leer);

// Replaces the file at `destino` (as `destino_de` gives it) by `texto`, as
// `platform::file::replace_atomically` does, keeping the old file's mode,
// or giving it `modo`; the identity of the file written.
platform::Result<platform::file::Identity, ErrorGuardar> reemplazar(
    const std::filesystem::path& destino, std::string_view texto,
    const platform::file::SystemCalls& s = {},
    std::optional<platform::file::Mode> modo = std::nullopt);

// Keeps the file at `destino` under "<name>.orig" beside it, or the first of
// "<name>.orig.1" .. "<name>.orig.99" that is free (a name that would pass
// NAME_MAX shortened by `platform::file::name_beside`); an existing file
// is never replaced. A hard link when the file system allows one, else a copy. None
// when there is no file to keep.
platform::Result<std::optional<std::filesystem::path>, ErrorGuardar> conservar_original(
    const std::filesystem::path& destino, const platform::file::SystemCalls& s = {});

// Like `conservar_original`, under "<stem>.antes.sorvek" (the stem is the
// name without a ".sorvek" ending), or the first free of
// "<stem>.antes.1.sorvek" .. "<stem>.antes.99.sorvek": what was on disk
// before a save replaced a file changed since this window read it.
platform::Result<std::optional<std::filesystem::path>, ErrorGuardar> conservar_antes(
    const std::filesystem::path& destino, const platform::file::SystemCalls& s = {});

// The state of the file `archivo` holding `bytes`, its time taken from `ruta`.
EnDisco huella(std::string_view bytes, const platform::file::Identity& archivo,
               const std::filesystem::path& ruta);

// The file at `destino` now: its state, and its bytes when it could be read
// (none for a file that does not exist or could not be read whole).
struct Actual {
  EnDisco estado;
  std::optional<std::string> bytes;
};
Actual en_disco(const std::filesystem::path& destino);

// The text a save of `m` writes: the whole document, open levels folded in,
// without its unused units.
std::string texto_a_guardar(const Modelo& m);
// The same text handed to `trozo` a piece at a time, never held whole.
void texto_a_guardar_por_trozos(const Modelo& m,
                                const std::function<void(std::string_view)>& trozo);

// The bits a save gives the file it replaces at `destino`, now `actual`:
// none to keep those of the file the window read, which is still there and
// this user's; else at most those the document had. Without knowing what
// the window read, none (a file of this user's own keeps its bits, any
// other gets 0666 under the umask).
std::optional<platform::file::Mode> modo_al_guardar(const Modelo& m, const EnDisco& actual);

// `Modelo::guardar` over `s`.
void guardar_con(Modelo& m, const platform::file::SystemCalls& s);

}  // namespace sorvek::app_mirvane::modelo::detail
