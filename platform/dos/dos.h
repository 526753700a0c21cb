// MS-DOS of the emulated PC: drive C: is the kolvane home folder on the host. Paths are DOS
// paths ("C:\VIDEOTEX\SUPPORT.DAT", "SUPPORT.DAT", "\VIDEOTEX\"); names are matched without
// regard to case, as DOS does. A path never leaves the home folder. The device names LPT1 to
// LPT3 and PRN (in any folder, with any extension) open the printer ports (printer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::dos {

// DOS error codes the program may see.
constexpr int kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4, kAccessDenied = 5,
              kInvalidHandle = 6, kNotEnoughMemory = 8, kBadEnvironment = 10, kBadFormat = 11,
              kDiskFull = 101;  // 101: the runtime's "disk write error"
// The DOS error code of a host errno.
int ErrnoToDos(int host_errno);

// Host path of a DOS path (resolving case against what exists), or nullopt when it would
// leave drive C: or names another drive.
std::optional<std::string> HostPath(const std::string& dos_path);

using Handle = int;  // -1 is no file
enum class Mode { Read, Write, ReadWrite };
// Opens an existing file; returns the handle or -error code.
Handle Open(const std::string& path, Mode mode);
// Creates or truncates. owner_only: the host file is readable and writable by its owner alone
// (mode 0600, also when it existed before), for files that hold what the user typed.
Handle Create(const std::string& path, bool owner_only = false);
// The same as Create(path, true).
Handle CreatePrivate(const std::string& path);
// Bytes read/written, or -error code.
long Read(Handle h, void* buf, uint32_t count);
long Write(Handle h, const void* buf, uint32_t count);
long Seek(Handle h, long pos);  // from the start; returns the new position or -error
long Size(Handle h);
bool AtEof(Handle h);
int Close(Handle h);
// Commits what was written to the disk (DOS "commit file"); 0 or an error code.
int Commit(Handle h);
int Erase(const std::string& path);
int Rename(const std::string& from, const std::string& to);
bool Exists(const std::string& path);

// Current drive and directory. GetCurDir gives "C:\VIDEOTEX" (no final "\" except the root).
std::string GetCurDir();
int ChDir(const std::string& path);  // 0 or an error code
int MkDir(const std::string& path);

std::optional<std::string> GetEnv(const std::string& name);
// An empty value removes the variable, as DOS's SET does.
void SetEnv(const std::string& name, const std::string& value);

// Largest free memory block, in bytes (a machine setting).
uint32_t MaxAvail();
void SetMaxAvail(uint32_t bytes);

// Free space on drive C:, in bytes.
uint64_t DiskFree();

// Standard output of the program, through the ANSI console driver (ESC [ sequences move the
// cursor and set colours on the text screen).
void WriteStdout(const std::string& s);
// Standard error of the program: the console as well.
void WriteStderr(const std::string& s);
void CloseStdout();

// Called by the machine at power on: C: root is the home folder, current directory "\".
void ResetDos(const std::string& home_folder);

}  // namespace platform::dos
