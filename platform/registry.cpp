#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/folded_index.h"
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
// starts at `next`. A store is far below 4 GiB.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t next = 0;
};

// A value as the text holds it: the line in force, decoded only when read.
// Compact, since a parse makes one for every value of the store.
struct StoredValue {
  Span line;                  // the last line that sets it
  std::uint32_t key = 0;      // the key it belongs to
  std::uint32_t name_at = 0;  // its name in the text, between the quotes
  std::uint32_t name_size = 0;
  bool name_escaped = false;  // the name holds escapes: decoded to compare
  bool readable = true;       // false while a later line naming it is not understood
};

struct Key {
  std::uint32_t path_at = 0;  // the path in the text, when written there as it is
  std::uint32_t path_size = 0;
  std::int32_t own_path = -1;   // else its place in Doc::own_paths
  std::uint32_t insert_at = 0;  // after the last line of the key's last section
};

// The store file as read, with an index built once per parse. Writes edit
// the text at the lines they touch, so everything else stays as it was.
struct Doc {
  bool exists = false;
  std::string text;  // UTF-8; a UTF-8 byte-order mark is kept; unchanged once parsed
  std::string eol = "\n";
  std::vector<Key> keys;
  std::vector<std::string> own_paths;  // paths written otherwise ("A\\\\B", "HKLM/A")
  std::vector<StoredValue> values;
  std::vector<std::pair<std::uint32_t, Span>> earlier;  // lines that set a value before its line in force
  detail::FoldedIndex key_index;                        // path, case aside -> keys
  detail::FoldedIndex value_index;                      // key and name, case aside -> values
  std::size_t bad_lines = 0;                            // lines not understood
  std::size_t first_bad_line = 0;                       // the first of them, counted from 1
  const char* first_bad_reason = nullptr;               // and what is wrong with it
};

std::string g_last_error;

int failed(int code, std::string text) {
  g_last_error = std::move(text);
  return code;
}

// A line not understood; the first one is remembered with its reason.
void bad_line(Doc& d, std::size_t number, const char* reason) {
  if (d.bad_lines++ == 0) {
    d.first_bad_line = number;
    d.first_bad_reason = reason;
  }
}

// "<path>: line N: what is wrong with it", for a store with such lines.
std::string bad_lines_text(const std::string& path, const Doc& d) {
  std::string text = path + ": line " + std::to_string(d.first_bad_line) + ": " + d.first_bad_reason;
  if (d.bad_lines > 1) text += " (and " + std::to_string(d.bad_lines - 1) + " more lines that cannot be read)";
  return text;
}

constexpr std::size_t kNone = detail::FoldedIndex::kNone;

using detail::same_folded;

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
  std::string out;
  out.reserve(key.size());
  bool first = true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\' && key[i] != '/') continue;
    if (i > start) {
      const std::string_view part = key.substr(start, i - start);
      if (!(first && same_folded(part, kRoot))) {
        if (!out.empty()) out += '\\';
        out += part;
      }
      first = false;
    }
    start = i + 1;
  }
  return out;
}

// The part of a key line's path that is already normal ("HKEY_LOCAL_MACHINE\"
// left out), or nothing when the path must be normalised.
std::optional<std::string_view> normal_part(std::string_view key) {
  if (key.size() > kRoot.size() && key[kRoot.size()] == '\\' && same_folded(key.substr(0, kRoot.size()), kRoot)) {
    key.remove_prefix(kRoot.size() + 1);
  }
  if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find('/') != std::string_view::npos ||
      key.find("\\\\") != std::string_view::npos) {
    return std::nullopt;
  }
  // A first part that is the root itself is left out by normalising.
  const std::string_view first = key.substr(0, key.find('\\'));
  if (same_folded(first, kRoot)) return std::nullopt;
  return key;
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

// A quoted string starting at s[i] == '"': `inner` gets what lies between
// the quotes as written and `escaped` whether it holds an escape; i ends
// after the closing quote. False for an unterminated string.
bool quoted(std::string_view s, std::size_t& i, std::string_view& inner, bool& escaped) {
  const std::size_t start = i + 1;
  escaped = false;
  std::size_t j = start;
  while ((j = s.find_first_of("\"\\", j)) != std::string_view::npos) {
    if (s[j] == '"') {
      inner = s.substr(start, j - start);
      i = j + 1;
      return true;
    }
    if (j + 1 >= s.size()) break;
    escaped = true;
    j += 2;  // the backslash and the character it stands for
  }
  return false;
}

// The text of a quoted string's inside: \n and \r are line breaks, a
// backslash before anything else stands for that character.
std::string unescape(std::string_view inner, bool escaped) {
  if (!escaped) return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\\' && i + 1 < inner.size()) {
      c = inner[++i];
      if (c == 'n') c = '\n';
      if (c == 'r') c = '\r';
    }
    out += c;
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value line as written, before decoding.
struct ValueLine {
  std::string_view name;  // between its quotes; empty for @
  bool name_escaped = false;
  Type type = Type::kString;
  std::string_view text;  // between its quotes
  bool text_escaped = false;
  std::uint32_t dword = 0;
};

// A trimmed value line: "name"="text", @="text", "name"=dword:xxxxxxxx.
// Null when it is one, else what is wrong with it; `named` tells whether the
// line's name could be read.
const char* read_value_line(std::string_view line, ValueLine& v, bool& named) {
  named = false;
  std::size_t i = 0;
  if (line.front() == '@') {
    i = 1;
    v.name = line.substr(1, 0);  // empty, and where the name would stand
  } else if (line.front() != '"') {
    return "neither a [key], a \"name\"=value line nor a comment";
  } else if (!quoted(line, i, v.name, v.name_escaped)) {
    return "the value's name has no closing quote";
  }
  named = true;
  while (i < line.size() && kBlanks.find(line[i]) != std::string_view::npos) ++i;
  if (i >= line.size() || line[i] != '=') return "no '=' after the value's name";
  const std::string_view data = trim(line.substr(i + 1));
  if (!data.empty() && data.front() == '"') {
    std::size_t j = 0;
    v.type = Type::kString;
    if (!quoted(data, j, v.text, v.text_escaped)) return "the text has no closing quote";
    return j == data.size() ? nullptr : "something follows the text's closing quote";
  }
  constexpr std::string_view kDword = "dword:";
  if (data.substr(0, kDword.size()) != kDword) return "a value that is neither \"text\" nor dword:<8 hex digits>";
  // Exactly eight digits: a cut-short number is not read as another one.
  constexpr const char* kNotEight = "a dword needs exactly 8 hexadecimal digits";
  if (data.size() != kDword.size() + 8) return kNotEight;
  std::uint32_t n = 0;
  for (char c : data.substr(kDword.size())) {
    const int d = hex_digit(c);
    if (d < 0) return kNotEight;
    n = n << 4 | static_cast<std::uint32_t>(d);
  }
  v.type = Type::kDword;
  v.dword = n;
  return nullptr;
}

std::string_view path_of(const Doc& d, const Key& k) {
  if (k.own_path >= 0) return d.own_paths[static_cast<std::size_t>(k.own_path)];
  return std::string_view(d.text).substr(k.path_at, k.path_size);
}

std::string_view name_as_written(const Doc& d, const StoredValue& v) {
  return std::string_view(d.text).substr(v.name_at, v.name_size);
}

std::string name_of(const Doc& d, const StoredValue& v) { return unescape(name_as_written(d, v), v.name_escaped); }

std::size_t find_key(const Doc& d, std::string_view path, std::uint64_t hash) {
  return d.key_index.find(hash, [&](std::size_t k) { return same_folded(path_of(d, d.keys[k]), path); });
}

// The key of the line's path (`written` when it stands there as it is);
// kNone for a path that is empty or holds a control character.
std::size_t add_key(Doc& d, std::string_view inside, std::size_t inside_at) {
  const std::optional<std::string_view> written = normal_part(inside);
  std::string own;
  if (!written) own = normalise_key(inside);
  const std::string_view path = written ? *written : std::string_view(own);
  if (path.empty() || has_control(path)) return kNone;
  const std::uint64_t hash = detail::folded_hash(path);
  if (const std::size_t k = find_key(d, path, hash); k != kNone) return k;
  Key key;
  if (written) {
    key.path_at = static_cast<std::uint32_t>(inside_at + static_cast<std::size_t>(written->data() - inside.data()));
    key.path_size = static_cast<std::uint32_t>(written->size());
  } else {
    key.own_path = static_cast<std::int32_t>(d.own_paths.size());
    d.own_paths.push_back(std::move(own));
  }
  d.key_index.insert(hash, d.keys.size());
  d.keys.push_back(key);
  return d.keys.size() - 1;
}

// A value's name is hashed together with its key.
std::uint64_t value_hash(std::size_t key, std::string_view name) {
  return detail::folded_hash(name, (key + 1) * 0x9E3779B97F4A7C15ULL);
}

std::size_t find_value(const Doc& d, std::size_t key, std::string_view name, std::uint64_t hash) {
  return d.value_index.find(hash, [&](std::size_t v) {
    const StoredValue& sv = d.values[v];
    if (sv.key != key) return false;
    return sv.name_escaped ? same_folded(name_of(d, sv), name) : same_folded(name_as_written(d, sv), name);
  });
}

// Room made once for the keys and values the text may hold.
void reserve(Doc& d, std::string_view t) {
  const std::size_t keys = detail::count_lines_starting(t, "[");
  const std::size_t values = detail::count_lines_starting(t, "\"@");
  d.keys.reserve(keys);
  d.key_index.reserve(keys);
  d.values.reserve(values);
  d.value_index.reserve(values);
}

// A "[key]" line (line `number` of the file): the key it opens, or kNone
// (counted as a line not understood) for one that is not ours to read.
std::size_t parse_key_line(Doc& d, std::string_view line, std::size_t line_at, const Span& s, std::size_t number) {
  if (line.size() < 2 || line.back() != ']') {
    bad_line(d, number, "a [key] line without its closing ']'");
    return kNone;
  }
  // "[-key]" deletes a key on import: not ours to apply.
  if (line[1] == '-') {
    bad_line(d, number, "a key deletion ([-key]), which this store does not carry out");
    return kNone;
  }
  const std::size_t key = add_key(d, line.substr(1, line.size() - 2), line_at + 1);
  if (key == kNone) {
    bad_line(d, number, "an empty key path, or one holding a control character");
    return kNone;
  }
  d.keys[key].insert_at = s.next;
  return key;
}

// A value line under `key` (kNone: outside any key), line `number` of the
// file. `name_at` gives the place of a part of the line in the text.
template <typename At>
void parse_value_line(Doc& d, std::size_t key, std::string_view line, const Span& s, std::size_t number,
                      const At& name_at) {
  ValueLine v;
  bool named = false;
  const char* fault = read_value_line(line, v, named);
  if (key == kNone) {
    bad_line(d, number, fault != nullptr ? fault : "a value outside any [key] that can be read");
    return;
  }
  if (fault != nullptr) {
    bad_line(d, number, fault);
    // The last line naming a value is the one in force; this one cannot
    // be read, so neither can the value.
    if (named) {
      const std::string name = unescape(v.name, v.name_escaped);
      const std::size_t known = find_value(d, key, name, value_hash(key, name));
      if (known != kNone) d.values[known].readable = false;
    }
    return;
  }
  std::string decoded;
  if (v.name_escaped) decoded = unescape(v.name, true);
  const std::string_view name = v.name_escaped ? std::string_view(decoded) : v.name;
  const std::uint64_t hash = value_hash(key, name);
  if (const std::size_t known = find_value(d, key, name, hash); known != kNone) {
    StoredValue& sv = d.values[known];
    d.earlier.emplace_back(static_cast<std::uint32_t>(known), sv.line);
    sv.line = s;
    sv.name_at = static_cast<std::uint32_t>(name_at(v.name));
    sv.name_size = static_cast<std::uint32_t>(v.name.size());
    sv.name_escaped = v.name_escaped;
    sv.readable = true;
  } else {
    d.value_index.insert(hash, d.values.size());
    d.values.push_back(StoredValue {s, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(name_at(v.name)),
                                    static_cast<std::uint32_t>(v.name.size()), v.name_escaped, true});
  }
  d.keys[key].insert_at = s.next;
}

void parse(Doc& d) {
  const std::string_view t = d.text;
  reserve(d, t);
  const auto at = [&t](std::string_view part) { return static_cast<std::size_t>(part.data() - t.data()); };
  std::size_t pos = t.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  const auto first_nl = t.find('\n');
  if (first_nl != std::string_view::npos && first_nl > 0 && t[first_nl - 1] == '\r') d.eol = "\r\n";
  std::size_t current = kNone;
  std::size_t number = 0;
  while (pos < t.size()) {
    ++number;
    const auto nl = t.find('\n', pos);
    const std::size_t next = nl == std::string_view::npos ? t.size() : nl + 1;
    std::size_t end = nl == std::string_view::npos ? t.size() : nl;
    if (end > pos && t[end - 1] == '\r') --end;
    const Span s {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(next)};
    const std::string_view line = trim(t.substr(pos, end - pos));
    pos = next;
    if (line.empty() || line.front() == ';' || line.front() == '#' || line == "Windows Registry Editor Version 5.00" ||
        line == "REGEDIT4") {
      continue;
    }
    if (line.front() == '[') {
      current = parse_key_line(d, line, at(line), s, number);
    } else {
      parse_value_line(d, current, line, s, number, at);
    }
  }
}

// The value as its line in force says.
Value value_of(const Doc& d, const StoredValue& sv) {
  const std::string_view line = trim(std::string_view(d.text).substr(sv.line.begin, sv.line.end - sv.line.begin));
  ValueLine v;
  bool named = false;
  read_value_line(line, v, named);  // understood when it was parsed
  return Value {unescape(v.name, v.name_escaped), v.type, unescape(v.text, v.text_escaped), v.dword};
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

// File times come from a clock that moves in ticks (a few milliseconds, a
// second on some file systems): a file rewritten in place with the same
// size within the tick it was looked at in looks unchanged. So what was seen
// of a file changed this recently is not trusted; it is looked at again.
constexpr long kSettleNs = 50'000'000;
constexpr long kSettleCoarseNs = 2'000'000'000;

bool settled(const struct stat& st) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  const long long newest = std::max(ns(st.st_mtim), ns(st.st_ctim));
  // Whole seconds: a file system whose clock ticks in seconds.
  const long settle = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? kSettleCoarseNs : kSettleNs;
  return ns(now) - newest >= settle;
}

// Whether two looks at a file found it the same: it was not replaced,
// written, or had its mode changed in between.
bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The parsed store, kept while the file stays unchanged.
struct Cache {
  std::string path;
  bool exists = false;
  struct stat st {};
  std::shared_ptr<const Doc> doc;
  bool settled = true;  // seen when its last change was no longer recent
};

Cache& cache() {
  static Cache c;
  return c;
}

bool same_stamp(const Cache& c, const std::string& path, const struct stat& st) {
  return c.doc && c.path == path && c.exists && same_file_state(c.st, st);
}

Cache cache_of(const std::string& path, const struct stat& st, std::shared_ptr<const Doc> doc) {
  return Cache {path, true, st, std::move(doc), settled(st)};
}

// Reads the whole file, which must be a regular one within the limit.
int read_file(const std::string& path, std::string& bytes, struct stat& st) {
  if (detail::read_regular_file(path, kMaxStoreBytes, bytes, &st)) return kOk;
  // Asked again only to say why, which is rare.
  std::string why;
  detail::read_regular_file(path, kMaxStoreBytes, bytes, why);
  bytes.clear();
  return failed(kStoreError, path + ": " + (why.empty() ? "cannot be read" : why));
}

// Why a file that stat describes cannot be the store.
int not_acceptable(const std::string& path, const struct stat& st) {
  return failed(kStoreError, path + (S_ISREG(st.st_mode) ? ": larger than " + std::to_string(kMaxStoreBytes) + " bytes"
                                                         : std::string(": not a regular file")));
}

// What generation() last saw of the store, and its count of changes.
struct ChangeWatch {
  std::string xdg;  // XDG_CONFIG_HOME and HOME as they were ("\0" for unset)
  std::string home;
  std::string path;
  int stat_error = -1;  // errno of the last stat, 0 when it found the file
  struct stat st {};
  bool settled = true;   // the file had not changed lately when it was seen
  bool written = false;  // this process wrote the store since
  std::uint64_t generation = 0;
};

ChangeWatch& change_watch() {
  static ChangeWatch w;
  return w;
}

// Whether the environment value `now` differs from `kept`, which then takes it.
bool env_changed(std::string& kept, const char* now) {
  const std::string_view v = now != nullptr ? std::string_view(now) : std::string_view("\0", 1);
  if (kept == v) return false;
  kept.assign(v);
  return true;
}

// An empty copy for the file's new text, made of the lists of the old one
// when nothing else holds it: a store read again is parsed into memory the
// process has already, not into pages the system must hand out anew (which
// on some machines costs more than the parse).
// Taken by value: the caller moves its pointer in, so that a count of one
// means that nobody else holds the old copy.
std::shared_ptr<Doc> reuse(std::shared_ptr<const Doc> old) {  // NOLINT(performance-unnecessary-value-param)
  auto doc = std::make_shared<Doc>();
  if (!old || old.use_count() != 1) return doc;
  // Made as a Doc by this file, and held by nobody else.
  Doc& o = const_cast<Doc&>(*old);
  const auto emptied = [](auto& list) {
    list.clear();
    return std::move(list);
  };
  doc->text = emptied(o.text);
  doc->keys = emptied(o.keys);
  doc->values = emptied(o.values);
  doc->earlier = emptied(o.earlier);
  o.key_index.clear_keeping_room();
  o.value_index.clear_keeping_room();
  doc->key_index = std::move(o.key_index);
  doc->value_index = std::move(o.value_index);
  return doc;
}

// The store as the file now holds it; kStoreError when it cannot be read.
int load(const std::string& path, std::shared_ptr<const Doc>& out) {
  struct stat st {};
  auto& c = cache();
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return failed(kStoreError, path + ": " + std::strerror(errno));
    if (!(c.path == path && !c.exists && c.doc)) c = Cache {path, false, {}, std::make_shared<Doc>()};
    out = c.doc;
    return kOk;
  }
  // Checked before opening: opening some devices has effects of its own.
  if (!acceptable(st)) return not_acceptable(path, st);
  const bool same = same_stamp(c, path, st);
  if (same && c.settled) {
    out = c.doc;
    return kOk;
  }
  std::string bytes;
  if (read_file(path, bytes, st) != kOk) {  // said by read_file
    c = Cache {};
    return kStoreError;
  }
  // Looked at again only because it changed lately: the same text is not
  // parsed again.
  if (same && bytes == c.doc->text) {
    c = cache_of(path, st, c.doc);
    out = c.doc;
    return kOk;
  }
  auto doc = reuse(std::exchange(c, Cache {}).doc);
  doc->exists = true;
  doc->text = std::move(bytes);
  if (std::string_view(doc->text).substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
    std::string utf8;
    // UTF-16 LE after its mark, as regedit exports; a broken one is read as nothing.
    std::size_t bad_at = 0;
    if (!detail::utf16_to_utf8(std::string_view(doc->text).substr(kUtf16LeBom.size()), false, utf8, &bad_at)) {
      return failed(kStoreError,
                    path + ": UTF-16 that does not decode, at byte " + std::to_string(bad_at + kUtf16LeBom.size()));
    }
    doc->text = std::move(utf8);
  }
  parse(*doc);
  c = cache_of(path, st, doc);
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

// The file a write replaces: the store path itself or, when that is a
// symbolic link, the file its links lead to (made there when missing), so
// that the links stay and their target gets the change. False for a loop of
// links or one that cannot be read.
bool write_target(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    // A relative link leads on from its own directory.
    if (link.front() == '/') {
      target = link;
    } else {
      target.resize(target.rfind('/') + 1);  // npos + 1: no directory
      target += link;
    }
  }
  return false;
}

// Puts `content` in place of the file at once (a temporary file beside it,
// renamed over it), with the given mode.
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
  if (::stat(path.c_str(), &st) == 0 && !acceptable(st)) return not_acceptable(path, st);
  if (!make_parents(path)) return failed(kStoreError, path + ": its directory cannot be made: " + std::strerror(errno));
  FileLock lock(path + ".lock");
  if (!lock.locked()) return failed(kStoreError, path + ".lock: cannot be locked");
  std::shared_ptr<const Doc> doc;
  if (load(path, doc) != kOk) return kStoreError;
  // A rewrite could lose a line not understood, or be overridden by it.
  if (doc->bad_lines > 0) {
    return failed(kStoreError, bad_lines_text(path, *doc) + "; nothing is written while the file holds such a line");
  }
  std::vector<Edit> edits;
  const int rc = change(*doc, edits);
  if (rc != kOk) return rc;
  std::string text = doc->exists ? std::string() : std::string(kNewStoreComment) + doc->eol;
  text += apply(doc->text, std::move(edits));
  if (text.size() > kMaxStoreBytes) {
    return failed(kStoreError, path + ": would grow beyond " + std::to_string(kMaxStoreBytes) + " bytes");
  }
  // The file keeps its mode; a new one holds the password hash, so 0600.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  // A store reached through a link is written where the link leads: the
  // link itself is never replaced by a file.
  std::string target;
  if (!write_target(path, target)) return failed(kStoreError, path + ": a symbolic link that leads nowhere readable");
  if (!replace_file(target, text, mode))
    return failed(kStoreError, target + ": cannot be written: " + std::strerror(errno));
  // The copy kept is what was just written, so the next read need not
  // read the file again.
  auto fresh = std::make_shared<Doc>();
  fresh->exists = true;
  fresh->text = std::move(text);
  parse(*fresh);
  if (::stat(path.c_str(), &st) == 0) cache() = cache_of(path, st, fresh);
  change_watch().written = true;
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
// index whatever their case; kNone or null where there is none.
std::size_t find_key(const Doc& doc, std::string_view path) { return find_key(doc, path, detail::folded_hash(path)); }

const StoredValue* find_value(const Doc& doc, std::size_t key, std::string_view name) {
  if (key == kNone) return nullptr;
  const std::size_t v = find_value(doc, key, name, value_hash(key, name));
  return v != kNone && doc.values[v].readable ? &doc.values[v] : nullptr;
}

int read_value(std::string_view key, std::string_view name, Type type, Value& out) {
  const std::string path = normalise_key(key);
  if (!valid(path, name)) return kInvalidKey;
  std::shared_ptr<const Doc> doc;
  const std::string file = store_path();
  if (load(file, doc) != kOk) return kStoreError;
  const StoredValue* v = find_value(*doc, find_key(*doc, path), name);
  // In a store with lines not understood, what is not found may be there.
  if (v == nullptr && doc->bad_lines > 0) {
    return failed(kStoreError, bad_lines_text(file, *doc) + "; the value may be on that line");
  }
  if (v == nullptr) return kMissing;
  Value value = value_of(*doc, *v);
  if (value.type != type) return kWrongType;
  out = std::move(value);
  return kOk;
}

int write_value(std::string_view key, Value value) {
  const std::string path = normalise_key(key);
  if (!valid(path, value.name)) return kInvalidKey;
  return modify([&](const Doc& doc, std::vector<Edit>& edits) {
    const std::size_t k = find_key(doc, path);
    if (k == kNone) {
      // A new key goes at the end, after a blank line.
      const std::string& t = doc.text;
      std::string add = line_end_after(t, t.size(), doc.eol);
      if (!doc.exists || !ends_in_blank_line(t)) add += doc.eol;
      add += "[" + std::string(kRoot) + "\\" + path + "]" + doc.eol + value_line(value) + doc.eol;
      edits.push_back(Edit {t.size(), t.size(), std::move(add)});
      return static_cast<int>(kOk);
    }
    const StoredValue* v = find_value(doc, k, value.name);
    if (v == nullptr) {
      const std::size_t at = doc.keys[k].insert_at;
      edits.push_back(Edit {at, at, line_end_after(doc.text, at, doc.eol) + value_line(value) + doc.eol});
    } else {
      // The line in force is rewritten in its place, its name spelt as before.
      value.name = name_of(doc, *v);
      const Span& s = v->line;
      edits.push_back(Edit {s.begin, s.end, value_line(value)});
    }
    return static_cast<int>(kOk);
  });
}

}  // namespace

std::string store_path() { return config_home() + "/orb41-suite/registry.reg"; }

std::string last_error_text() { return g_last_error; }

std::uint64_t generation() {
  ChangeWatch& w = change_watch();
  // Looked at on every call without building the path anew: callers ask
  // once per request.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  bool changed = env_changed(w.xdg, xdg);
  // HOME names the store only when XDG_CONFIG_HOME does not.
  if (xdg == nullptr || xdg[0] != '/') changed = env_changed(w.home, std::getenv("HOME")) || changed;
  if (changed || w.generation == 0) w.path = store_path();
  struct stat st {};
  const int err = ::stat(w.path.c_str(), &st) == 0 ? 0 : errno;
  changed = changed || w.written || !w.settled || err != w.stat_error || (err == 0 && !same_file_state(st, w.st));
  if (changed || w.generation == 0) {
    ++w.generation;
    w.stat_error = err;
    w.st = st;
    w.settled = err != 0 || settled(st);
    w.written = false;
  }
  return w.generation;
}

int check_store(StoreProblem& problem) {
  problem = StoreProblem {store_path()};
  std::shared_ptr<const Doc> doc;
  if (load(problem.file, doc) != kOk) return kStoreError;
  if (doc->bad_lines == 0) return kOk;
  problem.line = doc->first_bad_line;
  return failed(kStoreError,
                bad_lines_text(problem.file, *doc) + "; no setting is written while the file holds such a line");
}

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

int read_number(std::string_view key, std::string_view name, std::uint32_t& value) {
  const int rc = read_dword(key, name, value);
  if (rc != kWrongType) return rc;
  std::string text;
  if (const int rc_text = read_string(key, name, text); rc_text != kOk) return rc_text;
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return kNotANumber;
  const std::string_view digits = std::string_view(text).substr(first, last - first + 1);
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 10);
  // No sign, no base prefix, nothing after the digits.
  if (error != std::errc {} || end != digits.data() + digits.size()) return kNotANumber;
  value = number;
  return kOk;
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
    const StoredValue* v = find_value(doc, find_key(doc, path), name);
    if (v == nullptr) return static_cast<int>(kMissing);
    const auto position = static_cast<std::uint32_t>(v - doc.values.data());
    for (const auto& [earlier_of, s] : doc.earlier) {
      if (earlier_of == position) edits.push_back(Edit {s.begin, s.next, {}});
    }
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
  return std::any_of(doc->keys.begin(), doc->keys.end(), [&](const Key& k) {
    const std::string_view p = path_of(*doc, k);
    return p.size() >= path.size() && same_folded(p.substr(0, path.size()), path) &&
           (p.size() == path.size() || p[path.size()] == '\\');
  });
}

}  // namespace plat::registry
