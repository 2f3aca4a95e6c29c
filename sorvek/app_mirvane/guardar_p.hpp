// Saving a script without ever leaving a damaged or missing file behind.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo::detail {

// The calls of a save that fail for reasons outside the program (a full
// disk, a failing device); tests put failing ones in their place.
struct Sistema {
  ssize_t (*write)(int, const void*, std::size_t) = ::write;
  int (*fsync)(int) = ::fsync;
};

struct ErrorGuardar {
  int codigo = 0;  // errno; 0 for a target that is no regular file
  // The platform's text of the failure.
  std::string texto() const;
  friend bool operator==(const ErrorGuardar&, const ErrorGuardar&) = default;
};

// The file a save to `ruta` replaces: a symbolic link is followed so that the
// link itself survives. A dangling link, a directory, something that is no
// regular file, or a file this user may not write is refused, as writing in
// place would refuse it. The result may not exist yet.
platform::Result<std::filesystem::path, ErrorGuardar> destino_de(const std::filesystem::path& ruta);

// Replaces the file at `destino` (as `destino_de` gives it) by `texto`: a new
// file beside it ("O_CREAT|O_EXCL", the old file's mode), written whole and
// synced, renamed over it, then the directory synced. On any failure before
// the rename the old file is untouched and the temporary file is gone. A
// failing sync of the directory after the rename is not reported: the new
// text is already in place.
platform::Result<void, ErrorGuardar> reemplazar(const std::filesystem::path& destino,
                                                std::string_view texto, const Sistema& s = {});

// Keeps the file at `destino` under "<name>.orig" beside it, or the first of
// "<name>.orig.1" .. "<name>.orig.99" that is free; an existing file is never
// replaced. A hard link when the file system allows one, else a copy. None
// when there is no file to keep.
platform::Result<std::optional<std::filesystem::path>, ErrorGuardar> conservar_original(
    const std::filesystem::path& destino, const Sistema& s = {});

// Like `conservar_original`, under "<stem>.antes.sorvek" (the stem is the
// name without a ".sorvek" ending), or the first free of
// "<stem>.antes.1.sorvek" .. "<stem>.antes.99.sorvek": what was on disk
// before a save replaced a file changed since this window read it.
platform::Result<std::optional<std::filesystem::path>, ErrorGuardar> conservar_antes(
    const std::filesystem::path& destino, const Sistema& s = {});

// The state of a file holding `bytes`, its size and time taken from `ruta`
// (the bytes' own size when `ruta` cannot be looked at).
EnDisco huella(std::string_view bytes, const std::filesystem::path& ruta);

// The file at `destino` now: its state, and its bytes when it could be read
// (none for a file that does not exist or could not be read whole).
struct Actual {
  EnDisco estado;
  std::optional<std::string> bytes;
};
Actual en_disco(const std::filesystem::path& destino);

// Removes the temporary files a save of `destino` left behind when its
// process died during the save (".<name>.guardando.<pid>.<n>" beside it, a
// regular file of this user, no process <pid> alive, and not this process's
// own); how many. Nothing is removed where /proc cannot tell.
std::size_t limpiar_temporales(const std::filesystem::path& destino);

// The text a save of `m` writes: the whole document, open levels folded in,
// without its unused units.
std::string texto_a_guardar(const Modelo& m);

// `Modelo::guardar` over `s`.
void guardar_con(Modelo& m, const Sistema& s);

}  // namespace sorvek::app_mirvane::modelo::detail
