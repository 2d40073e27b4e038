// A program as the common library sees it: ORB41's switches, a text table
// with the texts the library shows, a directory of its own with the icons
// beside it (comm.log is written there), and the tray icons installed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "vexa/linea_rtu.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace orbtest {

class VexaProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
    VEXA_CLIENTE = 0;
    VEXA_Visualiza_errores_comunicacion = 1;
    VEXA_Loggea_errores_comunicacion = 0;
    std::vector<std::string> t(230);
    t[5] = "Exit";
    t[21] = "Error";
    t[22] = "Error in COM port";
    t[23] = "Error when writing to the port";
    t[24] = "No answer";
    t[25] = "CRC error";
    t[86] = "Cancel";
    t[138] = "Modem";
    t[139] = "Time-out error";
    t[140] = "Modem not found";
    t[141] = "Looking for the modem ...";
    t[142] = "Modem found";
    t[143] = "Dialling ...";
    t[144] = "Connecting ...";
    t[145] = "The number is busy";
    t[146] = "The called modem does not answer";
    t[147] = "No dial tone";
    t[148] = "Carrier not found";
    t[149] = "Cannot get through by modem";
    t[224] = "Hang up";
    t[226] = "Cannot work at the desired speed";
    Vexa_Establecer_Etiquetas(t);
    old_dir_ = plat::sys::current_dir();
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    for (const char* icon :
         {"trffc_a.ico", "trffc_b.ico", "trffc_c.ico", "trffc_d.ico", "phone_a.ico", "phone_b.ico", "phone_c.ico"}) {
      write_file(dir_.file(icon), read_file(std::string(ORB_SOURCE_DIR) + "/resources/" + icon));
    }
    ASSERT_EQ(Vexa_GEN_Presenta_iconos_comunicaciones(), 0);
    // A case of its own starts on lines where nothing earlier is to come.
    ModbusPeer::on_clear_requests() = [] { Vexa_Linea_Rtu::olvidar_todas(); };
  }

  void TearDown() override {
    ModbusPeer::on_clear_requests() = nullptr;
    Vexa_Linea_Rtu::olvidar_todas();
    ++generation();
    Vexa_Colgar_Modem();
    for (int icon : {icono_comunicaciones_barra_tareas, icono_modem_barra_tareas}) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
    plat::sys::set_io_time_scale(1.0);
    ASSERT_EQ(::chdir(old_dir_.c_str()), 0);
  }

  std::string log() const { return read_file(dir_.file("comm.log")); }

  // Forgets what the line on COM `com` may still bring: a case that puts
  // another meter on the same pseudo-terminal starts on a line in step.
  static void fresh_line(int com) { Vexa_Linea_Rtu::de(plat::serial::com_device(com)) = Vexa_Linea_Rtu {}; }

  // The text table as it is, with these texts put in (growing it as far as
  // they need).
  static void with_texts(const std::map<int, std::string>& texts) {
    std::vector<std::string> t;
    t.reserve(static_cast<std::size_t>(Vexa_Numero_Etiquetas()));
    for (int i = 0; i < Vexa_Numero_Etiquetas(); ++i) t.push_back(etiqueta(i));
    if (!texts.empty() && static_cast<int>(t.size()) <= texts.rbegin()->first) {
      t.resize(static_cast<std::size_t>(texts.rbegin()->first) + 1);
    }
    for (const auto& [n, text] : texts) t[static_cast<std::size_t>(n)] = text;
    Vexa_Establecer_Etiquetas(t);
  }

 public:
  // Counts the tests, so that steps queued by one never act in the next.
  static int& generation() {
    static int g = 0;
    return g;
  }

  // Runs `action` once `ready` holds, from inside whatever loop the program
  // is waiting in, looking again every 10 ms. A step must not wait itself:
  // the program's loop runs only between steps. A step whose moment never
  // comes (about 20 s) fails the test and ends the innermost loop, so that
  // the test ends instead of hanging.
  static void when(const std::function<bool()>& ready, const std::function<void()>& action, int tries = 2000) {
    const int test = generation();
    ui::post_after(0.01, [ready, action, tries, test] {
      // A look left over from an earlier test does nothing.
      if (test != generation()) return;
      if (ready()) {
        action();
      } else if (tries > 1) {
        when(ready, action, tries - 1);
      } else {
        ADD_FAILURE() << "a queued step never found its moment";
        plat::ui::quit_user_interface(-1);
      }
    });
  }
  // The same for the topmost popup.
  static void when_popup(const std::function<bool(int popup)>& ready, const std::function<void(int popup)>& action,
                         int tries = 500) {
    when(
        [ready] {
          const auto stack = plat::ui::popup_stack();
          return !stack.empty() && ready(stack.back());
        },
        [action] { action(plat::ui::popup_stack().back()); }, tries);
  }
  // The next message window shown is counted in `shown` and closed with OK.
  static void close_next_popup(int& shown, int tries = 6000) {
    when_popup([](int) { return true; },
               [&shown](int popup) {
                 ++shown;
                 ui::click(popup, ui::find_control(popup, "OK"));
               },
               tries);
  }
  // Steps done from inside the program's loop, each once its condition
  // holds and the one before it has been done.
  struct Step {
    std::function<bool()> ready;
    std::function<void()> action;
  };
  static void in_order(std::vector<Step> steps, std::size_t i = 0) {
    if (i >= steps.size()) return;
    const Step step = steps[i];
    when(step.ready, [step, steps = std::move(steps), i] {
      step.action();
      in_order(steps, i + 1);
    });
  }

 protected:
  TempDir dir_;
  std::string old_dir_;
};

}  // namespace orbtest
