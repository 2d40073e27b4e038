/*
 * Starts socat with two raw, non-echoing pseudo-terminals linked to paths in a temporary
 * directory. The constructor waits up to 5 for both links to appear, then opens each end and keeps
 * the descriptors until destruction. It throws if the links never appear or either open fails.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/serial.h"
#include "tests/support/within.h"

namespace orbtest {

PtyPair::PtyPair() : app_(dir_.file("app")), peer_(dir_.file("peer")) {
  socat_.start({"/usr/bin/socat", "pty,rawer,echo=0,link=" + app_, "pty,rawer,echo=0,link=" + peer_}, false);
  if (!within(5, [&] { return ::access(app_.c_str(), F_OK) == 0 && ::access(peer_.c_str(), F_OK) == 0; })) {
    throw std::runtime_error("socat did not create the ptys");
  }
  // O_NONBLOCK keeps these opens from blocking. O_CLOEXEC keeps the descriptors out of child
  // processes.
  hold_app_ = ::open(app_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  hold_peer_ = ::open(peer_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (hold_app_ < 0 || hold_peer_ < 0) throw std::runtime_error("cannot open the ptys");
}

PtyPair::~PtyPair() {
  // socat is stopped before the held descriptors are closed.
  socat_.stop();
  if (hold_app_ >= 0) ::close(hold_app_);
  if (hold_peer_ >= 0) ::close(hold_peer_);
}

void PtyPair::map_com(int com) const {
  if (plat::serial::map_com(com, app_) != plat::serial::kOk) throw std::runtime_error("cannot map the COM port");
}

}  // namespace orbtest
