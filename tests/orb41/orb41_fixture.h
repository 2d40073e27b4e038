// ORB41's screens against the simulated ORB41 meter on COM 1 (a
// pseudo-terminal), with the English texts of the shipped language file and
// the program's own switches: communication errors show in the message
// window, which a test answers (see when_popup()).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"

namespace orbtest {

// A reset behind the password, with kPassword stored: the wrong password
// (refused with a message), the window left with Exit (nothing said), the
// right one.
struct PasswordCase {
  const char* what;
  const char* typed;  // nullptr: the password window is left with Exit
  bool cleared;
  bool message;
};
inline constexpr const char* kPassword = "s3cret";
inline constexpr PasswordCase kPasswordCases[] = {
    {"wrong", "secret", false, true},
    {"cancelled", nullptr, false, false},
    {"right", "s3cret", true, false},
};

class Orb41Screens : public VexaProgram {
 protected:
  static constexpr int kCom = 1;

  void SetUp() override;
  void TearDown() override;

  // The value a numeric control shows.
  static double value(int panel, int control);
  // The lowest and the topmost popup (0 when none is up): a screen lies
  // under any password or message window it opens.
  static int lowest_popup();
  static int top_popup();
  // Stores `password` as the program's password, with a light work factor
  // that keeps the checks quick.
  static void store_password(const std::string& password);
  // Answers the next password window: types `typed`, or leaves it with Exit
  // when it is null.
  static void answer_password(const char* typed);
  // The writes (function 16) the meter has served so far, and how many
  // requests of `function` at `address` it has.
  std::vector<ModbusPeer::Request> writes();
  int served(int function, int address);
  // Presses OK on the next message window and keeps its text in `message`
  // (several: in the order they came).
  void expect_message();
  std::vector<std::string> messages_;
  // Accepts the next message that a printout gives (its button is the
  // dialogs' OK, TXT_OK) and keeps its title and text in `print_messages_`; `seen` runs
  // first, while it shows.
  struct Message {
    std::string title;
    std::string text;
  };
  void expect_print_message(std::function<void()> seen = nullptr);
  std::vector<Message> print_messages_;

  PtyPair pair_;
  SimulatedOrb41 meter_;
};

}  // namespace orbtest
