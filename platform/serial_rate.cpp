/*
 * Sets an arbitrary baud rate through the kernel's termios2 interface: the rate bits of c_cflag
 * are replaced by BOTHER in both directions and the number goes into c_ispeed and c_ospeed.
 */
#include "platform/serial_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace plat::serial::detail {

int set_custom_rate(int fd, int baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -errno;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &tio) != 0) return -errno;
  return 0;
}

}  // namespace plat::serial::detail
