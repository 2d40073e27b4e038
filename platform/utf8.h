// UTF-8 text cut to a size in bytes.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// At most `max_bytes` of `text`, cut before a character that would not fit
// whole.
inline std::string cut_utf8(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

}  // namespace plat
