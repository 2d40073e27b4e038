// The settings store: the programs' registry keys under HKEY_LOCAL_MACHINE,
// kept in one text file in the user's configuration directory
// ($XDG_CONFIG_HOME/orb41-suite/registry.reg, default ~/.config/...).
//
// Keys are backslash paths such as "SOFTWARE\ORB41 v 2.1.0\Language"; a
// leading "HKEY_LOCAL_MACHINE\" is accepted and ignored. Key and value names
// compare without regard to case, as in the Windows registry. Values are
// strings or DWORDs and keep their type.
//
// The file has the form of a registry export: UTF-8 (with or without a
// byte-order mark) or UTF-16 LE with its mark, as regedit exports it; an
// optional "Windows Registry Editor Version 5.00" or "REGEDIT4" line;
// "[key]" lines; "name"="text" (escapes \\ \" \n \r), @="text" for the
// unnamed value, and "name"=dword:<exactly 8 hex digits>; comments (";" or
// "#") and blank lines. A write changes only the lines of the value it
// touches: comments, blank lines, line ends and a UTF-8 mark stay as they
// were. A UTF-16 file is rewritten as UTF-8 with the same content. The file
// keeps its mode on rewrite; a new one is made 0600 (it holds the password
// hash). A store reached through symbolic links is written where they lead
// (the new text beside that file, then renamed over it): the links stay.
//
// A line the reader does not understand (another value type, a cut-short
// dword, a broken quote, a value outside any key) is never dropped. While
// the file holds one, every write and delete is refused with kStoreError,
// since a rewrite could lose it or be overridden by it. Reads still return
// the values that were understood, but a value that is not found, or whose
// last line is such a line, is kStoreError rather than kMissing: the line
// may be that value.
//
// A store file larger than kMaxStoreBytes, or one that is not a regular file
// (a directory, a FIFO), is refused with kStoreError without reading it; a
// write that would grow the file beyond the limit is refused the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::registry {

enum Error : int {
  kOk = 0,
  kMissing = -1,     // no such key or value
  kWrongType = -2,   // the value exists with the other type
  kStoreError = -3,  // the store file cannot be read or written (see above)
  kInvalidKey = -4,  // empty key path, or a key or value name holding a line break or another control character
  kNotANumber = -5,  // a number setting stored as text that is no whole number (read_number)
};

// More than any real settings file holds.
inline constexpr std::size_t kMaxStoreBytes = std::size_t {16} * 1024 * 1024;

int read_string(std::string_view key, std::string_view name, std::string& value);
int read_dword(std::string_view key, std::string_view name, std::uint32_t& value);
// A number setting: a DWORD, or a string holding a decimal whole number from
// 0 to 4294967295, blanks around it allowed, since the store is edited by
// hand and a number typed as text must count. Any other string is
// kNotANumber. `value` changes only on kOk.
int read_number(std::string_view key, std::string_view name, std::uint32_t& value);

// Writing creates the key and its parents when missing. A string value may
// hold any byte; line breaks, quotes and backslashes are written escaped.
int write_string(std::string_view key, std::string_view name, std::string_view value);
int write_dword(std::string_view key, std::string_view name, std::uint32_t value);

int delete_value(std::string_view key, std::string_view name);
bool key_exists(std::string_view key);

// Path of the store file (it may not exist yet).
std::string store_path();

// A number that changes whenever the store may have changed since it was
// last asked: another store file (XDG_CONFIG_HOME or HOME changed), a write
// of this process, or a change of the file by another program or by hand
// (its inode, size, mode, modification or change time, or its coming or
// going). It costs one stat of the file and never reads it, so what is taken
// from the settings can be kept until it changes.
std::uint64_t generation();

// Why the last kStoreError came: the file and what is wrong with it, for a
// line not understood its number (from 1) and what is wrong with the line.
std::string last_error_text();

// What keeps the store from being read whole.
struct StoreProblem {
  std::string file;      // the store file
  std::size_t line = 0;  // its first line not understood (from 1); 0: the file as a whole cannot be read
};
// Whether the store can be read whole, so that settings written are kept:
// kOk (a store file that does not exist yet is whole), else kStoreError with
// `problem` filled in and last_error_text() saying why.
int check_store(StoreProblem& problem);

}  // namespace plat::registry
