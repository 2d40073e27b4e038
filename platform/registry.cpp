#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>


namespace plat::registry {

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

enum class Type { kString, kDword };

struct Value {
  std::string name;
  Type type = Type::kString;
  std::string text;
  std::uint32_t dword = 0;
};

struct Key {
  std::string path;  // as first written, without the root
  std::vector<Value> values;
};

struct Store {
  std::vector<Key> keys;
};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool same(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// "HKEY_LOCAL_MACHINE\\A\\\\B\\" -> "A\\B"
std::string normalise_key(std::string_view key) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : key) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (!parts.empty() && same(parts.front(), kRoot)) parts.erase(parts.begin());
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reads a quoted string starting at s[i] == '"'; i ends after the closing
// quote. Returns nothing for an unterminated string.
std::optional<std::string> unquote(const std::string& s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (c == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

Store parse(std::istream& in) {
  Store store;
  Key* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
    if (line[first] == '[') {
      const auto close = line.rfind(']');
      current = nullptr;
      if (close == std::string::npos || close < first) continue;
      const std::string path = normalise_key(line.substr(first + 1, close - first - 1));
      if (path.empty()) continue;
      auto it = std::find_if(store.keys.begin(), store.keys.end(), [&](const Key& k) { return same(k.path, path); });
      if (it == store.keys.end()) {
        store.keys.push_back(Key{path, {}});
        current = &store.keys.back();
      } else {
        current = &*it;
      }
      continue;
    }
    if (current == nullptr) continue;
    // "name"=... or @=...
    std::size_t i = first;
    std::string name;
    if (line[i] == '@') {
      ++i;
    } else if (line[i] == '"') {
      auto n = unquote(line, i);
      if (!n) continue;
      name = *n;
    } else {
      continue;
    }
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    Value v;
    v.name = name;
    if (i < line.size() && line[i] == '"') {
      auto t = unquote(line, i);
      if (!t) continue;
      v.type = Type::kString;
      v.text = *t;
    } else if (line.compare(i, 6, "dword:") == 0) {
      const std::string hex = line.substr(i + 6);
      if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
      v.type = Type::kDword;
      v.dword = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    } else {
      continue;
    }
    auto it = std::find_if(current->values.begin(), current->values.end(),
                           [&](const Value& x) { return same(x.name, v.name); });
    if (it == current->values.end()) {
      current->values.push_back(std::move(v));
    } else {
      *it = std::move(v);
    }
  }
  return store;
}

std::string serialise(const Store& store) {
  std::ostringstream out;
  out << "; Settings of the ORB41 suite, in the Windows registry export form.\n";
  for (const auto& k : store.keys) {
    out << "\n[" << kRoot << '\\' << k.path << "]\n";
    for (const auto& v : k.values) {
      if (v.name.empty()) {
        out << '@';
      } else {
        out << '"' << escape(v.name) << '"';
      }
      if (v.type == Type::kString) {
        out << "=\"" << escape(v.text) << "\"\n";
      } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", v.dword);
        out << "=dword:" << hex << '\n';
      }
    }
  }
  return out.str();
}

std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.config";
}

// The parsed store, kept while the file stays unchanged.
struct Cache {
  std::string path;
  bool exists = false;
  timespec mtime {};
  off_t size = -1;
  ino_t inode = 0;
  Store store;
};

Cache& cache() {
  static Cache c;
  return c;
}

// Loads the store; false when the file exists and cannot be read.
bool load(Store& out) {
  const std::string path = store_path();
  struct stat st {};
  auto& c = cache();
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    c = Cache{path, false, {}, -1, 0, {}};
    out = Store{};
    return true;
  }
  if (c.path == path && c.exists && c.size == st.st_size && c.inode == st.st_ino &&
      c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    out = c.store;
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Store s = parse(in);
  c = Cache{path, true, st.st_mtim, st.st_size, st.st_ino, s};
  out = std::move(s);
  return true;
}

bool make_parents(const std::string& path) {
  for (std::size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
    const std::string dir = path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Serialises writers of this and other programs on a lock file next to the
// store; gives up after a few seconds instead of waiting for ever.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    for (int i = 0; i < 500; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      ::usleep(10000);
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

template <typename Change>
int modify(Change change) {
  const std::string path = store_path();
  if (!make_parents(path)) return kStoreError;
  FileLock lock(path + ".lock");
  if (!lock.locked()) return kStoreError;
  Store store;
  if (!load(store)) return kStoreError;
  const int rc = change(store);
  if (rc != kOk) return rc;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << serialise(store);
    out.flush();
    if (!out) {
      ::unlink(tmp.c_str());
      return kStoreError;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return kStoreError;
  }
  return kOk;
}

int read_value(std::string_view key, std::string_view name, Type type, Value& out) {
  const std::string path = normalise_key(key);
  if (path.empty()) return kInvalidKey;
  Store store;
  if (!load(store)) return kStoreError;
  const auto k = std::find_if(store.keys.begin(), store.keys.end(), [&](const Key& x) { return same(x.path, path); });
  if (k == store.keys.end()) return kMissing;
  const auto v = std::find_if(k->values.begin(), k->values.end(), [&](const Value& x) { return same(x.name, name); });
  if (v == k->values.end()) return kMissing;
  if (v->type != type) return kWrongType;
  out = *v;
  return kOk;
}

int write_value(std::string_view key, Value value) {
  const std::string path = normalise_key(key);
  if (path.empty()) return kInvalidKey;
  return modify([&](Store& store) {
    auto k = std::find_if(store.keys.begin(), store.keys.end(), [&](const Key& x) { return same(x.path, path); });
    if (k == store.keys.end()) {
      store.keys.push_back(Key{path, {}});
      k = std::prev(store.keys.end());
    }
    auto v = std::find_if(k->values.begin(), k->values.end(), [&](const Value& x) { return same(x.name, value.name); });
    if (v == k->values.end()) {
      k->values.push_back(std::move(value));
    } else {
      value.name = v->name;
      *v = std::move(value);
    }
    return static_cast<int>(kOk);
  });
}

}  // namespace

std::string store_path() { return config_home() + "/orb41-suite/registry.reg"; }

int read_string(std::string_view key, std::string_view name, std::string& value) {
  Value v;
  const int rc = read_value(key, name, Type::kString, v);
  if (rc == kOk) value = v.text;
  return rc;
}

int read_dword(std::string_view key, std::string_view name, std::uint32_t& value) {
  Value v;
  const int rc = read_value(key, name, Type::kDword, v);
  if (rc == kOk) value = v.dword;
  return rc;
}

int write_string(std::string_view key, std::string_view name, std::string_view value) {
  return write_value(key, Value{std::string(name), Type::kString, std::string(value), 0});
}

int write_dword(std::string_view key, std::string_view name, std::uint32_t value) {
  return write_value(key, Value{std::string(name), Type::kDword, {}, value});
}

int delete_value(std::string_view key, std::string_view name) {
  const std::string path = normalise_key(key);
  if (path.empty()) return kInvalidKey;
  return modify([&](Store& store) {
    auto k = std::find_if(store.keys.begin(), store.keys.end(), [&](const Key& x) { return same(x.path, path); });
    if (k == store.keys.end()) return static_cast<int>(kMissing);
    const auto before = k->values.size();
    std::erase_if(k->values, [&](const Value& x) { return same(x.name, name); });
    return static_cast<int>(k->values.size() == before ? kMissing : kOk);
  });
}

bool key_exists(std::string_view key) {
  const std::string path = normalise_key(key);
  if (path.empty()) return false;
  Store store;
  if (!load(store)) return false;
  const std::string prefix = lower(path) + "\\";
  return std::any_of(store.keys.begin(), store.keys.end(), [&](const Key& k) {
    const std::string l = lower(k.path);
    return l == lower(path) || l.rfind(prefix, 0) == 0;
  });
}

}  // namespace plat::registry
