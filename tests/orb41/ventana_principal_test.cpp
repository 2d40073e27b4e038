/*
 * Drives ORB41's whole start-up and main window through the UI test driver. Each test first queues
 * answers with `when` or `when_popup`, then calls `run`, which starts ORB41_main and, once the
 * main window shows with no popup open, runs the test's steps and leaves through the Exit button.
 * The steps copy control texts and menu-bar attributes into captured locals, and the test checks
 * these after the program returns. SetUp stores language "2" in the settings store and puts the
 * clock on manual. It also removes every tray icon and zeroes the program's two icon globals, so a
 * run begins with no icons of its own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/temp_dir.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// ORB41 started as a user starts it, with English chosen earlier; the
// pickers and the window are operated from inside the program's own loops.
class MainWindow : public orbtest::Orb41Screens {
 protected:
  void SetUp() override {
    Orb41Screens::SetUp();
    // Language "2" gives the English texts that the literal titles "Port", "Identity" and "TCP/IP
    // Port" and the expected strings depend on; tests that need another language overwrite this
    // value before their own run.
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", "2"), plat::registry::kOk);
    // The splash's 1.5 s need not be waited for.
    plat::sys::clock_set_manual(true);
    // The program installs its tray icons itself.
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    // With the icons removed and these globals zeroed, any tray icon present after a run is one
    // the program made, and the first test expects none to be left after Exit.
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
  }

  // Returns the first visible panel whose title matches exactly, or 0 when none does; the `when`
  // conditions test for 0, so a picker counts as open only while a panel with that exact title is
  // visible.
  static int panel_titled(const std::string& title) {
    for (int p : orbtest::ui::visible_panels()) {
      std::string t;
      ui::get_panel_attr(p, ui::Attr::kTitle, t);
      if (t == title) return p;
    }
    return 0;
  }

  // Answers the start-up pickers: the port's item `port_index` (COM 1 is
  // 0, TCP/IP 16) and the identity typed.
  static void answer_pickers(int port_index, const std::string& identity) {
    // The Port picker's answer waits until its panel appears, then sets ring control 2 to
    // `port_index` and clicks Accept; index 2, for example, makes the main window show "COM : 3".
    when([] { return panel_titled("Port") != 0; },
         [port_index] {
           const int p = panel_titled("Port");
           EXPECT_TRUE(orbtest::ui::pick_ring_item(p, 2, port_index));
           EXPECT_TRUE(orbtest::ui::click(p, orbtest::ui::find_control(p, "Accept")));
         });
    // Registered straight after the port answer, and it too waits for its own panel, so the order
    // of the pickers at start-up does not matter to this helper; the identity goes into control 2
    // of that panel.
    answer_identity(identity);
  }
  static void answer_identity(const std::string& identity) {
    when([] { return panel_titled("Identity") != 0; },
         [identity] { EXPECT_TRUE(orbtest::ui::type(panel_titled("Identity"), 2, identity)); });
  }

  static std::string text(int control) {
    std::string t;
    // Reads the main panel, so it is only called from inside `run`'s steps, while
    // principal.panel_principal names a live panel.
    ui::get_ctrl_val(principal.panel_principal, control, t);
    return t;
  }
  static int menu(int item, ui::MenuAttr attr) {
    // The value starts at -1, which no test expects, while 1 and 0 are what the tests compare with
    // for dimmed or checked and for not.
    int v = -1;
    ui::get_menu_bar_attr(principal.barra_de_menu, item, attr, v);
    return v;
  }

  // Runs `steps` once the main window shows, then leaves the program
  // through its Exit button; returns what the program returned.
  int run(const std::function<void()>& steps) {
    // Steps start only when the main panel and its menu bar both exist and the popup stack is
    // empty, so they never run while a start-up dialog is still up.
    when(
        [] {
          return principal.panel_principal > 0 && ui::panel_exists(principal.panel_principal) &&
                 principal.barra_de_menu > 0 && ui::popup_stack().empty();
        },
        [steps] {
          steps();
          // Button 1 answers the confirmation that Exit raises; a test that refuses with
          // answer_next_popup(2) inside its steps uses that answer on its own Exit click, so this
          // queued 1 still ends the run.
          orbtest::ui::answer_next_popup(1);
          orbtest::ui::click(principal.panel_principal, PRINCIPAL_SALIR);
        });
    // A writable name and a null-terminated argv with argc 1 stand in for a plain start; the
    // return value is what the tests compare with 0.
    char name[] = "ORB41";
    char* argv[] = {name, nullptr};
    return ORB41_main(1, argv);
  }
};

TEST_F(MainWindow, StartsWithThePortAndIdentityChosenAndEndsThroughExit) {
  // Port item 2 and identity "7" give "COM : 3" and "Id : 7"; the baud shows 9600 without being
  // chosen, and the telephone stays empty because no modem was enabled.
  answer_pickers(2, "7");
  std::string com, id, baud, tel, title;
  const int rc = run([&] {
    com = text(PRINCIPAL_COM);
    id = text(PRINCIPAL_ID);
    baud = text(PRINCIPAL_VELOCIDAD);
    tel = text(PRINCIPAL_TELEFONO);
    ui::get_panel_attr(principal.panel_principal, ui::Attr::kTitle, title);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(com, "COM : 3");
  EXPECT_EQ(id, "Id : 7");
  EXPECT_EQ(baud, "Baud : 9600");
  EXPECT_EQ(tel, "");
  EXPECT_EQ(title, "ORB41 v 2.1.0");
  // Everything the run made is gone.
  EXPECT_FALSE(ui::panel_exists(principal.panel_principal));
  EXPECT_TRUE(plat::tray::icons().empty());
}

// A settings file holding a line the store cannot read keeps nothing written
// to it: the user is told at start, before anything is chosen, which file and
// line, in the language chosen, in a window that waits for its OK. The file
// is left as it was.
TEST_F(MainWindow, ABrokenSettingsFileIsNamedWithItsLineAtStart) {
  const std::string path = plat::registry::store_path();
  std::string file = orbtest::read_file(path);
  const auto line = std::count(file.begin(), file.end(), '\n') + 1;
  file += "\"Broken\"=\"no closing quote\n";
  orbtest::write_file(path, file);
  std::string title, message;
  bool before_pickers = false;
  // Any open dialog is taken; before_pickers records whether the Port picker was still absent when
  // the warning showed, which is what proves the warning comes before anything is chosen.
  when_popup([](int popup) { return ui::detail::dialog_info(popup).open; },
             [&](int popup) {
               title = orbtest::ui::popup_title(popup);
               message = orbtest::ui::popup_message(popup);
               before_pickers = panel_titled("Port") == 0;
               orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
             });
  answer_pickers(0, "1");
  EXPECT_EQ(run([] {}), 0);
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(message, "The settings file cannot be read:\n" + path + ", line " + std::to_string(line) +
                         "\nUntil it is mended, the settings you change (the language, for one) are not kept.");
  EXPECT_TRUE(before_pickers);
  // The file reads back exactly as written, broken line included, so the program neither rewrote
  // it nor dropped the line.
  EXPECT_EQ(orbtest::read_file(path), file);
}

TEST_F(MainWindow, ExitAskedAndRefusedKeepsTheProgramRunning) {
  answer_pickers(0, "1");
  bool still_there = false;
  const int rc = run([&] {
    // Button 2 refuses the confirmation; the panel is checked right after the click, while the
    // program is still inside the same run.
    orbtest::ui::answer_next_popup(2);  // No
    orbtest::ui::click(principal.panel_principal, PRINCIPAL_SALIR);
    still_there = ui::panel_exists(principal.panel_principal);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(still_there);
}

TEST_F(MainWindow, TcpIpFromThePortMenuAndBack) {
  answer_pickers(0, "1");
  std::string com_tcp, baud_tcp, com_serial;
  int baud_dimmed = -1, modem_dimmed = -1, tel_dimmed = -1, undimmed = -1;
  const int rc = run([&] {
    orbtest::ui::answer_next_popup(1, "10.0.0.5");
    // The TCP port picker sits inside the main window.
    when([] { return panel_titled("TCP/IP Port") != 0; },
         [] { orbtest::ui::type(panel_titled("TCP/IP Port"), 2, "502"); });
    ui::activate_menu_item(principal.barra_de_menu, MENU_PUERTO_TCPIP);
    com_tcp = text(PRINCIPAL_COM);
    baud_tcp = text(PRINCIPAL_VELOCIDAD);
    baud_dimmed = menu(MENU_VELOCIDAD, ui::MenuAttr::kDimmed);
    modem_dimmed = menu(MENU_MODEM, ui::MenuAttr::kDimmed);
    tel_dimmed = menu(MENU_MODEM_TELEFONO, ui::MenuAttr::kDimmed);
    ui::activate_menu_item(principal.barra_de_menu, MENU_PUERTO_COM3);
    com_serial = text(PRINCIPAL_COM);
    // The two reads are added so one value checks both menus: it is 0 when COM 3 has undimmed both
    // Speed and Modem.
    undimmed = menu(MENU_VELOCIDAD, ui::MenuAttr::kDimmed) + menu(MENU_MODEM, ui::MenuAttr::kDimmed);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(com_tcp, "10.0.0.5:502");
  EXPECT_EQ(baud_tcp, "");
  EXPECT_EQ(baud_dimmed, 1);
  EXPECT_EQ(modem_dimmed, 1);
  EXPECT_EQ(tel_dimmed, 1);
  EXPECT_EQ(com_serial, "COM : 3");
  EXPECT_EQ(undimmed, 0);
}

TEST_F(MainWindow, CancelledHostLeavesThePortAsItWas) {
  // Starts on COM 2 (item 1); cancelling the host popup with button 2 must leave "COM : 2" shown
  // and the COM 2 item still checked.
  answer_pickers(1, "1");
  std::string com;
  int com2_checked = -1;
  run([&] {
    orbtest::ui::answer_next_popup(2, "10.0.0.5");
    ui::activate_menu_item(principal.barra_de_menu, MENU_PUERTO_TCPIP);
    com = text(PRINCIPAL_COM);
    com2_checked = menu(MENU_PUERTO_COM2, ui::MenuAttr::kChecked);
  });
  EXPECT_EQ(com, "COM : 2");
  EXPECT_EQ(com2_checked, 1);
}

TEST_F(MainWindow, SpeedAndIdentityMenus) {
  answer_pickers(0, "1");
  std::string baud, id;
  int checked_1200 = -1, checked_9600 = -1;
  run([&] {
    ui::activate_menu_item(principal.barra_de_menu, MENU_VELOCIDAD_1200);
    baud = text(PRINCIPAL_VELOCIDAD);
    checked_1200 = menu(MENU_VELOCIDAD_1200, ui::MenuAttr::kChecked);
    checked_9600 = menu(MENU_VELOCIDAD_9600, ui::MenuAttr::kChecked);
    // Queued before the menu item is activated, because the identity picker opens inside that
    // activation and must find its answer already waiting.
    answer_identity("42");
    ui::activate_menu_item(principal.barra_de_menu, MENU_IDENTIDAD_VALOR);
    id = text(PRINCIPAL_ID);
  });
  EXPECT_EQ(baud, "Baud : 1200");
  EXPECT_EQ(checked_1200, 1);
  EXPECT_EQ(checked_9600, 0);
  EXPECT_EQ(id, "Id : 42");
}

TEST_F(MainWindow, ModemSwitchAsksTheNumberAndOffForgetsIt) {
  answer_pickers(0, "1");
  std::string tel_on, tel_off;
  int checked_on = -1, hangup_on = -1, checked_off = -1, hangup_off = -1;
  run([&] {
    // Enabling the modem asks for the number in a popup; the second activation of the same item
    // switches the modem off, clears the telephone text and dims the hang-up item again.
    orbtest::ui::answer_next_popup(1, "912345678");
    ui::activate_menu_item(principal.barra_de_menu, MENU_MODEM_HABILITADO);
    tel_on = text(PRINCIPAL_TELEFONO);
    checked_on = menu(MENU_MODEM_HABILITADO, ui::MenuAttr::kChecked);
    hangup_on = menu(MENU_MODEM_COLGAR, ui::MenuAttr::kDimmed);
    ui::activate_menu_item(principal.barra_de_menu, MENU_MODEM_HABILITADO);
    tel_off = text(PRINCIPAL_TELEFONO);
    checked_off = menu(MENU_MODEM_HABILITADO, ui::MenuAttr::kChecked);
    hangup_off = menu(MENU_MODEM_COLGAR, ui::MenuAttr::kDimmed);
  });
  EXPECT_EQ(tel_on, "Telephone : 912345678");
  EXPECT_EQ(checked_on, 1);
  EXPECT_EQ(hangup_on, 0);
  EXPECT_EQ(tel_off, "");
  EXPECT_EQ(checked_off, 0);
  EXPECT_EQ(hangup_off, 1);
}

TEST_F(MainWindow, LanguageChosenFromTheMenuIsStoredForTheNextStart) {
  answer_pickers(0, "1");
  run([&] {
    // The language panel and its Accept button are found through etiqueta because their texts
    // follow the language in use; ring index 2 is stored as "3", since ring values start at 1.
    when([] { return panel_titled(etiqueta(341)) != 0; },
         [] {
           const int p = panel_titled(etiqueta(341));
           orbtest::ui::pick_ring_item(p, 2, 2);  // Deutsch
           orbtest::ui::click(p, orbtest::ui::find_control(p, etiqueta(10)));
         });
    ui::activate_menu_item(principal.barra_de_menu, MENU_INFORMACION_IDIOMA);
  });
  std::string stored;
  ASSERT_EQ(plat::registry::read_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", stored), plat::registry::kOk);
  EXPECT_EQ(stored, "3");
}

// The language item opens on the language in use, in each of the five:
// Accept alone keeps it.
TEST_F(MainWindow, TheLanguageItemOpensOnTheLanguageInUse) {
  const struct {
    int language;
    const char* name;
  } cases[] = {{1, "Español"}, {2, "English"}, {3, "Deutsch"}, {4, "Português"}, {5, "Italiano"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stored = std::to_string(c.language);
    // Each case stores its language before its own run, so the pickers and the language panel are
    // found under their translated titles.
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", stored),
              plat::registry::kOk);
    when([] { return panel_titled(etiqueta(TXT_PUERTO)) != 0; },
         [] {
           const int p = panel_titled(etiqueta(TXT_PUERTO));
           orbtest::ui::pick_ring_item(p, 2, 0);  // COM 1
           orbtest::ui::click(p, orbtest::ui::find_control(p, etiqueta(TXT_ACEPTAR)));
         });
    when([] { return panel_titled(etiqueta(TXT_IDENTIDAD)) != 0; },
         [] { orbtest::ui::type(panel_titled(etiqueta(TXT_IDENTIDAD)), 2, "1"); });
    int selected = 0;
    std::string shown;
    EXPECT_EQ(run([&] {
                when([] { return panel_titled(etiqueta(TXT_IDIOMA)) != 0; },
                     [&] {
                       const int p = panel_titled(etiqueta(TXT_IDIOMA));
                       // The ring's value must equal the stored language number, and the text it
                       // shows must be that language's name.
                       ui::get_ctrl_val(p, 2, selected);
                       shown = orbtest::ui::text_of(p, 2);
                       orbtest::ui::click(p, orbtest::ui::find_control(p, etiqueta(TXT_ACEPTAR)));
                     });
                ui::activate_menu_item(principal.barra_de_menu, MENU_INFORMACION_IDIOMA);
              }),
              0);
    EXPECT_EQ(selected, c.language);
    EXPECT_EQ(shown, c.name);
    std::string after;
    ASSERT_EQ(plat::registry::read_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", after), plat::registry::kOk);
    // Accept without a change must leave the stored value as it was.
    EXPECT_EQ(after, stored);
  }
}

TEST_F(MainWindow, TcpIpChosenAtStartUpAsksForTheHostAndPort) {
  // Queued before the pickers because choosing item 16 at start-up raises the host popup and the
  // TCP/IP Port panel during start-up itself.
  orbtest::ui::answer_next_popup(1, "meter.local");
  when([] { return panel_titled("TCP/IP Port") != 0; },
       [] { orbtest::ui::type(panel_titled("TCP/IP Port"), 2, "30000"); });
  answer_pickers(16, "1");
  std::string com;
  int baud_dimmed = -1;
  run([&] {
    com = text(PRINCIPAL_COM);
    baud_dimmed = menu(MENU_VELOCIDAD, ui::MenuAttr::kDimmed);
  });
  EXPECT_EQ(com, "meter.local:30000");
  EXPECT_EQ(baud_dimmed, 1);
}

// In each language: the TCP/IP host prompt at start-up has the buttons of
// the program's other dialogs, and Qt's own texts (an entry field's context
// menu) come from Qt's catalogue of that language.
TEST_F(MainWindow, TheTcpIpPromptAndQtsOwnTextsSpeakTheChosenLanguage) {
  // Qt's untranslated source text for the context menu's Undo item; only the English run should
  // get it back unchanged.
  const std::string undo = "&Undo";  // Qt's English
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", std::to_string(language)),
              plat::registry::kOk);
    std::vector<std::string> buttons, expected;
    std::string qt_undo;
    when([] { return panel_titled(etiqueta(TXT_PUERTO)) != 0; },
         [] {
           const int p = panel_titled(etiqueta(TXT_PUERTO));
           orbtest::ui::pick_ring_item(p, 2, 16);  // TCP/IP
           orbtest::ui::click(p, orbtest::ui::find_control(p, etiqueta(TXT_ACEPTAR)));
         });
    // The host prompt is found by the literal title "TCP/IP" in every language, and its two
    // buttons must read the program's own Accept and Cancel texts.
    when([] { return panel_titled("TCP/IP") != 0; },
         [&] {
           const int p = panel_titled("TCP/IP");
           const auto d = ui::detail::dialog_info(p);
           buttons = {orbtest::ui::text_of(p, d.buttons[0]), orbtest::ui::text_of(p, d.buttons[1])};
           expected = {etiqueta(TXT_ACEPTAR), etiqueta(TXT_CANCELAR)};
           // Translated while the prompt is open inside the program's run, so the result reflects
           // the Qt catalogue loaded for the chosen language.
           qt_undo = QCoreApplication::translate("QLineEdit", undo.c_str()).toStdString();
           // The second button cancels the prompt, and start-up then goes on to the identity
           // picker queued below.
           orbtest::ui::click(p, d.buttons[1]);
         });
    when([] { return panel_titled(etiqueta(TXT_IDENTIDAD)) != 0; },
         [] { orbtest::ui::type(panel_titled(etiqueta(TXT_IDENTIDAD)), 2, "1"); });
    EXPECT_EQ(run([] {}), 0);
    EXPECT_EQ(buttons, expected);
    if (language == 2) {
      EXPECT_EQ(qt_undo, undo);
    } else {
      EXPECT_NE(qt_undo, undo);
      EXPECT_FALSE(qt_undo.empty());
    }
  }
}

}  // namespace
