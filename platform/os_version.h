// What the programs ask the operating system about itself.
#pragma once

#include <cstdint>

#include "platform/registry.h"
#include "platform/settings.h"

namespace plat::os {

// The platform identifier the programs are told: 2 for the NT family. It is
// the value "PlatformId" under kPlatformKey, 2 when unset. kOk with `id`
// set; a negative registry code (a store that cannot be read, a value that
// is no number) leaves `id` as it was.
inline int platform_id(int& id) {
  std::uint32_t value = 0;
  const int rc = registry::read_number(kPlatformKey, "PlatformId", value);
  if (rc == registry::kMissing) {
    id = 2;
    return registry::kOk;
  }
  if (rc != registry::kOk) return rc;
  id = static_cast<int>(value);
  return registry::kOk;
}

}  // namespace plat::os
