#include "platform/archivo/archivo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::archivo {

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

std::string texto_de_errno(int numero) {
  char buf[256];
  // The GNU form returns the sentence, which may not be in `buf`.
  return ::strerror_r(numero, buf, sizeof buf);
}

std::string tamano(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

namespace fs = std::filesystem;

// Beside a replaced file ".<name>.guardando.<pid>.<n>", n below this: a name
// the user may see in the directory, and the one the cleanup looks for.
constexpr std::string_view kTemporaryInfix = ".guardando.";
constexpr int kTemporaries = 100;

// Exclusive: never a file that exists, nor one a planted link points to.
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

Unexpected<WriteError> failure(WriteStep step, int number) { return Err(WriteError{step, number}); }

fs::path directory_of(const fs::path& p) {
  fs::path d = p.parent_path();
  return d.empty() ? fs::path(".") : d;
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

std::string ErrorLectura::texto() const {
  if (const auto* s = std::get_if<falla::Sistema>(&falla)) return texto_de_errno(s->numero);
  if (std::holds_alternative<falla::NoRegular>(falla)) return "no es un archivo común";
  return "pesa más de " + tamano(std::get<falla::Grande>(falla).limite);
}

Result<std::string, ErrorLectura> leer(const std::filesystem::path& ruta, std::size_t limite) {
  // Non-blocking: opening a FIFO without a writer, or a device, returns at
  // once, and the type check below refuses it before any read.
  const Descriptor d(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (d.fd() < 0) return Err(ErrorLectura{falla::Sistema{errno}});
  struct stat st {};
  if (::fstat(d.fd(), &st) != 0) return Err(ErrorLectura{falla::Sistema{errno}});
  if (S_ISDIR(st.st_mode)) return Err(ErrorLectura{falla::Sistema{EISDIR}});
  if (!S_ISREG(st.st_mode)) return Err(ErrorLectura{falla::NoRegular{}});
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limite)
    return Err(ErrorLectura{falla::Grande{limite}});

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char trozo[65536];
  for (;;) {
    const ssize_t n = ::read(d.fd(), trozo, sizeof trozo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(ErrorLectura{falla::Sistema{errno}});
    if (n == 0) break;
    // The file may grow while it is read: the bound holds for what is read.
    if (static_cast<std::size_t>(n) > limite - bytes.size())
      return Err(ErrorLectura{falla::Grande{limite}});
    bytes.append(trozo, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string WriteError::texto() const { return texto_de_errno(error_number); }

Result<void, WriteError> replace_atomically(const fs::path& target, std::string_view bytes,
                                            const WriteOptions& options) {
  struct stat st {};
  const bool exists = !options.mode && ::stat(target.c_str(), &st) == 0;
  const Bits bits = bits_for(options.mode, exists ? &st : nullptr);
  const fs::path dir = directory_of(target);
  // Appended piece by piece: one long concatenation draws a false -Wrestrict.
  std::string base(".");
  base += target.filename().native();
  base += kTemporaryInfix;
  base += std::to_string(static_cast<long>(::getpid()));
  base += '.';
  fs::path temporary;
  int fd = -1;
  for (int k = 0; k < kTemporaries && fd < 0; ++k) {
    std::string name = base;
    name += std::to_string(k);
    temporary = dir / name;
    fd = ::open(temporary.c_str(), kCreate, bits.open);
    if (fd < 0 && errno != EEXIST) return failure(WriteStep::create, errno);
  }
  if (fd < 0) return failure(WriteStep::create, EEXIST);
  if (auto e = fill(fd, bits, bytes, options.calls)) {
    ::unlink(temporary.c_str());
    return Err(*e);
  }
  if (options.calls.rename(temporary.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return failure(WriteStep::rename, e);
  }
  // The rename itself lasts only once the directory is on disk.
  const Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() >= 0) (void)options.calls.fsync(d.fd());
  return {};
}

Result<void, WriteError> write_new(const fs::path& target, std::string_view bytes,
                                   const WriteOptions& options) {
  const Bits bits = bits_for(options.mode, nullptr);
  const int fd = ::open(target.c_str(), kCreate, bits.open);
  if (fd < 0) return failure(WriteStep::create, errno);
  if (auto e = fill(fd, bits, bytes, options.calls)) {
    ::unlink(target.c_str());
    return Err(*e);
  }
  return {};
}

std::size_t remove_dead_temporaries(const fs::path& target) {
  // Without /proc a live writer cannot be told from a dead one.
  struct stat st {};
  if (::stat("/proc/self", &st) != 0) return 0;
  std::string prefix(".");
  prefix += target.filename().native();
  prefix += kTemporaryInfix;
  const auto number = [](std::string_view t) -> std::optional<long> {
    if (t.empty() || t.size() > 9 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
    long n = 0;
    for (const char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const fs::path dir = directory_of(target);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::size_t removed = 0;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (!name.starts_with(prefix)) continue;
    // "<pid>.<n>" and nothing else.
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    const auto pid = number(rest.substr(0, dot));
    const auto n = number(rest.substr(dot + 1));
    if (!pid || !n || *pid <= 0 || *n >= kTemporaries || *pid == static_cast<long>(::getpid()))
      continue;
    const fs::path p = dir / name;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const std::string proc = "/proc/" + std::to_string(*pid);
    if (::stat(proc.c_str(), &st) == 0 || errno != ENOENT) continue;  // alive, or unknown
    if (::unlink(p.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace platform::archivo
