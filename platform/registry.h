// The settings store: the programs' registry keys under HKEY_LOCAL_MACHINE,
// kept in one text file in the user's configuration directory
// ($XDG_CONFIG_HOME/orb41-suite/registry.reg, default ~/.config/...).
//
// Keys are backslash paths such as "SOFTWARE\ORB41 v 2.1.0\Language"; a
// leading "HKEY_LOCAL_MACHINE\" is accepted and ignored. Key and value names
// compare without regard to case, as in the Windows registry. Values are
// strings or DWORDs and keep their type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::registry {

enum Error : int {
  kOk = 0,
  kMissing = -1,     // no such key or value
  kWrongType = -2,   // the value exists with the other type
  kStoreError = -3,  // the store file cannot be read or written
  kInvalidKey = -4,  // empty key path
};

int read_string(std::string_view key, std::string_view name, std::string& value);
int read_dword(std::string_view key, std::string_view name, std::uint32_t& value);

// Writing creates the key and its parents when missing.
int write_string(std::string_view key, std::string_view name, std::string_view value);
int write_dword(std::string_view key, std::string_view name, std::uint32_t value);

int delete_value(std::string_view key, std::string_view name);
bool key_exists(std::string_view key);

// Path of the store file (it may not exist yet).
std::string store_path();

}  // namespace plat::registry
