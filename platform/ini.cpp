/*
 * Turns INI text into a list of sections, each holding a list of items, and writes it back as
 * text. Two hash indexes find things with case ignored: one maps a folded section name to its
 * place in sections_, the other maps a section's place plus an item's folded name to an ItemPlace.
 * parse and put_string add entries through section_for and add_item. Removing items shifts their
 * places, so item_index_ is rebuilt each time any item is erased. Reads join "Name LineNNNN" parts
 * when the whole name is missing. read_shared keeps one parsed File per path and parses again only
 * when the bytes differ.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/text_file.h"

namespace plat::ini {

namespace {

// Far more than any language or settings file holds.
constexpr std::size_t kMaxFileBytes = 16u << 20;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

using detail::fold;

// Both names go through fold, so names that differ only in case compare equal and stable_sort
// keeps their existing order.
bool before(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
  });
}

// An all-blank view gives an empty one; " a b\t" gives "a b". Only spaces and tabs are removed.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Undoes nothing that unquote would not redo: to_text wraps the result in quotes, so a value
// written and read again comes back unchanged.
std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// A value wholly in double quotes loses them and has its escapes undone;
// anything else (a Windows path, a stray quote) stands as written.
std::string unquote(std::string_view v) {
  // A closing quote counts only as the last character. "\"a\" b" breaks out of the loop and is
  // returned as written. "\"a\\\"" has its last quote taken by the escape, finds no closing quote
  // and is also returned as written. An unknown escape such as \q keeps its backslash.
  if (v.size() < 2 || v.front() != '"') return std::string(v);
  std::string out;
  for (std::size_t i = 1; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '"') {
      if (i + 1 == v.size()) return out;
      break;
    }
    if (c == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      switch (n) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '"':
        case '\\': out += n; break;
        default: out += '\\'; out += n;
      }
    } else {
      out += c;
    }
  }
  return std::string(v);
}

// n = 3 gives "Name Line0003". From 10000 on there are five digits, which is_part_of still
// accepts.
std::string part_name(std::string_view item, int n) {
  char number[24];
  std::snprintf(number, sizeof number, " Line%04d", n);
  return std::string(item) + number;
}

// "Name Line0003" is a part of "Name".
bool is_part_of(std::string_view name, std::string_view item) {
  constexpr std::string_view kLine = " Line";
  // Needs at least four characters after " Line", all of them digits, and compares case aside. So
  // "name line0012" is a part of "Name", while "Name Line12" is not.
  if (name.size() < item.size() + kLine.size() + 4) return false;
  if (!detail::same_folded(name.substr(0, item.size()), item) ||
      !detail::same_folded(name.substr(item.size(), kLine.size()), kLine))
    return false;
  const std::string_view digits = name.substr(item.size() + kLine.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A value as the file has it, outer double quotes removed.
std::string_view raw_value(std::string_view v) {
  // Unlike unquote, this does not look for inner quotes: "\"a\" \"b\"" gives a" "b.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

// Shared by every File and by read_shared; each failure overwrites it.
std::string g_last_error_text;

int failure(int code, const std::string& path, const std::string& reason) {
  g_last_error_text = path + ": " + reason;
  return code;
}

// Retries after EINTR. A write of zero bytes counts as failure, so the loop cannot spin.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string last_error_text() { return g_last_error_text; }

// The section's position seeds the hash, so one name in two sections gets two hashes. Positions
// stay fixed because sections are only ever appended. `s` must be an element of sections_.
std::uint64_t File::item_hash(const Section& s, std::string_view name) const {
  const auto section = static_cast<std::uint64_t>(&s - sections_.data());
  return detail::folded_hash(name, (section + 1) * 0x9E3779B97F4A7C15ULL);
}

// Hash collisions are settled by the predicate, which checks both the section number and the
// folded name. The pointer returned is into s.items and is invalidated when that vector grows or
// has items erased.
const File::Item* File::find_item(const Section& s, std::string_view name) const {
  const auto section = static_cast<std::uint32_t>(&s - sections_.data());
  const std::size_t at = item_index_.find(item_hash(s, name), [&](std::size_t p) {
    const ItemPlace& place = item_places_[p];
    return place.section == section && detail::same_folded(s.items[place.item].name, name);
  });
  return at == detail::FoldedIndex::kNone ? nullptr : &s.items[item_places_[at].item];
}

// The first of several items of one name is the one that counts; false for
// a later one.
bool File::add_item(Section& s, std::string_view name, std::string value, std::string raw) {
  // The first item of a name wins. The index maps the hash to a slot in item_places_, which
  // records the section and the item's position in it.
  if (find_item(s, name) != nullptr) return false;
  item_index_.insert(item_hash(s, name), item_places_.size());
  item_places_.push_back(
      ItemPlace {static_cast<std::uint32_t>(&s - sections_.data()), static_cast<std::uint32_t>(s.items.size())});
  s.items.push_back(Item {std::string(name), std::move(value), std::move(raw)});
  return true;
}

// After an erase, every later item has moved down, so every ItemPlace can be stale. All items are
// re-added in order; the names were unique before, so add_item accepts each one again.
void File::reindex_items() {
  item_places_.clear();
  item_index_.clear();
  for (Section& s : sections_) {
    std::vector<Item> items = std::move(s.items);
    s.items.clear();
    for (Item& i : items) add_item(s, i.name, std::move(i.value), std::move(i.raw));
  }
}

const File::Section* File::find_section(std::string_view name) const {
  const std::size_t at = section_index_.find(
      detail::folded_hash(name), [&](std::size_t i) { return detail::same_folded(sections_[i].name, name); });
  return at == detail::FoldedIndex::kNone ? nullptr : &sections_[at];
}

// push_back can move sections_, so Section pointers taken before this call must not be used after
// it.
File::Section& File::section_for(std::string_view name) {
  if (Section* s = find_section(name)) return *s;
  section_index_.insert(detail::folded_hash(name), sections_.size());
  sections_.push_back(Section {std::string(name), {}});
  return sections_.back();
}

File::Section* File::find_section(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).find_section(name));
}

std::vector<const File::Section*> File::ordered_sections() const {
  std::vector<const Section*> out;
  out.reserve(sections_.size());
  for (const auto& s : sections_) out.push_back(&s);
  if (sorted_) {
    std::stable_sort(out.begin(), out.end(),
                     [](const Section* a, const Section* b) { return before(a->name, b->name); });
  }
  return out;
}

std::vector<const File::Item*> File::ordered_items(const Section& s) const {
  std::vector<const Item*> out;
  out.reserve(s.items.size());
  for (const auto& it : s.items) out.push_back(&it);
  if (sorted_) {
    std::stable_sort(out.begin(), out.end(), [](const Item* a, const Item* b) { return before(a->name, b->name); });
  }
  return out;
}

int File::read(const std::string& path) {
  // A FIFO in its place would wait for a writer for ever, a directory fails
  // on reading: only a regular file of a sane size is read.
  std::string text;
  std::string why;
  // parse adds to what is there and clears nothing. Reading a second file merges it, and items
  // already present win over its repeats.
  if (!detail::read_text_file(path, kMaxFileBytes, text, why)) return failure(kCannotOpen, path, why);
  parse(text);
  return kOk;
}

void File::parse(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  // Room made once for the sections and items the text may add.
  const std::size_t sections = sections_.size() + detail::count_lines_starting(text, "[");
  // Room is reserved from line counts of the text, so adding entries during the loop does not keep
  // reallocating.
  const std::size_t items = item_places_.size() + detail::count_lines_starting(text, "");
  sections_.reserve(sections);
  section_index_.reserve(sections);
  item_places_.reserve(items);
  item_index_.reserve(items);
  Section* current = nullptr;
  int number = 0;
  while (!text.empty()) {
    // A line ends at LF, CR LF or CR alone.
    const auto eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    std::size_t end = eol == std::string_view::npos ? text.size() : eol + 1;
    // CR LF is consumed as one line end. "a\r\rb" yields "a", an empty line, then "b".
    if (eol != std::string_view::npos && text[eol] == '\r' && end < text.size() && text[end] == '\n') ++end;
    text.remove_prefix(end);
    ++number;
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const auto reject = [&] { rejected_.push_back(Rejected {number, std::string(line)}); };

    if (line.front() == '[') {
      // Text after ']' is ignored, so "[A] x" opens section "A". "[]" opens a section with an
      // empty name.
      const auto close = line.find(']');
      // Items under a broken header belong to no known section; dropping
      // them beats filing them under the section before.
      current = nullptr;
      if (close == std::string_view::npos) {
        reject();
        continue;
      }
      current = &section_for(trim(line.substr(1, close - 1)));
      continue;
    }

    const auto eq = line.find('=');
    const std::string_view name = eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
    // A line with no '=' or with a blank name is rejected, and so is an item before any valid
    // header. Because the name is not empty here, eq is a real position below.
    if (name.empty() || current == nullptr) {
      reject();
      continue;
    }
    const std::string_view value = trim(line.substr(eq + 1));
    // Each item keeps two forms: the decoded value, and the raw text with its outer quotes
    // removed. A repeated name is rejected.
    if (!add_item(*current, name, unquote(value), std::string(raw_value(value)))) reject();
  }
}

// Every value is written quoted and escaped from its decoded form; raw is not used here. An empty
// section is still written as its header.
std::string File::to_text() const {
  std::string out;
  bool first = true;
  for (const Section* s : ordered_sections()) {
    if (!first) out += '\n';
    first = false;
    out += '[';
    out += s->name;
    out += "]\n";
    for (const Item* i : ordered_items(*s)) {
      out += i->name;
      out += " = \"";
      out += escape(i->value);
      out += "\"\n";
    }
  }
  return out;
}

int File::write(const std::string& path) const {
  // The new text goes into a temporary file beside the old one, which is
  // then renamed over it: a crash or a full disk leaves the old file whole.
  mode_t mode = 0666;
  // An existing file's permission bits carry over. A new file gets 0666 less the umask, as a plain
  // open would give it; umask can only be read by setting it, so it is set and then restored.
  if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failure(kCannotWrite, path, std::strerror(EISDIR));
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  std::string tmp = path + ".XXXXXX";
  // mkostemp's unique name sits beside the target, so the rename below stays within one directory.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return failure(kCannotWrite, path, std::strerror(errno));
  // fsync before the rename, so the name never points at contents that are not yet on disk.
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, to_text()) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return kOk;
  if (ok) err = errno;
  ::unlink(tmp.c_str());
  // EIO stands in when no errno was captured.
  return failure(kCannotWrite, path, std::strerror(err != 0 ? err : EIO));
}

int File::section_count() const { return static_cast<int>(sections_.size()); }

int File::section_name(int n, std::string& name) const {
  if (n < 1 || n > section_count()) return kNoSuchSection;
  const auto at = static_cast<std::size_t>(n - 1);
  // In a sorted object, each call builds and sorts the whole list, so asking for sections 1 to n
  // costs n sorts.
  name = sorted_ ? ordered_sections()[at]->name : sections_[at].name;
  return kOk;
}

bool File::section_exists(std::string_view section) const { return find_section(section) != nullptr; }

int File::item_count(std::string_view section) const {
  const Section* s = find_section(section);
  // Counts stored entries: a split value counts once for each "Line" part.
  return s == nullptr ? kNoSuchSection : static_cast<int>(s->items.size());
}

bool File::item_exists(std::string_view section, std::string_view item) const {
  std::string ignored;
  return get_string(section, item, ignored) == kOk;
}

int File::get_string(std::string_view section, std::string_view item, std::string& value) const {
  const Section* s = find_section(section);
  if (s == nullptr) return kNoSuchSection;
  auto find = [this, s](std::string_view name) { return find_item(*s, name); };
  // A whole item wins over parts. Parts are joined from Line0001 up to the first missing number,
  // so Line0001, Line0002 and Line0004 give only the first two. n == 1 means Line0001 itself is
  // missing.
  if (const Item* whole = find(item)) {
    value = whole->value;
    return kOk;
  }
  std::string joined;
  int n = 1;
  for (;; ++n) {
    const Item* part = find(part_name(item, n));
    if (part == nullptr) break;
    joined += part->value;
  }
  if (n == 1) return kNoSuchItem;
  value = std::move(joined);
  return kOk;
}

int File::get_raw(std::string_view section, std::string_view item, std::string& value) const {
  const Section* s = find_section(section);
  if (s == nullptr) return kNoSuchSection;
  if (const Item* whole = find_item(*s, item)) {
    value = whole->raw;
    return kOk;
  }
  std::string joined;
  int n = 1;
  for (;; ++n) {
    const Item* part = find_item(*s, part_name(item, n));
    if (part == nullptr) break;
    joined += part->raw;
  }
  if (n == 1) return kNoSuchItem;
  value = std::move(joined);
  return kOk;
}

int File::get_int(std::string_view section, std::string_view item, long& value) const {
  std::string text;
  if (const int rc = get_string(section, item, text); rc != kOk) return rc;
  std::string_view t = trim(text);
  const std::size_t sign = !t.empty() && (t.front() == '+' || t.front() == '-') ? 1 : 0;
  // " -12 " gives -12, but "+-5", "12abc" and a value that overflows long give kNotANumber. A
  // quoted value keeps its inner blanks, which this trim then removes: "\" 7 \"" gives 7.
  if (t.size() == sign || t[sign] < '0' || t[sign] > '9') return kNotANumber;
  // from_chars takes a minus but no plus.
  if (t.front() == '+') t.remove_prefix(1);
  long parsed = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), parsed);
  if (ec != std::errc() || end != t.data() + t.size()) return kNotANumber;
  value = parsed;
  return kOk;
}

void File::put_string(std::string_view section, std::string_view item, std::string_view value) {
  Section* s = &section_for(section);
  // A value once split over "Name LineNNNN" items is now whole; stale parts
  // would be written back out.
  if (std::erase_if(s->items, [&](const Item& i) { return is_part_of(i.name, item); }) > 0) reindex_items();
  if (const Item* known = find_item(*s, item)) {
    // known is const, so it is turned into an index to reach the element for writing.
    Item& it = s->items[static_cast<std::size_t>(known - s->items.data())];
    it.value = std::string(value);
    // raw is set to the escaped form, so get_raw returns what write() will put in the file.
    it.raw = escape(value);
    return;
  }
  add_item(*s, item, std::string(value), escape(value));
}

void File::put_int(std::string_view section, std::string_view item, long value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  (void)ec;  // 32 chars hold any long
  put_string(section, item, std::string_view(text, static_cast<std::size_t>(end - text)));
}

bool File::remove_item(std::string_view section, std::string_view item) {
  Section* s = find_section(section);
  if (s == nullptr) return false;
  const auto before_count = s->items.size();
  // Removes the whole item together with all of its "Line" parts. The index is rebuilt only when
  // something matched.
  std::erase_if(s->items, [&](const Item& i) { return detail::same_folded(i.name, item) || is_part_of(i.name, item); });
  if (s->items.size() == before_count) return false;
  reindex_items();
  return true;
}

// The cache map gains an entry for each path asked for, and drops it when that file cannot be
// read. Callers keep their shared_ptr even after the cache replaces its File.
std::shared_ptr<const File> read_shared(const std::string& path, int* error) {
  struct Cached {
    std::string bytes;
    std::shared_ptr<const File> file;
  };
  static std::unordered_map<std::string, Cached> cache;
  std::string text;
  std::string why;
  if (!detail::read_text_file(path, kMaxFileBytes, text, why)) {
    cache.erase(path);
    failure(kCannotOpen, path, why);
    if (error != nullptr) *error = kCannotOpen;
    return nullptr;
  }
  Cached& c = cache[path];
  // An unchanged file gives back the very same File object. A change gives a new unsorted File
  // parsed from scratch.
  if (!c.file || c.bytes != text) {
    auto file = std::make_shared<File>(false);
    file->parse(text);
    c.bytes = std::move(text);
    c.file = std::move(file);
  }
  if (error != nullptr) *error = kOk;
  return c.file;
}

}  // namespace plat::ini
