// A simulated device (tests/support/simulated_devices.h, or the generic
// Modbus peer itself) on the line a test is run for: a pseudo-terminal mapped
// to COM 2, or loopback TCP with RTU framing. Failures are neither shown nor logged unless a test turns the
// switches on; instantiate derived fixtures with ORB41_ON_EACH_LINE.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sys.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/orb41_link.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"

namespace orbtest {

inline void start_rtu_over_tcp(ModbusPeer& peer) { peer.start_tcp(true); }
inline void start_rtu_over_tcp(SimulatedDevice& device) { device.start_tcp(); }

template <class Device>
class DeviceOnEachLine : public VexaProgram, public ::testing::WithParamInterface<Line> {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    VEXA_Visualiza_errores_comunicacion = 0;
    if (GetParam() == Line::kSerial) {
      pair_ = std::make_unique<PtyPair>();
      pair_->map_com(kCom);
      device_.start_serial(pair_->peer_end());
    } else {
      start_rtu_over_tcp(device_);
      host_ = "127.0.0.1";
      tport_ = device_.tcp_port();
      plat::sys::clock_set_manual(true);  // the fixed pauses around a TCP request
    }
  }
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    plat::sys::set_io_time_scale(1.0);
    VexaProgram::TearDown();
  }

  static constexpr int kCom = 2;
  std::unique_ptr<PtyPair> pair_;
  Device device_;
  int com_ = kCom;
  int vel_ = 9600;
  std::string tel_;
  std::string host_;
  int tport_ = 0;
};

}  // namespace orbtest
