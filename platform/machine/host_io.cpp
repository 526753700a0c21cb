// Host files read and written safely, and outside text made safe for the host's terminal.
#include "platform/machine/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

// Length of the valid UTF-8 sequence at s[i] that is no control character, or 0.
size_t PrintableUtf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  size_t n;
  char32_t c;
  if (b < 0x80) return b >= 0x20 && b != 0x7F ? 1 : 0;
  // C0 and C1 are left out because they could only begin an overlong form of an ASCII character,
  // and lead bytes from F5 up because they would pass U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Smallest code that needs n bytes, to refuse overlong forms: E0 9F BF decodes to 0x7FF, below
  // the 0x800 where three-byte sequences begin, and gives 0.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (c >= 0x80 && c <= 0x9F) return 0;  // C1 controls: a terminal acts on them
  return n;
}

std::string SystemError(int err) {
  return std::strerror(err);
}

}  // namespace

std::string PrintableText(std::string_view text, size_t max_bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  const size_t end = std::min(text.size(), max_bytes);
  for (size_t i = 0; i < end;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Measured on the whole text, not just up to end, so that a character straddling the limit is
    // told apart from a broken one. With max_bytes 200 and a two-byte character at index 199, n is
    // 2 and 201 passes end, so the loop stops there.
    const size_t n = PrintableUtf8Length(text, i);
    if (n > 0 && i + n <= end) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (n > 0) break;  // a character cut by the limit
    if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    ++i;
  }
  if (text.size() > max_bytes) out += "...";
  return out;
}

bool ReadWholeFile(const std::string& path, std::string* out, std::string* error) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError(errno);
    return false;
  }
  // Opening a folder read-only succeeds, so it is caught here, before read fails on it.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = "it is a folder, not a file";
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = SystemError(errno);
      ::close(fd);
      out->clear();
      return false;
    }
    out->append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    *error = "the name is a folder, not a file";
    return false;
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Process number and counter keep threads and processes that write the same target apart:
    // out/a.txt may become out/.a.txt.812.0.tmp. The file lies in the target's folder because
    // rename cannot cross file systems.
    temp = (dir / ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) +
                   ".tmp"))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try with the next counter value; other errors
    // would come back each time.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = SystemError(errno);
    return false;
  }
  // Takes the error as a value because close and unlink may change errno before the text is made.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    *error = SystemError(err);
    return false;
  };
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += size_t(n);
  }
  // The data must reach the disk before rename gives it the final name, or a crash could leave an
  // empty or short file there. EINVAL, which a file that cannot be synced returns, is let pass.
  if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
  // A failed close does not go through fail, which would close fd a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    *error = SystemError(err);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    *error = SystemError(err);
    return false;
  }
  return true;
}

}  // namespace platform
