/*
 * Hashes names with ASCII case folded and keeps their positions in an open-addressed table probed
 * linearly. A caller counts the likely names with count_lines_starting, reserves room, hashes each
 * name with folded_hash, looks it up with find and inserts it only when find gives kNone. The
 * table's size is always zero or a power of two, so the probe can wrap with a mask.
 */
#include "platform/folded_index.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace plat::detail {

namespace {

std::uint64_t process_seed() {
  // Drawn once per process from two 32-bit draws, so each run places the same names on different
  // slots.
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t {device()} << 32) ^ device();
  }();
  return seed;
}

}  // namespace

std::uint64_t folded_hash(std::string_view s, std::uint64_t seed) {
  // Starts from the FNV-1a offset basis mixed with the process seed and the caller's seed.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ process_seed() ^ seed;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(fold(c));
    h *= 0x100000001b3ULL;
  }
  // Mixed once more, so that the upper half, which places a name, depends
  // on every byte.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

std::size_t count_lines_starting(std::string_view text, std::string_view firsts) {
  // 2^18 = 262144 lines at most.
  constexpr std::size_t kMost = std::size_t {1} << 18;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size() && count < kMost;) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size()) {
      const char c = text[pos];
      // With `firsts` empty, a line counts unless it is blank, i.e. ends at '\n' or '\r' after its
      // blanks.
      const bool counts = firsts.empty() ? c != '\n' && c != '\r' : firsts.find(c) != std::string_view::npos;
      count += counts ? 1U : 0U;
    }
    const auto nl = text.find('\n', pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return count;
}

void FoldedIndex::Free::operator()(Slot* p) const { std::free(p); }

void FoldedIndex::reserve(std::size_t n) {
  std::size_t slots = 16;
  while (3 * slots < 4 * n) slots *= 2;
  // Only grows; a smaller request keeps the present table.
  if (slots > size_) rebuild(slots);
}

void FoldedIndex::clear() {
  slots_.reset();
  size_ = 0;
  count_ = 0;
}

void FoldedIndex::clear_keeping_room() {
  if (size_ > 0) std::memset(static_cast<void*>(slots_.get()), 0, size_ * sizeof(Slot));
  count_ = 0;
}

void FoldedIndex::insert(std::uint64_t hash, std::size_t position) {
  // At most three quarters full, so that a probe ends soon.
  if (4 * (count_ + 1) > 3 * size_) rebuild(size_ == 0 ? 16 : 2 * size_);
  // The tag is the hash's upper half; the position is stored plus one, since 0 marks a free slot.
  place(Slot {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(position + 1)});
  ++count_;
}

void FoldedIndex::place(Slot slot) {
  const std::size_t mask = size_ - 1;
  std::size_t i = slot.tag & mask;
  while (slots_.get()[i].position != 0) i = (i + 1) & mask;
  slots_.get()[i] = slot;
}

void FoldedIndex::rebuild(std::size_t slots) {
  // calloc gives zeroed slots, which all read as free.
  auto* fresh = static_cast<Slot*>(std::calloc(slots, sizeof(Slot)));
  if (fresh == nullptr) throw std::bad_alloc();
  std::unique_ptr<Slot[], Free> old(fresh);
  // After the swap `old` holds the previous array and frees it on return, once its slots are
  // placed in the new one.
  old.swap(slots_);
  const std::size_t old_size = size_;
  size_ = slots;
  for (std::size_t i = 0; i < old_size; ++i) {
    if (old.get()[i].position != 0) place(old.get()[i]);
  }
}

}  // namespace plat::detail
