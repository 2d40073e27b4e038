// Any bytes as an INI file: decoding, parsing, every lookup and a write-back
// must neither crash nor read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  std::string why;
  if (!plat::detail::decode_text(std::string_view(reinterpret_cast<const char*>(data), size), text, why)) return 0;
  plat::ini::File ini;
  ini.parse(text);
  for (int n = 1; n <= ini.section_count(); ++n) {
    std::string section;
    if (ini.section_name(n, section) != plat::ini::kOk) continue;
    ini.item_count(section);
    std::string value;
    long number = 0;
    ini.get_string(section, "0000", value);
    ini.get_int(section, "0001", number);
  }
  plat::ini::File again;
  again.parse(ini.to_text());
  return 0;
}
