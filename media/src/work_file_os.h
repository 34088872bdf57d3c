// The platform's file calls behind WorkFile and the debris clean-up (posix/, win32/). Every
// call answers 0 on success or an error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/work_file.h"

namespace ostrel::workfileos {

std::uint64_t processNumber();

// Creates the new file `path` for reading and writing; fails when any file (or link) is
// there. The handle holds the lock that marks the file as a live run's.
int createExclusive(const std::string& path, std::intptr_t& handle);
// Opens the existing regular file `path` (never through a link) again, as createExclusive
// left it.
int reopen(const std::string& path, std::intptr_t& handle);
int writeAt(std::intptr_t handle, std::int64_t position, const void* data, std::size_t size);
int readAt(std::intptr_t handle, std::int64_t position, void* out, std::size_t size,
           std::size_t& got);
int sync(std::intptr_t handle);
int size(std::intptr_t handle, std::int64_t& length);
int truncate(std::intptr_t handle, std::int64_t length);
int close(std::intptr_t handle);
// Gives the open file `handle` at `from` the name `to` (replacing a file, never following a
// link there); on success `handle` may have been closed (the caller must not close it
// again when `closed` is set).
int rename(std::intptr_t handle, const std::string& from, const std::string& to, bool& closed);
void remove(const std::string& path);

// Names of the entries of `folder` (ending in the separator).
std::vector<std::string> listFolder(const std::string& folder);
// Whether a live run holds the regular file `path`; false for anything else.
bool heldByLiveRun(const std::string& path);
// Removes `path`, a temporary file of `process`, when it is a regular file (not a link), no
// live run holds it and it is not `keep`. True when it was removed.
bool removeAbandoned(const std::string& path, std::uint64_t process,
                     const std::optional<FileIdentity>& keep);
std::optional<FileIdentity> identityOf(const std::string& path, bool followLink = false);
std::string errorText(int error);

}  // namespace ostrel::workfileos
