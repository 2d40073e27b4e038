// Reading the files the programs are given (settings, languages, panel files
// and pictures):
// regular files only and within a size, so that a FIFO or a device put in
// their place is refused at once instead of blocking or filling memory; and
// text files decoded one way.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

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

// UTF-16 (little-endian unless `big_endian`) as UTF-8; false for one that
// does not decode (an odd length, a lone surrogate), with the offset of the
// fault in `bad_at` when given.
bool utf16_to_utf8(std::string_view bytes, bool big_endian, std::string& out, std::size_t* bad_at = nullptr);

// The one reading of text files (INI files, the language file): the bytes
// decoded to UTF-8 as UTF-16 after its byte-order mark (either order), as
// UTF-8 (a byte-order mark dropped) when valid, else as Windows-1252. False,
// with `why`, for bytes that are no text: a NUL, or UTF-16 that does not
// decode.
bool decode_text(std::string_view bytes, std::string& text, std::string& why);
// A regular file of at most `max_bytes`, read and decoded as above; `why`
// says what failed ("not a regular file (a FIFO)", "larger than N bytes",
// "not a text file: a NUL byte at byte 3", the system's reason).
bool read_text_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& why);

}  // namespace plat::detail
