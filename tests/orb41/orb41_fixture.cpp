/*
 * Shared setup and helpers for the ORB41 screen tests. SetUp prepares the program's globals,
 * English labels and the serial link to the simulated meter before any screen opens. The helpers
 * read panels and the popup stack, store a password under the program's registry key, queue
 * answers for password and message popups, and filter the meter's request log.
 */
#include "tests/orb41/orb41_fixture.h"

#include <utility>

#include "platform/registry.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace orbtest {

void Orb41Screens::SetUp() {
  VexaProgram::SetUp();
  // The program name is also the registry key under which store_password writes.
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  VEXA_Visualiza_errores_comunicacion = 1;
  std::vector<std::string> english;
  // Table 2 is loaded as the English labels that etiqueta returns in the tests.
  ASSERT_EQ(Vexa_Leer_Tabla_Idioma(2, english), 0);
  Vexa_Establecer_Etiquetas(english);
  // Maps kCom onto the pair; the meter serves the other end.
  pair_.map_com(kCom);
  meter_.start_serial(pair_.peer_end());
  // A fresh session for each test, so no state carries over between tests.
  ORB41_Sesion = ORB41_Sesion_t {};
}

void Orb41Screens::TearDown() { VexaProgram::TearDown(); }

// -1.0 is returned if get_ctrl_val does not set v.
double Orb41Screens::value(int panel, int control) {
  double v = -1.0;
  plat::ui::get_ctrl_val(panel, control, v);
  return v;
}

// The front of the stack is the first popup opened, usually the screen itself.
int Orb41Screens::lowest_popup() {
  const auto stack = plat::ui::popup_stack();
  return stack.empty() ? 0 : stack.front();
}

int Orb41Screens::top_popup() {
  const auto stack = plat::ui::popup_stack();
  return stack.empty() ? 0 : stack.back();
}

void Orb41Screens::store_password(const std::string& password) {
  const std::string key = "SOFTWARE\\" + NOMBRE_PROGRAMA;
  // Iterations goes under a Password subkey; the encrypted text goes under Main.
  ASSERT_EQ(plat::registry::write_dword(key + "\\Password", "Iterations", 10000), plat::registry::kOk);
  std::string stored;
  ASSERT_EQ(Vexa_GEN_Password_Cifrar(password, stored), 0);
  ASSERT_EQ(plat::registry::write_string(key, "Main", stored), plat::registry::kOk);
}

// The password popup is recognized by its etiqueta(211) control; nullptr answers with the
// etiqueta(5) button instead of typing.
void Orb41Screens::answer_password(const char* typed) {
  when_popup([](int popup) { return ui::find_control(popup, etiqueta(211)) != 0; },
             [typed](int popup) {
               if (typed != nullptr) {
                 ui::type(popup, ui::find_control(popup, etiqueta(211)), typed);
               } else {
                 ui::click(popup, ui::find_control(popup, etiqueta(5)));
               }
             });
}

// For example, served(4, 100) counts reads of the block at address 100.
int Orb41Screens::served(int function, int address) {
  int n = 0;
  for (const auto& r : meter_.requests()) {
    if (r.function == function && r.address == address) ++n;
  }
  return n;
}

// Keeps only requests with function code 16.
std::vector<ModbusPeer::Request> Orb41Screens::writes() {
  std::vector<ModbusPeer::Request> w;
  for (const auto& r : meter_.requests()) {
    if (r.function == 16) w.push_back(r);
  }
  return w;
}

// Records the message text, then clicks OK so the screen can continue.
void Orb41Screens::expect_message() {
  when_popup([](int popup) { return ui::find_control(popup, "OK") != 0; },
             [this](int popup) {
               messages_.push_back(ui::popup_message(popup));
               ui::click(popup, ui::find_control(popup, "OK"));
             });
}

// seen runs while the popup is still up, before the message is recorded and dismissed.
void Orb41Screens::expect_print_message(std::function<void()> seen) {
  when_popup([](int popup) { return ui::find_control(popup, etiqueta(TXT_OK)) != 0; },
             [this, seen = std::move(seen)](int popup) {
               if (seen) seen();
               print_messages_.push_back({ui::popup_title(popup), ui::popup_message(popup)});
               ui::click(popup, ui::find_control(popup, etiqueta(TXT_OK)));
             });
}

}  // namespace orbtest
