// Screens that the configuration screen opens over itself, against the
// simulated ORB41 with read faults (tests/support/orb41_meter_faults.py) on
// a line of their own, the clock manual so their 2 s timers tick on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/pantallas.h"
#include "platform/sys.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ui_driver.h"

namespace orbtest {

class FaultyOrb41 {
 public:
  void start_serial(const std::string& device) {
    peer_.set_script(ORB_SOURCE_DIR "/tests/support/orb41_meter_faults.py");
    peer_.start_serial(device);
  }
  std::string control(const std::string& json) { return peer_.control(json); }
  // Reads of blocks holding these map addresses get exception 2.
  void fail_reads(const std::string& addresses) { control(R"({"cmd":"fail_reads","addresses":)" + addresses + "}"); }
  // Requests served so far of `function` at `address` for `count` registers.
  int served(int function, int address, int count) {
    int n = 0;
    for (const auto& r : peer_.requests()) {
      if (r.function == function && r.address == address && r.count == count) ++n;
    }
    return n;
  }
  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }

 private:
  ModbusPeer peer_;
};

// `Medidor`: a FaultyOrb41 with what one screen's tests ask of it.
template <class Medidor>
class OverConfiguration : public Orb41Screens {
 protected:
  static constexpr int kComMedidor = 3;

  void SetUp() override {
    Orb41Screens::SetUp();
    line_.map_com(kComMedidor);
    meter_.start_serial(line_.peer_end());
    plat::sys::clock_set_manual(true);
  }
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    Orb41Screens::TearDown();
  }

  static bool configuration_on_top() { return panel_configuracion > 0 && top_popup() == panel_configuracion; }
  static bool always() { return true; }
  static void tick() { plat::sys::clock_advance(2.0); }

  // Opens the configuration screen, presses `boton`, runs `steps`, and
  // leaves the configuration screen once it is on top again. The
  // configuration screen's result.
  static int run_from(
      const int& boton, std::vector<Step> steps, const std::function<void()>& before_button = [] {}) {
    std::vector<Step> all = {{configuration_on_top, [&boton, before_button] {
                                before_button();
                                ui::click(panel_configuracion, boton);
                              }}};
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back({configuration_on_top, [] { ui::click(panel_configuracion, ORB41_CONF_SALIR); }});
    in_order(all);
    unsigned char identity = 0;
    int baud = 0, protocol = 0, tcp_port = 0;
    std::string host;
    return Vexa_ORB41_Configuracion(kComMedidor, 1, 9600, "", "", &identity, &baud, &protocol, &tcp_port, &host, 3, "",
                                    0);
  }

  PtyPair line_;
  Medidor meter_;
};

// A counter screen's read failing at its opening or while it is open.
struct Failure {
  const char* name;
  bool at_opening;
  std::vector<int> stack_at_message;  // 1 the configuration screen, 2 this screen, 3 the message
};
inline void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

}  // namespace orbtest
