#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat::detail {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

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
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The file may have grown since fstat.
    if (bytes.size() > max_bytes) reason = "larger than " + std::to_string(max_bytes) + " bytes";
  }
  ::close(fd);
  if (reason.empty()) return true;
  bytes.clear();
  return fail(reason);
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, struct stat* st) {
  struct stat own {};
  return read_file(path, max_bytes, bytes, st != nullptr ? *st : own, nullptr);
}

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes, std::string& why) {
  struct stat own {};
  return read_file(path, max_bytes, bytes, own, &why);
}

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

}  // namespace plat::detail
