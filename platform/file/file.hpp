// Reading a whole file named from outside (a command-line path, a
// configuration file): only a regular file, only up to a bound, and never
// blocking on a FIFO or a device that an open or a read would wait on. And
// writing one so that a crash or a failure never leaves it damaged or gone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result/result.hpp"

namespace platform::file {

namespace read_failure {
// The system refused the open or a read; `number` is its errno.
struct System {
  int number = 0;
  friend bool operator==(const System&, const System&) = default;
};
// A directory, a FIFO, a device or a socket.
struct NotRegular {
  friend bool operator==(const NotRegular&, const NotRegular&) = default;
};
// More bytes than the bound (at the open, or grown while being read).
struct TooLarge {
  std::size_t limit = 0;
  friend bool operator==(const TooLarge&, const TooLarge&) = default;
};
}  // namespace read_failure

struct ReadError {
  std::variant<read_failure::System, read_failure::NotRegular, read_failure::TooLarge> failure;
  // The system's own sentence for `System`; "no es un archivo común";
  // "pesa más de 64 MiB".
  std::string texto() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// 64 MiB: far beyond any document or catalogue written by hand, small enough
// to hold in memory at once.
inline constexpr std::size_t kLimit = std::size_t{64} << 20;

// The file's bytes, at most `limit` of them.
Result<std::string, ReadError> read(const std::filesystem::path& path, std::size_t limit = kLimit);

// Which file a name led to, whose it is and its permission bits, as the
// descriptor that read or wrote it saw them: what the name leads to a moment
// later may be another file.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  mode_t mode = 0;  // the permission bits, 07777
  // The same file of the same owner (the bits may differ).
  bool same_file(const Identity& o) const {
    return device == o.device && inode == o.inode && owner == o.owner;
  }
  friend bool operator==(const Identity&, const Identity&) = default;
};
Identity identity_of(const struct stat& st);

struct Contents {
  std::string bytes;
  Identity identity;
};
// `read`, with the identity of the file the bytes came from.
Result<Contents, ReadError> read_with_identity(const std::filesystem::path& path,
                                               std::size_t limit = kLimit);

// The calls of a write that fail for reasons outside the program (a full
// disk, a failing device); tests put failing ones in their place.
struct SystemCalls {
  ssize_t (*write)(int, const void*, std::size_t) = ::write;
  int (*fsync)(int) = ::fsync;
  int (*fchmod)(int, mode_t) = ::fchmod;
  int (*close)(int) = ::close;
  int (*rename)(int, const char*, int, const char*) = ::renameat;
};

enum class WriteStep { create, mode, write, sync, close, rename };

struct WriteError {
  WriteStep step = WriteStep::create;
  int error_number = 0;  // errno
  // What stands where a file or folder was to be made, when something does.
  std::filesystem::path in_the_way{};
  // The system's own sentence for the errno (`error_text`), then ": " and
  // the path in the way when there is one.
  std::string texto() const;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};

// The system's sentence for an errno in the user's language (the locale the
// environment names for messages), or in English when that locale is not
// installed. The program itself keeps the "C" locale.
std::string error_text(int error_number);

// The longest file name Linux takes (NAME_MAX).
inline constexpr std::size_t kNameMax = 255;

// `before` + `name` + `after`; when that would pass kNameMax, `name` is cut
// (never inside a UTF-8 character) and followed by "~" and 8 hexadecimal
// digits of its BLAKE3 hash, so that long names beside each other still get
// names of their own.
std::string name_beside(std::string_view name, std::string_view before, std::string_view after);

// The permission bits of a file written.
struct Mode {
  mode_t bits = 0666;
  // Set as they are, rather than under the umask as open(2) applies them.
  bool exact = false;
};

struct WriteOptions {
  // None: a replaced regular file of this user keeps its own bits exactly;
  // a new file, and one that is a link or another user's, gets 0666 under
  // the umask.
  std::optional<Mode> mode{};
  SystemCalls calls{};
};

// Replaces the file at `target` by `bytes`: a new file beside it
// (".<name>.guardando.<pid>.<random>", the random part from the system's
// random source so that nobody can make it first; made exclusively and never
// through a link), written whole and synced, renamed over `target`, then the
// directory synced; the new file's identity, taken before the rename. Every
// step is taken relative to the directory, so a target whose path nearly
// fills PATH_MAX saves too, and a long name is shortened in the temporary's
// (`name_beside`). A link at `target` is itself
// replaced: resolve it first to keep it. On any failure the old file is
// untouched and the temporary file is gone. A failing sync of the directory
// is not reported: the new bytes are already in place.
Result<Identity, WriteError> replace_atomically(const std::filesystem::path& target,
                                                std::string_view bytes,
                                                const WriteOptions& options = {});

// A new file at `target` holding `bytes`, made exclusively and never through a
// link (EEXIST when anything is there), written whole and synced; on failure
// it is gone. The directory is not synced: the next replace in it does.
Result<void, WriteError> write_new(const std::filesystem::path& target, std::string_view bytes,
                                   const WriteOptions& options = {});

// Removes the temporary files that replaces of `target` left when their
// process died during one (a regular file of this user, no process <pid>
// alive, and not this process's own), of today's names and of the numbered
// ".<name>.guardando.<pid>.<n>" of earlier versions; how many. Nothing is
// removed where /proc cannot tell a live writer from a dead one.
std::size_t remove_dead_temporaries(const std::filesystem::path& target);

// Makes the folders of `dir` that are missing, each 0700 (what the XDG rules
// ask of per-user state), leaving the existing ones as they are. Something
// other than a folder on the way fails with ENOTDIR and is named.
Result<void, WriteError> make_private_directories(const std::filesystem::path& dir);

}  // namespace platform::file
