// Reading the files the programs are given (settings, languages, panel files
// and pictures):
// regular files only and within a size, so that a FIFO or a device put in
// their place is refused at once instead of blocking or filling memory.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace plat::detail {

// Reads the whole regular file at `path` into `bytes` (and its status into
// `st` when given). False when it cannot be opened or read, is no regular
// file, or holds more than `max_bytes`.
bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, struct stat* st = nullptr);
// As above, and `why` says what failed: the system's reason, "not a regular
// file (a FIFO)" and the like, or "larger than N bytes".
bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, std::string& why);

// Appends the UTF-8 form of the code point `cp`.
void append_utf8(std::string& out, char32_t cp);

}  // namespace plat::detail
