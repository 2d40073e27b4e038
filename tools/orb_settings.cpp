// Reads and writes the settings store from the shell, e.g. to map a COM port:
//   orb_settings set 'SOFTWARE\ORB41 Suite\Platform' COM1 /dev/ttyUSB0
//   orb_settings set-dword 'SOFTWARE\ORB41 Suite\Platform' ResolutionPercent 100
//   orb_settings get 'SOFTWARE\ORB41 Suite\Platform' COM1
//   orb_settings path
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

namespace reg = plat::registry;

namespace {

int usage() {
  std::fprintf(stderr, "usage: orb_settings set KEY NAME TEXT | set-dword KEY NAME NUMBER | get KEY NAME | path\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  if (verb == "path" && argc == 2) {
    std::printf("%s\n", reg::store_path().c_str());
    return 0;
  }
  if (verb == "set" && argc == 5) return reg::write_string(argv[2], argv[3], argv[4]) == reg::kOk ? 0 : 1;
  if (verb == "set-dword" && argc == 5) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(argv[4], &end, 10);
    if (end == argv[4] || *end != '\0' || v > 0xFFFFFFFFul) return usage();
    return reg::write_dword(argv[2], argv[3], static_cast<std::uint32_t>(v)) == reg::kOk ? 0 : 1;
  }
  if (verb == "get" && argc == 4) {
    std::string text;
    std::uint32_t number = 0;
    if (reg::read_string(argv[2], argv[3], text) == reg::kOk) {
      std::printf("%s\n", text.c_str());
      return 0;
    }
    if (reg::read_dword(argv[2], argv[3], number) == reg::kOk) {
      std::printf("%u\n", number);
      return 0;
    }
    return 1;
  }
  return usage();
}
