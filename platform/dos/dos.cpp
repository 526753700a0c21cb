/*
 * Serves DOS-style file, folder and environment calls from one host folder that plays drive C:. A
 * path is split by Components, matched to host names without regard to case by HostOf, and then
 * handed to the POSIX call. Open files and printers live in two maps under handle numbers from one
 * counter, and all calls share the single state behind S(). ResetDos must run first, since it sets
 * the home folder that host paths start from.
 */
#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/dos/printer.h"

namespace platform::dos {
namespace {

struct DosState {
  std::string home;              // host folder of C:\, no final '/'
  std::vector<std::string> cwd;  // components below C:\ as they are named on the host
  std::map<int, int> handles;    // DOS handle -> host fd
  std::map<int, int> devices;    // DOS handle -> printer (the devices LPT1-LPT3, PRN)
  // Only counts up, even across ResetDos, so a handle that was closed or dropped never comes to
  // mean a later file. Files and printers both draw from it, which keeps a number out of the other
  // map.
  int next_handle = 5;           // 0-4 are the standard devices
  std::map<std::string, std::string> env;
  uint32_t max_avail = 400 * 1024;
};

DosState& S() {
  static DosState s;
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Splits a DOS path into components, resolved against the current directory.
// Returns false when it names another drive or climbs above the root.
bool Components(const std::string& path, std::vector<std::string>* out) {
  std::string p = path;
  if (p.size() >= 2 && p[1] == ':') {
    char d = p[0];
    if (d != 'C' && d != 'c') return false;
    p = p.substr(2);
  }
  std::vector<std::string> parts;
  // Without a leading separator the path starts at the current directory, also after a drive:
  // "C:A.TXT" is relative. With cwd GAMES, "..\DOC\A.TXT" drops GAMES and yields DOC, A.TXT.
  if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = S().cwd;
  std::string cur;
  auto flush = [&]() -> bool {
    // Doubled or trailing separators and "." add nothing.
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(cur);
    }
    cur.clear();
    return true;
  };
  for (char c : p) {
    if (c == '\\' || c == '/') {
      if (!flush()) return false;
    } else if (c == '\0') {
      // A NUL would end the host path early at c_str(), so the file opened would not be the one
      // named.
      return false;
    } else {
      cur += c;
    }
  }
  // The last component has no separator after it to trigger the flush.
  if (!flush()) return false;
  *out = std::move(parts);
  return true;
}

// The host name of entry `name` in host folder `dir`: an existing entry matched without regard
// to case, or the name as given.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  struct stat st;
  // The exact spelling wins when the host holds names that differ only in case. lstat also finds a
  // symbolic link whose target is gone.
  if (::lstat(exact.c_str(), &st) == 0) return name;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        std::string found = e->d_name;
        ::closedir(d);
        return found;
      }
    }
    ::closedir(d);
  }
  // With no match the given name stands, which lets Create and MkDir make a new entry with the
  // caller's spelling.
  return name;
}

std::string HostOf(const std::vector<std::string>& parts) {
  std::string h = S().home;
  // Each component is looked up in the folder resolved so far, so the order from the root down
  // matters.
  for (const auto& c : parts) h += "/" + MatchEntry(h, c);
  return h;
}

int HostFd(Handle h) {
  auto it = S().handles.find(h);
  return it == S().handles.end() ? -1 : it->second;
}

Handle NewHandle(int fd) {
  int h = S().next_handle++;
  S().handles[h] = fd;
  return h;
}

// A printer device opened as a file: every byte written goes to the printer's port.
Handle NewDeviceHandle(int printer) {
  int h = S().next_handle++;
  S().devices[h] = printer;
  return h;
}

int DeviceOf(Handle h) {
  auto it = S().devices.find(h);
  return it == S().devices.end() ? -1 : it->second;
}

constexpr int kWriteFault = 29;  // DOS "write fault": the printer is not ready

}  // namespace

// Gives a positive DOS code. Calls that return a handle or a count negate it to tell it from a
// result; calls that return only a status pass it on as it is.
int ErrnoToDos(int e) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
    case EAGAIN:
      return kNotEnoughMemory;
    case E2BIG:
      return kBadEnvironment;
    case ENOEXEC:
      return kBadFormat;
    case ENOSPC:
    case EFBIG:   // past the file-size limit
    case EDQUOT:  // past the user's quota
      return kDiskFull;
    default:
      return kAccessDenied;  // EACCES, EPERM, EISDIR and what DOS has no word for
  }
}

std::optional<std::string> HostPath(const std::string& dos_path) {
  std::vector<std::string> parts;
  if (!Components(dos_path, &parts)) return std::nullopt;
  return HostOf(parts);
}

Handle Open(const std::string& path, Mode mode) {
  // Device names are tried before the path, so a printer name never reaches the host folder.
  if (int printer = PrinterOfDeviceName(path); printer >= 0) return NewDeviceHandle(printer);
  auto host = HostPath(path);
  if (!host) return -kPathNotFound;
  int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::Write ? O_WRONLY : O_RDWR;
  int fd = ::open(host->c_str(), flags | O_CLOEXEC);
  if (fd < 0) return -ErrnoToDos(errno);
  struct stat st;
  // The host lets a folder be opened for reading; this gives the same access-denied answer that
  // EISDIR gets when opening for writing.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -kAccessDenied;
  }
  return NewHandle(fd);
}

Handle Create(const std::string& path, bool owner_only) {
  if (int printer = PrinterOfDeviceName(path); printer >= 0) return NewDeviceHandle(printer);
  auto host = HostPath(path);
  if (!host) return -kPathNotFound;
  int fd =
      ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) return -ErrnoToDos(errno);
  // The mode given to open applies only to a file it creates. An existing file keeps its old
  // permissions, so they are narrowed here.
  if (owner_only && ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return -ErrnoToDos(errno);
  }
  return NewHandle(fd);
}

Handle CreatePrivate(const std::string& path) { return Create(path, true); }

long Read(Handle h, void* buf, uint32_t count) {
  if (DeviceOf(h) >= 0) return 0;  // a printer gives nothing back
  int fd = HostFd(h);
  if (fd < 0) return -kInvalidHandle;
  auto* p = static_cast<uint8_t*>(buf);
  long total = 0;
  // The host may return less than asked, so reading goes on until the count is met or the file
  // ends. A short result therefore means end of file.
  while (total < long(count)) {
    ssize_t n = ::read(fd, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -ErrnoToDos(errno);
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

long Write(Handle h, const void* buf, uint32_t count) {
  if (int printer = DeviceOf(h); printer >= 0) {
    auto* bytes = static_cast<const uint8_t*>(buf);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t status = PrinterWrite(printer, bytes[i]);
      // Bytes already accepted are reported as a short count: a fault on the third byte returns 2.
      // Only a fault on the first returns the error.
      if (status & (printer_status::kIoError | printer_status::kTimeOut))
        return i > 0 ? long(i) : -kWriteFault;
    }
    return long(count);
  }
  int fd = HostFd(h);
  if (fd < 0) return -kInvalidHandle;
  auto* p = static_cast<const uint8_t*>(buf);
  long total = 0;
  while (total < long(count)) {
    ssize_t n = ::write(fd, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -ErrnoToDos(errno);
    }
    total += n;
  }
  return total;
}

long Seek(Handle h, long pos) {
  if (DeviceOf(h) >= 0) return 0;
  int fd = HostFd(h);
  if (fd < 0) return -kInvalidHandle;
  // The position is absolute from the start of the file, and the new position is the result.
  off_t r = ::lseek(fd, pos, SEEK_SET);
  return r < 0 ? -ErrnoToDos(errno) : long(r);
}

long Size(Handle h) {
  if (DeviceOf(h) >= 0) return 0;
  int fd = HostFd(h);
  if (fd < 0) return -kInvalidHandle;
  struct stat st;
  if (::fstat(fd, &st) != 0) return -ErrnoToDos(errno);
  return long(st.st_size);
}

bool AtEof(Handle h) {
  int fd = HostFd(h);
  // Handles without a host file, and files that cannot seek, count as at the end, so a loop
  // reading until the end stops.
  if (fd < 0) return true;
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (pos < 0 || ::fstat(fd, &st) != 0) return true;
  // Not just equality, because Seek may move past the end.
  return pos >= st.st_size;
}

int Close(Handle h) {
  if (DeviceOf(h) >= 0) {
    S().devices.erase(h);
    return 0;
  }
  int fd = HostFd(h);
  if (fd < 0) return kInvalidHandle;
  // The handle is forgotten before the close, so it is gone even when the host reports an error.
  S().handles.erase(h);
  return ::close(fd) == 0 ? 0 : ErrnoToDos(errno);
}

int Commit(Handle h) {
  int fd = HostFd(h);
  if (fd < 0) return kInvalidHandle;
  return ::fdatasync(fd) == 0 ? 0 : ErrnoToDos(errno);
}

int Erase(const std::string& path) {
  auto host = HostPath(path);
  if (!host) return kPathNotFound;
  return ::unlink(host->c_str()) == 0 ? 0 : ErrnoToDos(errno);
}

int Rename(const std::string& from, const std::string& to) {
  auto a = HostPath(from), b = HostPath(to);
  if (!a || !b) return kPathNotFound;
  return ::rename(a->c_str(), b->c_str()) == 0 ? 0 : ErrnoToDos(errno);
}

bool Exists(const std::string& path) {
  auto host = HostPath(path);
  struct stat st;
  // Regular files only; a folder gives false.
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string GetCurDir() {
  std::string d = "C:\\";
  for (size_t i = 0; i < S().cwd.size(); ++i) {
    // The root already ends in a separator: games, doc becomes C:\GAMES\DOC.
    if (i) d += "\\";
    d += Upper(S().cwd[i]);
  }
  return d;
}

int ChDir(const std::string& path) {
  std::vector<std::string> parts;
  if (!Components(path, &parts)) return kPathNotFound;
  std::string host = HostOf(parts);
  struct stat st;
  // Checked before cwd changes, so a failed call leaves the current directory alone.
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  // Keep the host's spelling of each component.
  std::vector<std::string> named;
  std::string h = S().home;
  for (const auto& c : parts) {
    named.push_back(MatchEntry(h, c));
    h += "/" + named.back();
  }
  S().cwd = std::move(named);
  return 0;
}

int MkDir(const std::string& path) {
  auto host = HostPath(path);
  if (!host) return kPathNotFound;
  return ::mkdir(host->c_str(), 0755) == 0 ? 0 : ErrnoToDos(errno);
}

std::optional<std::string> GetEnv(const std::string& name) {
  auto it = S().env.find(Upper(name));
  if (it == S().env.end()) return std::nullopt;
  return it->second;
}

// Names are stored in upper case, as GetEnv looks them up. An empty value removes the variable.
void SetEnv(const std::string& name, const std::string& value) {
  if (value.empty())
    S().env.erase(Upper(name));
  else
    S().env[Upper(name)] = value;
}

void WriteStderr(const std::string& s) {
  WriteStdout(s);
}

uint32_t MaxAvail() {
  return S().max_avail;
}
void SetMaxAvail(uint32_t bytes) {
  S().max_avail = bytes;
}

uint64_t DiskFree() {
  struct statvfs v;
  if (::statvfs(S().home.c_str(), &v) != 0) return 0;
  // Counts the blocks open to ordinary users; widening first keeps the product in 64 bits.
  return uint64_t(v.f_bavail) * v.f_frsize;
}

void ResetDos(const std::string& home_folder) {
  // The descriptors must be closed before the map is cleared, as it holds the only record of them.
  // max_avail keeps its value.
  for (auto& [h, fd] : S().handles) ::close(fd);
  S().handles.clear();
  S().devices.clear();
  // Trailing slashes go because HostOf adds its own; a lone "/" stays.
  S().home = home_folder;
  while (S().home.size() > 1 && S().home.back() == '/') S().home.pop_back();
  S().cwd.clear();
  S().env.clear();
  S().env["COMSPEC"] = "C:\\COMMAND.COM";
  S().env["PATH"] = "C:\\";
  if (const char* shell = std::getenv("SHELL")) S().env["SHELL"] = shell;
}

}  // namespace platform::dos
