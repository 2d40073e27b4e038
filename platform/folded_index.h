// An index of names that compare without regard to ASCII case, for the
// parsers of the settings store and of INI files: a name is hashed as it
// stands, case folded on the fly, and the index keeps only positions into
// the caller's own list, so no lower-cased copy of any name is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace plat::detail {

inline char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// FNV-1a over the folded bytes, from a start chosen once per process, so
// that a file cannot be made of names that all fall on one slot.
std::uint64_t folded_hash(std::string_view s, std::uint64_t seed = 0);

// How many lines of `text` begin, after blanks, with one of `firsts` (with
// anything but a blank line end when `firsts` is empty): what a parser
// reserves room for ahead. At most 2^18, so that a text of nothing but short
// lines gets no more room than real files need.
std::size_t count_lines_starting(std::string_view text, std::string_view firsts);

class FoldedIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  FoldedIndex() = default;
  FoldedIndex(const FoldedIndex&) = delete;
  FoldedIndex& operator=(const FoldedIndex&) = delete;
  FoldedIndex(FoldedIndex&&) = default;
  FoldedIndex& operator=(FoldedIndex&&) = default;

  // Room for `n` positions without growing.
  void reserve(std::size_t n);
  void clear();
  // Empties the index and keeps its room for the next fill.
  void clear_keeping_room();

  // The position stored under `hash` that `matches(position)` accepts, or
  // kNone.
  template <typename Matches>
  std::size_t find(std::uint64_t hash, Matches matches) const {
    if (size_ == 0) return kNone;
    const std::size_t mask = size_ - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_.get()[i];
      if (s.position == 0) return kNone;
      if (s.tag == tag && matches(std::size_t {s.position} - 1)) return std::size_t {s.position} - 1;
    }
  }
  // Stores `position` (below 2^32 - 1) under `hash`; the caller has found no
  // equal name.
  void insert(std::uint64_t hash, std::size_t position);

 private:
  // Eight bytes: the hash's upper half, which also places the slot, and the
  // position + 1 (0: free).
  struct Slot {
    std::uint32_t tag;
    std::uint32_t position;
  };
  struct Free {
    void operator()(Slot* p) const;
  };
  void place(Slot slot);
  void rebuild(std::size_t slots);

  // Zeroed memory from the system: slots never probed cost nothing.
  std::unique_ptr<Slot[], Free> slots_;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
};

}  // namespace plat::detail
