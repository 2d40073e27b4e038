// The generic Modbus peer (tools/modbus_peer.py) on the line a test is run
// for: a pseudo-terminal mapped to COM 2, or loopback TCP with RTU framing.
// Failures are neither shown nor logged unless a test turns the switches on;
// instantiate derived fixtures with ORB41_ON_EACH_LINE.
#pragma once

#include "tests/support/device_on_each_line.h"
#include "tests/support/modbus_peer.h"

namespace orbtest {

class PeerOnEachLine : public DeviceOnEachLine<ModbusPeer> {
 protected:
  ModbusPeer& peer_ = device_;
};

}  // namespace orbtest
