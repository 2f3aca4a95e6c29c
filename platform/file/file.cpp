#include "platform/file/file.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>
#include <vector>

#include "platform/blake3/blake3.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::file {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string errno_text(int number) { return error_text(number); }

std::string size_text(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

namespace fs = std::filesystem;

// Beside a replaced file ".<name>.guardando.<pid>.<random>": a name the
// user may see in the directory, and the one the cleanup looks for. Earlier
// versions numbered theirs from 0 to 99 instead.
constexpr std::string_view kTemporaryInfix = ".guardando.";
constexpr long kOldTemporaries = 100;
// 60 random bits, as 12 characters of this alphabet.
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::size_t kRandomLength = 12;
// Room kept for the pid, whatever it is, so that the shortened name of a
// target is the same in every process.
constexpr std::size_t kPidRoom = 10;
// A taken random name means somebody guessed 60 bits: a few more tries
// only make sure of it.
constexpr int kTries = 4;

// Exclusive: never a file that exists, nor one a planted link points to.
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

Unexpected<WriteError> failure(WriteStep step, int number) { return Err(WriteError{step, number}); }

fs::path directory_of(const fs::path& p) {
  fs::path d = p.parent_path();
  return d.empty() ? fs::path(".") : d;
}

// The folder of a file, held open so that every later step names the file
// relative to it: the full path of a temporary may pass PATH_MAX where the
// target's does not.
struct Place {
  fs::path dir;
  std::string name;
};
std::optional<Place> place_of(const fs::path& target) {
  std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return Place{directory_of(target), std::move(name)};
}

// The name in front of a temporary's fixed ending, the same for every
// process that writes `name`.
std::string temporary_stem(std::string_view name) {
  const std::size_t after = kTemporaryInfix.size() + kPidRoom + 1 + kRandomLength;
  std::string n = name_beside(name, ".", std::string(after, 'x'));
  n.resize(n.size() - after);
  return n;
}

std::optional<std::string> random_part() {
  std::uint64_t v = 0;
  auto* p = reinterpret_cast<unsigned char*>(&v);
  for (std::size_t got = 0; got < sizeof v;) {
    const ssize_t n = ::getrandom(p + got, sizeof v - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  std::string s;
  for (std::size_t i = 0; i < kRandomLength; ++i, v >>= 5) s += kRandomAlphabet[v & 31];
  return s;
}

// The mode a new file is opened with, and the bits set on it before any
// byte when they must be exact.
struct Bits {
  mode_t open = 0666;
  std::optional<mode_t> exact;
};

Bits bits_for(const std::optional<Mode>& mode, const struct stat* replaced) {
  if (mode && mode->exact) return {0600, mode->bits};
  if (mode) return {mode->bits, std::nullopt};
  if (replaced != nullptr) return {0600, replaced->st_mode & 07777};
  return {};
}

// A file being written: closed through the calls on every way out.
class Output {
 public:
  Output(int fd, const SystemCalls& calls) : fd_(fd), calls_(calls) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  // The close's own failure counts: some file systems report a failed write
  // only there.
  int close() {
    const int r = calls_.close(fd_);
    fd_ = -1;
    return r != 0 && errno != EINTR ? errno : 0;
  }

 private:
  int fd_;
  const SystemCalls& calls_;
};

int write_all(int fd, std::string_view bytes, const SystemCalls& calls) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = calls.write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever.
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Fills the new file open at `fd` and closes it.
std::optional<WriteError> fill(int fd, const Bits& bits, std::string_view bytes,
                               const SystemCalls& calls) {
  Output out(fd, calls);
  if (bits.exact && calls.fchmod(fd, *bits.exact) != 0) return WriteError{WriteStep::mode, errno};
  if (const int e = write_all(fd, bytes, calls)) return WriteError{WriteStep::write, e};
  if (calls.fsync(fd) != 0) return WriteError{WriteStep::sync, errno};
  if (const int e = out.close()) return WriteError{WriteStep::close, e};
  return std::nullopt;
}

}  // namespace

std::string ReadError::texto() const {
  if (const auto* s = std::get_if<read_failure::System>(&failure)) return errno_text(s->number);
  if (std::holds_alternative<read_failure::NotRegular>(failure)) return "no es un archivo común";
  return "pesa más de " + size_text(std::get<read_failure::TooLarge>(failure).limit);
}

Identity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

Result<std::string, ReadError> read(const std::filesystem::path& path, std::size_t limit) {
  auto c = read_with_identity(path, limit);
  if (!c) return Err(c.error());
  return std::move(c->bytes);
}

Result<Contents, ReadError> read_with_identity(const std::filesystem::path& path,
                                               std::size_t limit) {
  // Non-blocking: opening a FIFO without a writer, or a device, returns at
  // once, and the type check below refuses it before any read.
  const Descriptor d(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (d.fd() < 0) return Err(ReadError{read_failure::System{errno}});
  struct stat st {};
  if (::fstat(d.fd(), &st) != 0) return Err(ReadError{read_failure::System{errno}});
  if (S_ISDIR(st.st_mode)) return Err(ReadError{read_failure::System{EISDIR}});
  if (!S_ISREG(st.st_mode)) return Err(ReadError{read_failure::NotRegular{}});
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit)
    return Err(ReadError{read_failure::TooLarge{limit}});

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char trozo[65536];
  for (;;) {
    const ssize_t n = ::read(d.fd(), trozo, sizeof trozo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(ReadError{read_failure::System{errno}});
    if (n == 0) break;
    // The file may grow while it is read: the bound holds for what is read.
    if (static_cast<std::size_t>(n) > limit - bytes.size())
      return Err(ReadError{read_failure::TooLarge{limit}});
    bytes.append(trozo, static_cast<std::size_t>(n));
  }
  return Contents{std::move(bytes), identity_of(st)};
}

std::string WriteError::texto() const {
  std::string t = errno_text(error_number);
  if (!in_the_way.empty()) t += ": " + platform::utf8::repair(in_the_way.native());
  return t;
}

Result<Identity, WriteError> replace_atomically(const fs::path& target, std::string_view bytes,
                                                const WriteOptions& options) {
  const auto place = place_of(target);
  if (!place) return failure(WriteStep::create, EISDIR);
  const Descriptor d(::open(place->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() < 0) return failure(WriteStep::create, errno);
  // Only a file of the writer's own says which bits to keep: a link or
  // another user's file planted under the name would hand out its own.
  struct stat st {};
  const bool own = !options.mode &&
                   ::fstatat(d.fd(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  const Bits bits = bits_for(options.mode, own ? &st : nullptr);
  std::string base = temporary_stem(place->name);
  base += kTemporaryInfix;
  base += std::to_string(static_cast<long>(::getpid()));
  base += '.';
  std::string temporary;
  int fd = -1;
  for (int k = 0; k < kTries && fd < 0; ++k) {
    const auto random = random_part();
    if (!random) return failure(WriteStep::create, errno);
    temporary = base + *random;
    fd = ::openat(d.fd(), temporary.c_str(), kCreate, bits.open);
    if (fd < 0 && errno != EEXIST) return failure(WriteStep::create, errno);
  }
  if (fd < 0) return Err(WriteError{WriteStep::create, EEXIST, place->dir / temporary});
  // Taken from the descriptor: once renamed, the name may lead elsewhere.
  struct stat written {};
  if (::fstat(fd, &written) != 0) {
    const int e = errno;
    options.calls.close(fd);
    ::unlinkat(d.fd(), temporary.c_str(), 0);
    return failure(WriteStep::create, e);
  }
  if (auto e = fill(fd, bits, bytes, options.calls)) {
    ::unlinkat(d.fd(), temporary.c_str(), 0);
    return Err(*e);
  }
  if (options.calls.rename(d.fd(), temporary.c_str(), d.fd(), place->name.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(d.fd(), temporary.c_str(), 0);
    return failure(WriteStep::rename, e);
  }
  // The rename itself lasts only once the directory is on disk.
  const Descriptor sync(::openat(d.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.fd() >= 0) (void)options.calls.fsync(sync.fd());
  Identity made = identity_of(written);
  // Set before any byte, and the fstat came before: the bits asked for.
  if (bits.exact) made.mode = *bits.exact & 07777;
  return made;
}

Result<void, WriteError> write_new(const fs::path& target, std::string_view bytes,
                                   const WriteOptions& options) {
  const auto place = place_of(target);
  if (!place) return failure(WriteStep::create, EISDIR);
  const Descriptor d(::open(place->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() < 0) return failure(WriteStep::create, errno);
  const Bits bits = bits_for(options.mode, nullptr);
  const int fd = ::openat(d.fd(), place->name.c_str(), kCreate, bits.open);
  if (fd < 0) {
    const int e = errno;
    return Err(WriteError{WriteStep::create, e, e == EEXIST ? target : fs::path()});
  }
  if (auto e = fill(fd, bits, bytes, options.calls)) {
    ::unlinkat(d.fd(), place->name.c_str(), 0);
    return Err(*e);
  }
  return {};
}

std::size_t remove_dead_temporaries(const fs::path& target) {
  // Without /proc a live writer cannot be told from a dead one.
  struct stat st {};
  if (::stat("/proc/self", &st) != 0) return 0;
  const auto place = place_of(target);
  if (!place) return 0;
  std::vector<std::string> prefixes{temporary_stem(place->name) + std::string(kTemporaryInfix)};
  std::string old = "." + place->name + std::string(kTemporaryInfix);
  if (old != prefixes[0]) prefixes.push_back(std::move(old));
  const auto number = [](std::string_view t) -> std::optional<long> {
    if (t.empty() || t.size() > 9 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
    long n = 0;
    for (const char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  // Today's random ending, or an earlier version's number.
  const auto ending = [&](std::string_view t) {
    if (t.size() == kRandomLength && t.find_first_not_of(kRandomAlphabet) == std::string_view::npos)
      return true;
    const auto n = number(t);
    return n && *n < kOldTemporaries;
  };
  const Descriptor d(::open(place->dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() < 0) return 0;
  std::error_code ec;
  fs::directory_iterator it(place->dir, ec);
  std::size_t removed = 0;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    for (const auto& prefix : prefixes) {
      if (!name.starts_with(prefix)) continue;
      // "<pid>.<ending>" and nothing else.
      const std::string_view rest = std::string_view(name).substr(prefix.size());
      const std::size_t dot = rest.find('.');
      if (dot == std::string_view::npos) continue;
      const auto pid = number(rest.substr(0, dot));
      if (!pid || !ending(rest.substr(dot + 1)) || *pid <= 0 ||
          *pid == static_cast<long>(::getpid()))
        continue;
      if (::fstatat(d.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          st.st_uid != ::geteuid())
        continue;
      const std::string proc = "/proc/" + std::to_string(*pid);
      if (::stat(proc.c_str(), &st) == 0 || errno != ENOENT) continue;  // alive, or unknown
      if (::unlinkat(d.fd(), name.c_str(), 0) == 0) ++removed;
      break;
    }
  }
  return removed;
}

Result<void, WriteError> make_private_directories(const fs::path& dir) {
  // Walk down from the first missing ancestor, so that only the new ones
  // are made, and made 0700.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Err(WriteError{WriteStep::create, ENOTDIR, p});
      break;
    }
    // ENOTDIR: a file further up, which the walk meets and names.
    if (errno != ENOENT && errno != ENOTDIR) return failure(WriteStep::create, errno);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) continue;
    const int e = errno;
    struct stat st {};
    // Made meanwhile by another process: a folder is as good.
    if (e == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Err(
        WriteError{WriteStep::create, e == EEXIST ? ENOTDIR : e, e == EEXIST ? *it : fs::path()});
  }
  return {};
}

std::string error_text(int error_number) {
  // Looked up each time: a failure is rare, and the environment is the one
  // of this moment.
  const locale_t user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", locale_t{});
  if (user != locale_t{}) {
    std::string t = ::strerror_l(error_number, user);
    ::freelocale(user);
    return t;
  }
  char buf[256];
  // The GNU form returns the sentence, which may not be in `buf`.
  return ::strerror_r(error_number, buf, sizeof buf);
}

std::string name_beside(std::string_view name, std::string_view before, std::string_view after) {
  std::string out(before);
  constexpr std::size_t kHash = 9;  // "~" and 8 digits
  if (before.size() + name.size() + after.size() <= kNameMax ||
      before.size() + after.size() + kHash >= kNameMax) {
    out += name;
  } else {
    const std::size_t room = kNameMax - before.size() - after.size() - kHash;
    out += platform::utf8::prefix(name, room);
    const auto h = platform::blake3::hash(
        std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    constexpr char kHex[] = "0123456789abcdef";
    out += '~';
    for (std::size_t i = 0; i < 4; ++i) {
      out += kHex[h[i] >> 4];
      out += kHex[h[i] & 15];
    }
  }
  out += after;
  return out;
}

}  // namespace platform::file
