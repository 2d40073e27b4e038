#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text_file.h"

namespace plat::registry {

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kNewStoreComment = "; Settings of the ORB41 suite, in the Windows registry export form.";

enum class Type { kString, kDword };

struct Value {
  std::string name;
  Type type = Type::kString;
  std::string text;
  std::uint32_t dword = 0;
};

// One line of the text: [begin, end) without its line end; the next line
// starts at `next`.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

struct StoredValue {
  Value value;                // as the last line that sets it says
  Span line;                  // that line
  std::vector<Span> earlier;  // lines before it that set it too
};

struct Key {
  std::string path;                                     // as first written, without the root
  std::unordered_map<std::string, StoredValue> values;  // by lower-case name
  std::size_t insert_at = 0;                            // after the last line of the key's last section
};

// The store file as read, with an index built once per parse. Writes edit
// the text at the lines they touch, so everything else stays as it was.
struct Doc {
  bool exists = false;
  std::string text;  // UTF-8; a UTF-8 byte-order mark is kept
  std::string eol = "\n";
  std::vector<Key> keys;
  std::unordered_map<std::string, std::size_t> by_path;  // lower-case path -> keys
  std::size_t bad_lines = 0;                             // lines not understood
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// "HKEY_LOCAL_MACHINE\\A\\\\B\\" -> "A\\B"
std::string normalise_key(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\\' || key[i] == '/') {
      if (i > start) parts.push_back(key.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!parts.empty() && same(parts.front(), kRoot)) parts.erase(parts.begin());
  std::string out;
  for (const auto p : parts) {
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
// quote. Nothing for an unterminated string.
std::optional<std::string> unquote(std::string_view s, std::size_t& i) {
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

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A trimmed value line: "name"="text", @="text", "name"=dword:xxxxxxxx. False
// for anything else; `name` is set once the line's name could be read.
bool parse_value_line(std::string_view line, Value& v, std::optional<std::string>& name) {
  std::size_t i = 0;
  if (line.front() == '@') {
    i = 1;
    name = std::string();
  } else if (line.front() == '"') {
    name = unquote(line, i);
    if (!name) return false;
  } else {
    return false;
  }
  while (i < line.size() && kBlanks.find(line[i]) != std::string_view::npos) ++i;
  if (i >= line.size() || line[i] != '=') return false;
  const std::string_view data = trim(line.substr(i + 1));
  v.name = *name;
  if (!data.empty() && data.front() == '"') {
    std::size_t j = 0;
    auto text = unquote(data, j);
    if (!text || j != data.size()) return false;
    v.type = Type::kString;
    v.text = std::move(*text);
    return true;
  }
  constexpr std::string_view kDword = "dword:";
  // Exactly eight digits: a cut-short number is not read as another one.
  if (data.size() != kDword.size() + 8 || data.substr(0, kDword.size()) != kDword) return false;
  std::uint32_t n = 0;
  for (char c : data.substr(kDword.size())) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    n = n << 4 | static_cast<std::uint32_t>(d);
  }
  v.type = Type::kDword;
  v.dword = n;
  return true;
}

// UTF-16 LE after its mark, as regedit exports; false for a broken one.
bool utf16le_to_utf8(std::string_view b, std::string& out) {
  if (b.size() % 2 != 0) return false;
  out.clear();
  out.reserve(b.size() + b.size() / 2);
  const auto unit = [&b](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= b.size()) return false;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    detail::append_utf8(out, cp);
  }
  return true;
}

std::size_t add_key(Doc& d, const std::string& path) {
  const auto [it, added] = d.by_path.try_emplace(lower(path), d.keys.size());
  if (!added) return it->second;
  d.keys.push_back(Key {path, {}, 0});
  return it->second;
}

void parse(Doc& d) {
  const std::string_view t = d.text;
  std::size_t pos = t.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  const auto first_nl = t.find('\n');
  if (first_nl != std::string_view::npos && first_nl > 0 && t[first_nl - 1] == '\r') d.eol = "\r\n";
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;
  while (pos < t.size()) {
    const auto nl = t.find('\n', pos);
    Span s {pos, nl == std::string_view::npos ? t.size() : nl, nl == std::string_view::npos ? t.size() : nl + 1};
    if (s.end > s.begin && t[s.end - 1] == '\r') --s.end;
    pos = s.next;
    const std::string_view line = trim(t.substr(s.begin, s.end - s.begin));
    if (line.empty() || line.front() == ';' || line.front() == '#' || line == "Windows Registry Editor Version 5.00" ||
        line == "REGEDIT4") {
      continue;
    }
    if (line.front() == '[') {
      current = kNone;
      // "[-key]" deletes a key on import: not ours to apply.
      if (line.size() < 2 || line.back() != ']' || line[1] == '-') {
        ++d.bad_lines;
        continue;
      }
      const std::string path = normalise_key(line.substr(1, line.size() - 2));
      if (path.empty() || has_control(path)) {
        ++d.bad_lines;
        continue;
      }
      current = add_key(d, path);
      d.keys[current].insert_at = s.next;
      continue;
    }
    Value v;
    std::optional<std::string> name;
    const bool understood = parse_value_line(line, v, name);
    if (current == kNone) {
      ++d.bad_lines;
      continue;
    }
    Key& k = d.keys[current];
    if (!understood) {
      ++d.bad_lines;
      // The last line naming a value is the one in force; this one cannot
      // be read, so neither can the value.
      if (name) k.values.erase(lower(*name));
      continue;
    }
    const auto [it, added] = k.values.try_emplace(lower(v.name));
    StoredValue& sv = it->second;
    if (!added) sv.earlier.push_back(sv.line);
    sv.value = std::move(v);
    sv.line = s;
    k.insert_at = s.next;
  }
}

std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.config";
}

bool acceptable(const struct stat& st) {
  return S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxStoreBytes;
}

// The parsed store, kept while the file stays unchanged.
struct Cache {
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec mtime {};
  std::shared_ptr<const Doc> doc;
};

Cache& cache() {
  static Cache c;
  return c;
}

bool unchanged(const Cache& c, const std::string& path, const struct stat& st) {
  return c.doc && c.path == path && c.exists && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
         c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Reads the whole file, which must be a regular one within the limit.
int read_file(const std::string& path, std::string& bytes, struct stat& st) {
  return detail::read_regular_file(path, kMaxStoreBytes, bytes, &st) ? kOk : kStoreError;
}

// The store as the file now holds it; kStoreError when it cannot be read.
int load(const std::string& path, std::shared_ptr<const Doc>& out) {
  struct stat st {};
  auto& c = cache();
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return kStoreError;
    if (!(c.path == path && !c.exists && c.doc)) c = Cache {path, false, 0, 0, -1, {}, std::make_shared<Doc>()};
    out = c.doc;
    return kOk;
  }
  // Checked before opening: opening some devices has effects of its own.
  if (!acceptable(st)) return kStoreError;
  if (unchanged(c, path, st)) {
    out = c.doc;
    return kOk;
  }
  auto doc = std::make_shared<Doc>();
  doc->exists = true;
  std::string bytes;
  if (read_file(path, bytes, st) != kOk) return kStoreError;
  if (std::string_view(bytes).substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
    if (!utf16le_to_utf8(std::string_view(bytes).substr(kUtf16LeBom.size()), doc->text)) return kStoreError;
  } else {
    doc->text = std::move(bytes);
  }
  parse(*doc);
  c = Cache {path, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, doc};
  out = std::move(doc);
  return kOk;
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
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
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

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Puts `content` in place of the file at once (a temporary file renamed
// over it), with the given mode.
bool replace_file(const std::string& path, std::string_view content, mode_t mode) {
  const std::string tmp = path + ".tmp";
  const int fd =
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);  // not a file of ours to remove
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

// Bytes [begin, end) of the text replaced by `text`.
struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

std::string apply(const std::string& text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t at = 0;
  for (const auto& e : edits) {
    out.append(text, at, e.begin - at);
    out += e.text;
    at = e.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Runs `change` (const Doc&, std::vector<Edit>&) -> int on the store under
// the lock and puts the result in place.
template <typename Change>
int modify(Change change) {
  const std::string path = store_path();
  // What cannot be a store is refused before waiting for the lock.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !acceptable(st)) return kStoreError;
  if (!make_parents(path)) return kStoreError;
  FileLock lock(path + ".lock");
  if (!lock.locked()) return kStoreError;
  std::shared_ptr<const Doc> doc;
  if (load(path, doc) != kOk) return kStoreError;
  // A rewrite could lose a line not understood, or be overridden by it.
  if (doc->bad_lines > 0) return kStoreError;
  std::vector<Edit> edits;
  const int rc = change(*doc, edits);
  if (rc != kOk) return rc;
  std::string text = doc->exists ? std::string() : std::string(kNewStoreComment) + doc->eol;
  text += apply(doc->text, std::move(edits));
  if (text.size() > kMaxStoreBytes) return kStoreError;
  // The file keeps its mode; a new one holds the password hash, so 0600.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  if (!replace_file(path, text, mode)) return kStoreError;
  // The copy kept is what was just written, so the next read need not
  // read the file again.
  auto fresh = std::make_shared<Doc>();
  fresh->exists = true;
  fresh->text = std::move(text);
  parse(*fresh);
  if (::stat(path.c_str(), &st) == 0) cache() = Cache {path, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, fresh};
  return kOk;
}

std::string value_line(const Value& v) {
  std::string out = v.name.empty() ? "@" : "\"" + escape(v.name) + "\"";
  if (v.type == Type::kString) return out + "=\"" + escape(v.text) + "\"";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", v.dword);
  return out + "=dword:" + hex;
}

// What ends the line before `at` when the file's last line has no end of
// its own (a lone CR there gets its LF).
std::string line_end_after(std::string_view t, std::size_t at, const std::string& eol) {
  if (at == 0 || t[at - 1] == '\n') return {};
  return t[at - 1] == '\r' ? "\n" : eol;
}

// Whether the last line of `t` is blank; an empty text counts as one.
bool ends_in_blank_line(std::string_view t) {
  if (t.empty()) return true;
  if (t.back() == '\n') t.remove_suffix(1);
  const auto nl = t.rfind('\n');
  return t.substr(nl == std::string_view::npos ? 0 : nl + 1).find_first_not_of(" \t\r") == std::string_view::npos;
}

bool valid(const std::string& path, std::string_view name) {
  return !path.empty() && !has_control(path) && !has_control(name);
}

// The key at `path` and its value in force named `name`, found through the
// index whatever their case; null where there is none.
const Key* find_key(const Doc& doc, const std::string& path) {
  const auto k = doc.by_path.find(lower(path));
  return k == doc.by_path.end() ? nullptr : &doc.keys[k->second];
}

const StoredValue* find_value(const Key& key, std::string_view name) {
  const auto v = key.values.find(lower(name));
  return v == key.values.end() ? nullptr : &v->second;
}

int read_value(std::string_view key, std::string_view name, Type type, Value& out) {
  const std::string path = normalise_key(key);
  if (!valid(path, name)) return kInvalidKey;
  std::shared_ptr<const Doc> doc;
  if (load(store_path(), doc) != kOk) return kStoreError;
  // In a store with lines not understood, what is not found may be there.
  const int not_found = doc->bad_lines > 0 ? kStoreError : kMissing;
  const Key* k = find_key(*doc, path);
  const StoredValue* v = k != nullptr ? find_value(*k, name) : nullptr;
  if (v == nullptr) return not_found;
  if (v->value.type != type) return kWrongType;
  out = v->value;
  return kOk;
}

int write_value(std::string_view key, Value value) {
  const std::string path = normalise_key(key);
  if (!valid(path, value.name)) return kInvalidKey;
  return modify([&](const Doc& doc, std::vector<Edit>& edits) {
    const Key* k = find_key(doc, path);
    if (k == nullptr) {
      // A new key goes at the end, after a blank line.
      const std::string& t = doc.text;
      std::string add = line_end_after(t, t.size(), doc.eol);
      if (!doc.exists || !ends_in_blank_line(t)) add += doc.eol;
      add += "[" + std::string(kRoot) + "\\" + path + "]" + doc.eol + value_line(value) + doc.eol;
      edits.push_back(Edit {t.size(), t.size(), std::move(add)});
      return static_cast<int>(kOk);
    }
    const StoredValue* v = find_value(*k, value.name);
    if (v == nullptr) {
      const std::size_t at = k->insert_at;
      edits.push_back(Edit {at, at, line_end_after(doc.text, at, doc.eol) + value_line(value) + doc.eol});
    } else {
      // The line in force is rewritten in its place, its name spelt as before.
      value.name = v->value.name;
      const Span& s = v->line;
      edits.push_back(Edit {s.begin, s.end, value_line(value)});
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
  return write_value(key, Value {std::string(name), Type::kString, std::string(value), 0});
}

int write_dword(std::string_view key, std::string_view name, std::uint32_t value) {
  return write_value(key, Value {std::string(name), Type::kDword, {}, value});
}

int delete_value(std::string_view key, std::string_view name) {
  const std::string path = normalise_key(key);
  if (!valid(path, name)) return kInvalidKey;
  return modify([&](const Doc& doc, std::vector<Edit>& edits) {
    const Key* k = find_key(doc, path);
    const StoredValue* v = k != nullptr ? find_value(*k, name) : nullptr;
    if (v == nullptr) return static_cast<int>(kMissing);
    for (const Span& s : v->earlier) edits.push_back(Edit {s.begin, s.next, {}});
    edits.push_back(Edit {v->line.begin, v->line.next, {}});
    return static_cast<int>(kOk);
  });
}

bool key_exists(std::string_view key) {
  const std::string path = normalise_key(key);
  if (!valid(path, {})) return false;
  std::shared_ptr<const Doc> doc;
  if (load(store_path(), doc) != kOk) return false;
  // Rarely asked: a pass over the keys beats indexing every parent.
  const std::string wanted = lower(path);
  return std::any_of(doc->by_path.begin(), doc->by_path.end(), [&](const auto& k) {
    return k.first.size() >= wanted.size() && k.first.compare(0, wanted.size(), wanted) == 0 &&
           (k.first.size() == wanted.size() || k.first[wanted.size()] == '\\');
  });
}

}  // namespace plat::registry
