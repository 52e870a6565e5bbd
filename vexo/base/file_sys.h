// The system calls under the file layer, one implementation per platform (file_posix.cpp,
// file_windows.cpp). Their errors carry only the system's text and number and wrap the
// matching sentinel; file.cpp adds the operation and the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/file.h"

namespace vexo::base::detail {

// An open file: a descriptor or a HANDLE.
using FileHandle = intptr_t;

// The system's error code as an Error: lower-case text, SystemError detail, sentinel as cause.
Error sysError(int64_t code);
// Builds that Error from the system's text (file.cpp).
Error makeSysError(int64_t code, std::string_view text, const Error* sentinel);

// Creates a new file for writing, failing when the name exists. On POSIX the handle holds an
// advisory lock on the file while it is open.
Result<FileHandle> sysCreateExclusive(const std::string& path, uint32_t mode);
// Removes the file unless a live writer holds it (POSIX: its lock from sysCreateExclusive;
// Windows: any open handle); false when it was held.
Result<bool> sysRemoveIfUnheld(const std::string& path);
// Opens an existing file for reading, sharing it with others.
Result<FileHandle> sysOpenRead(const std::string& path);
// The whole file mapped read-only where mapping is safe and the file holds 1 to maxSize bytes;
// null otherwise (the caller reads it instead). sysUnmap releases a mapping.
const void* sysMapRead(const std::string& path, int64_t maxSize, size_t& size) noexcept;
void sysUnmap(const void* p) noexcept;
// Reads up to size bytes; 0 at the end of the file.
Result<size_t> sysRead(FileHandle file, char* buf, size_t size);
Result<> sysWrite(FileHandle file, std::string_view bytes);
Result<> sysSync(FileHandle file);
Result<> sysSetMode(FileHandle file, uint32_t mode);
// The size of a regular file, or -1 when the file has no fixed size (a pipe, a device).
Result<int64_t> sysSizeOf(FileHandle file);
Result<> sysClose(FileHandle file);
// The status and identity of an open file. On Windows the write time is fixed first, so that
// closing the file does not move it.
Result<WrittenFile> sysStatWritten(FileHandle file);

Result<FileInfo> sysStat(const std::string& path);
// The status of path read by its name alone, with no handle opened: a background look that
// must not keep the file, or its folder, from being removed meanwhile (on Windows an open handle
// leaves a removed file in its folder until it closes).
Result<FileInfo> sysStatByName(const std::string& path);
// Whether path is a folder itself, not a link to one.
Result<bool> sysIsRealDir(const std::string& path);
Result<FileIdentity> sysIdentity(const std::string& path);
Result<> sysRename(const std::string& from, const std::string& to);
// The platform's replacement of target by replacement (ReplaceFileAtomic).
Result<> sysReplace(const std::string& target, const std::string& replacement);
// Opens path for reading and writing, creating it with mode when missing.
Result<FileHandle> sysOpenReadWrite(const std::string& path, uint32_t mode);
// Opens an existing file for writing, without truncating it.
Result<FileHandle> sysOpenWriteExisting(const std::string& path);
// Sets the size of an open file.
Result<> sysTruncate(FileHandle file, int64_t size);
// Locks the first byte of file exclusively, without waiting (ErrLocked when held).
Result<> sysLockFirstByte(FileHandle file);
Result<> sysRenameNoReplace(const std::string& from, const std::string& to);
Result<> sysLink(const std::string& from, const std::string& to);
Result<> sysChmod(const std::string& path, uint32_t mode);
Result<> sysMkdir(const std::string& path, uint32_t mode);
// Removes a file, a link or an empty folder.
Result<> sysRemove(const std::string& path);
// The entries of a folder without "." and "..", in no particular order.
Result<std::vector<DirEntry>> sysReadDirEntries(const std::string& path);
// Makes the entries of a folder durable (nothing where the system does that itself).
Result<> sysSyncDir(const std::string& path);
std::string sysTempDir();

bool sysIsSeparator(char c);
char sysSeparator();

}  // namespace vexo::base::detail
