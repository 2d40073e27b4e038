// Baud rates that have no termios constant. Kept apart because the kernel's
// termios2 header cannot be included beside <termios.h>.
#pragma once

namespace plat::serial::detail {

// Sets input and output rate of the open port `fd` to `baud`; 0 or -errno.
int set_custom_rate(int fd, int baud);

}  // namespace plat::serial::detail
