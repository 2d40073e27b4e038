// INI text files: "[Section]" lines and "Name = value" items.
//
// Sections and items keep the order of the file unless the object was made
// sorted. Values may be written bare or in double quotes; inside quotes the
// escapes \" \\ \n \r \t stand for their characters. A value too long for
// one line may be split into the items "Name Line0001", "Name Line0002" ...,
// which a string read joins. Lines end at LF, CR LF or CR. Lines that are
// neither a section, an item, a comment (";" or "#") nor blank are skipped,
// and so are items outside any section and repeats of an item already read;
// rejected() lists them. A file is read as the programs read every text
// file (plat::detail::read_text_file): UTF-16 after its byte-order mark,
// UTF-8 when valid, else Windows-1252, and a file that is no text is
// refused; texts are UTF-8 inside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folded_index.h"

namespace plat::ini {

enum Error : int {
  kOk = 0,
  kCannotOpen = -1,
  kCannotWrite = -2,
  kNoSuchSection = -3,
  kNoSuchItem = -4,
  kNotANumber = -5,
};

class File {
 public:
  // A sorted object lists sections and items in alphabetical order (case
  // ignored); an unsorted one keeps the order of the file or of insertion.
  explicit File(bool sorted = false) : sorted_(sorted) {}

  // Adds the sections and items of the file at `path` to the object;
  // kCannotOpen when it cannot be read, is no regular file (a directory,
  // a FIFO: refused at once, never waited on) or is no text.
  int read(const std::string& path);
  // Adds the sections and items of `text` (already decoded).
  void parse(std::string_view text);
  // Writes the object as text: a blank line between sections, items as
  // Name = "value". The file is replaced at once (a temporary file beside
  // it, then renamed over it), so a reader never sees half of it; an
  // existing file keeps its mode.
  int write(const std::string& path) const;
  std::string to_text() const;

  int section_count() const;
  // Name of section `n`, counted from 1; kNoSuchSection when out of range.
  int section_name(int n, std::string& name) const;
  bool section_exists(std::string_view section) const;
  // Number of items of `section`; kNoSuchSection when it is missing.
  int item_count(std::string_view section) const;
  bool item_exists(std::string_view section, std::string_view item) const;

  // kOk with the value, or kNoSuchSection / kNoSuchItem.
  int get_string(std::string_view section, std::string_view item, std::string& value) const;
  // The value as the file wrote it: the text between its outer double
  // quotes with no escape undone, or an unquoted value as it stands. Values
  // put in by put_string read back in the form write() gives them.
  int get_raw(std::string_view section, std::string_view item, std::string& value) const;
  // A decimal integer with optional sign and surrounding blanks; anything
  // else is kNotANumber.
  int get_int(std::string_view section, std::string_view item, long& value) const;

  // Sets an item, adding the section and the item where missing.
  void put_string(std::string_view section, std::string_view item, std::string_view value);
  void put_int(std::string_view section, std::string_view item, long value);
  // Removes an item; false when it was not there.
  bool remove_item(std::string_view section, std::string_view item);

  // Lines that read() and parse() skipped, other than comments and blank
  // lines, numbered from 1 within the text they came in.
  struct Rejected {
    int line = 0;
    std::string text;
  };
  const std::vector<Rejected>& rejected() const { return rejected_; }

 private:
  struct Item {
    std::string name;
    std::string value;
    std::string raw;  // as written, outer quotes removed
  };
  struct Section {
    std::string name;
    std::vector<Item> items;
  };
  // Where an item is: its section and its place there.
  struct ItemPlace {
    std::uint32_t section;
    std::uint32_t item;
  };
  const Item* find_item(const Section& s, std::string_view name) const;
  // False for a name the section already has.
  bool add_item(Section& s, std::string_view name, std::string value, std::string raw);
  // Builds the index of items anew after items were removed.
  void reindex_items();
  std::uint64_t item_hash(const Section& s, std::string_view name) const;

  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  // The section of that name, added at the end when missing.
  Section& section_for(std::string_view name);
  std::vector<const Section*> ordered_sections() const;
  std::vector<const Item*> ordered_items(const Section& s) const;

  bool sorted_ = false;
  std::vector<Section> sections_;
  detail::FoldedIndex section_index_;  // name, case aside -> sections_
  std::vector<ItemPlace> item_places_;
  detail::FoldedIndex item_index_;  // section and item name, case aside -> item_places_
  std::vector<Rejected> rejected_;
};

// Text of the last failure of File::read, File::write or read_shared: the
// file and the reason.
std::string last_error_text();

// The file at `path` as read_shared last parsed it: the bytes are read at
// every call and parsed again only when they changed, so that a file asked
// for several times in a row is parsed once. Null (with `error` set, and
// last_error_text() saying why) when the file cannot be read.
std::shared_ptr<const File> read_shared(const std::string& path, int* error = nullptr);

}  // namespace plat::ini
