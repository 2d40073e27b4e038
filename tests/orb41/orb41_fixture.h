// ORB41's screens against the simulated ORB41 meter on COM 1 (a
// pseudo-terminal), with the English texts of the shipped language file and
// the program's own switches: communication errors show in the message
// window, which a test answers (see when_popup()).
#pragma once

#include <string>
#include <vector>

#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/ui_driver.h"
#include "tests/vexa/vexa_fixture.h"

namespace orbtest {

class Orb41Screens : public VexaProgram {
 protected:
  static constexpr int kCom = 1;

  void SetUp() override;
  void TearDown() override;

  // The value a numeric control shows.
  static double value(int panel, int control);
  // Presses OK on the next message window and keeps its text in `message`
  // (several: in the order they came).
  void expect_message();
  std::vector<std::string> messages_;

  PtyPair pair_;
  SimulatedOrb41 meter_;
};

}  // namespace orbtest
