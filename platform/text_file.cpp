/*
 * Reads a regular file of bounded size and turns its bytes into UTF-8 text. read_file opens the
 * path without blocking, refuses anything that is not a regular file or is over the size bound,
 * and reads to the end; the two read_regular_file overloads wrap it, one returning the stat and
 * the other the reason for a failure. decode_text refuses bytes containing a NUL, converts UTF-16
 * that carries a byte-order mark, drops a UTF-8 mark, keeps valid UTF-8 as it is, and reads
 * anything else as Windows-1252. read_text_file chains the reading and the decoding.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace plat::detail {

namespace {

// Names the kind of a non-regular file for the refusal text; any type not listed here is reported
// as "something else".
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

// On every failure `bytes` ends up empty and `why`, when given, holds the reason; `s` is filled
// only if fstat succeeds.
bool read_file(const std::string& path, std::size_t max_bytes, std::string& bytes, struct stat& s, std::string* why) {
  const auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  bytes.clear();
  // Opened without blocking: a FIFO is then refused by fstat instead of
  // waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  // An empty reason means all is well so far; the first step that sets one stops the reading, and
  // the descriptor is closed on every path after open.
  std::string reason;
  if (::fstat(fd, &s) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(s.st_mode)) {
    reason = std::string("not a regular file (") + kind_of(s.st_mode) + ")";
  } else if (static_cast<std::size_t>(s.st_size) > max_bytes) {
    reason = "larger than " + std::to_string(max_bytes) + " bytes";
  } else {
    bytes.reserve(static_cast<std::size_t>(s.st_size));
  }
  char buf[65536];
  while (reason.empty()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = std::strerror(errno);
    // A return of 0 is end of file; a read error also ends the loop, with its reason already set.
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The file may have grown since fstat.
    if (bytes.size() > max_bytes) reason = "larger than " + std::to_string(max_bytes) + " bytes";
  }
  ::close(fd);
  if (reason.empty()) return true;
  // Partial content is never handed back.
  bytes.clear();
  return fail(reason);
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Windows-1252 0x80..0x9F; the five bytes 1252 leaves undefined keep their
// C1 code points so that nothing is lost.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  // The lo and hi bounds narrow the second byte's range: after E0 it must be at least A0 (no
  // overlong forms), after ED at most 9F (no surrogates), after F0 at least 90, and after F4 at
  // most 8F (nothing above U+10FFFF). C0, C1 and F5 and above are never valid leads. For example,
  // E0 80 80 is refused because 80 is below A0.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off at the end of the input is invalid.
    if (s.size() - i < len) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

std::string from_cp1252(std::string_view bytes) {
  std::string out;
  // The reservation is only a size hint: bytes below 0x80 stay one byte, and every higher byte
  // becomes two or three.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Only 0x80..0x9F go through the table; every other byte maps to the code point with the same
    // value.
    append_utf8(out, c >= 0x80 && c <= 0x9F ? char32_t {kCp1252High[c - 0x80]} : char32_t {c});
  }
  return out;
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, struct stat* st) {
  struct stat own {};
  // `own` receives the stat when the caller does not want it.
  return read_file(path, max_bytes, bytes, st != nullptr ? *st : own, nullptr);
}

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, std::string& why) {
  struct stat own {};
  return read_file(path, max_bytes, bytes, own, &why);
}

// Picks the shortest form by range. For U+00E9 (below 0x800), the bytes are 0xC0 | 3 = 0xC3 and
// 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool utf16_to_utf8(std::string_view b, bool big_endian, std::string& out, std::size_t* bad_at) {
  out.clear();
  out.reserve(b.size() + b.size() / 2);
  const auto unit = [&b, big_endian](std::size_t i) {
    const auto first = static_cast<unsigned char>(b[i]);
    const auto second = static_cast<unsigned char>(b[i + 1]);
    return static_cast<char32_t>(big_endian ? first << 8 | second : second << 8 | first);
  };
  const auto broken = [bad_at](std::size_t at) {
    if (bad_at != nullptr) *bad_at = at;
    return false;
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    // An odd byte count leaves a half unit at the end, which is refused.
    if (i + 1 >= b.size()) return broken(i);
    char32_t cp = unit(i);
    // A low surrogate with no high surrogate before it is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return broken(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= b.size()) return broken(i);
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return broken(i);
      // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 then
      // skips the low unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(out, cp);
  }
  return true;
}

bool decode_text(std::string_view bytes, std::string& text, std::string& why) {
  text.clear();
  const auto refuse = [&why](const std::string& what, std::size_t at) {
    why = "not a text file: " + what + " at byte " + std::to_string(at);
    return false;
  };
  // A NUL is no character of any text the programs read: such a file is
  // binary, or UTF-16 without its mark.
  const bool utf16 = bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom;
  // For UTF-16, only a whole zero unit counts as a NUL, so the zero byte in a 'A' unit (41 00 or
  // 00 41) passes; other text is checked byte by byte.
  for (std::size_t i = utf16 ? 2 : 0; i < bytes.size(); i += utf16 ? 2 : 1) {
    if (bytes[i] == '\0' && (!utf16 || (i + 1 < bytes.size() && bytes[i + 1] == '\0'))) return refuse("a NUL", i);
  }
  if (utf16) {
    std::size_t bad_at = 0;
    if (!utf16_to_utf8(bytes.substr(2), bytes[0] == kUtf16BeBom[0], text, &bad_at)) {
      text.clear();
      // bad_at counts from after the mark, so 2 is added to give the position in the file.
      return refuse("UTF-16 that does not decode", 2 + bad_at);
    }
    return true;
  }
  // A byte-order mark only says "UTF-8"; it is never part of the text.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  // Invalid UTF-8 is read as Windows-1252, which accepts every byte, so text without a NUL is
  // never refused here.
  text = valid_utf8(bytes) ? std::string(bytes) : from_cp1252(bytes);
  return true;
}

bool read_text_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& why) {
  std::string bytes;
  // `why` is set by whichever step fails.
  if (!read_regular_file(path, max_bytes, bytes, why)) return false;
  return decode_text(bytes, text, why);
}

}  // namespace plat::detail
