// Reads and writes the settings store from the shell, e.g. to map a COM port:
//   orb_settings set 'SOFTWARE\ORB41 Suite\Platform' COM1 /dev/ttyUSB0
//   orb_settings set-dword 'SOFTWARE\ORB41 Suite\Platform' ResolutionPercent 100
// A number setting is best written with set-dword; one written with set as
// decimal text is read as that number too.
//   orb_settings get 'SOFTWARE\ORB41 Suite\Platform' COM1
//   orb_settings path
//   orb_settings check      (0 when the file can be read whole; else why not)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/registry.h"

namespace reg = plat::registry;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: orb_settings set KEY NAME TEXT | set-dword KEY NAME NUMBER | get KEY NAME | path | check\n");
  return 2;
}

// 0 for kOk; else says why on stderr and gives 1.
int outcome(int rc, const char* key, const char* name) {
  switch (rc) {
    case reg::kOk: return 0;
    case reg::kMissing: std::fprintf(stderr, "orb_settings: no value \"%s\" under %s\n", name, key); break;
    case reg::kInvalidKey:
      std::fprintf(stderr,
                   "orb_settings: \"%s\" or \"%s\" is empty or holds a line break or another control character\n", key,
                   name);
      break;
    case reg::kStoreError: std::fprintf(stderr, "orb_settings: %s\n", reg::last_error_text().c_str()); break;
    default: std::fprintf(stderr, "orb_settings: the settings store refused it (%d)\n", rc); break;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  if (verb == "path" && argc == 2) {
    std::printf("%s\n", reg::store_path().c_str());
    return 0;
  }
  if (verb == "check" && argc == 2) {
    reg::StoreProblem problem;
    if (reg::check_store(problem) == reg::kOk) return 0;
    std::fprintf(stderr, "orb_settings: %s\n", reg::last_error_text().c_str());
    return 1;
  }
  if (verb == "set" && argc == 5) return outcome(reg::write_string(argv[2], argv[3], argv[4]), argv[2], argv[3]);
  if (verb == "set-dword" && argc == 5) {
    std::uint32_t v = 0;
    const std::string_view text = argv[4];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (error != std::errc {} || end != text.data() + text.size()) {
      std::fprintf(stderr, "orb_settings: \"%s\" is no whole number from 0 to 4294967295\n", argv[4]);
      return 2;
    }
    return outcome(reg::write_dword(argv[2], argv[3], v), argv[2], argv[3]);
  }
  if (verb == "get" && argc == 4) {
    std::string text;
    std::uint32_t number = 0;
    const int rc = reg::read_string(argv[2], argv[3], text);
    if (rc == reg::kOk) {
      std::printf("%s\n", text.c_str());
      return 0;
    }
    if (rc != reg::kWrongType) return outcome(rc, argv[2], argv[3]);
    if (reg::read_dword(argv[2], argv[3], number) == reg::kOk) {
      std::printf("%u\n", number);
      return 0;
    }
    return outcome(rc, argv[2], argv[3]);
  }
  return usage();
}
