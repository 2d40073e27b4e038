/*
 * Drives the program's message window and tray icons, with each test registering a popup handler
 * through when_popup before the call that opens a window. The handler reads the window and presses
 * its button while that call waits, and the test then checks what was seen, the popup stack and
 * the log. The switches VEXA_Visualiza_errores_comunicacion and VEXA_Loggea_errores_comunicacion,
 * the label list and the tray icon globals are shared state that the tests set before each call.
 */
#include "vexa/mensajes.h"

#include <gtest/gtest.h>

#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"

namespace ui = plat::ui;

namespace {

// The fixture adds no members, so set-up and teardown of the program come from VexaProgram alone.
class MessageWindow : public orbtest::VexaProgram {};

// The window's geometry as it was while shown, and its texts.
struct Seen {
  int width = 0;
  int text_width = 0;
  int button_left = 0;
  std::string title;
  std::string message;
};

// Must be called before the message call: the predicate accepts any popup, and the handler fills
// seen while the window is still up, then presses OK to end it.
void look_and_press_ok(Seen& seen) {
  MessageWindow::when_popup([](int) { return true; },
                            [&seen](int popup) {
                              ui::get_panel_attr(popup, ui::Attr::kWidth, seen.width);
                              seen.title = orbtest::ui::popup_title(popup);
                              seen.message = orbtest::ui::popup_message(popup);
                              const int ok = orbtest::ui::find_control(popup, "OK");
                              ui::get_attr(popup, ok, ui::Attr::kLeft, seen.button_left);
                              // Takes the control just before OK to be the message text and reads
                              // its width.
                              ui::get_attr(popup, ok - 1, ui::Attr::kWidth, seen.text_width);
                              orbtest::ui::click(popup, ok);
                            });
}

TEST_F(MessageWindow, OkClosesItAndTheButtonSitsInTheMiddle) {
  // One text is very short and one long, so both the 90-pixel floor and a measured width are
  // tried.
  for (const std::string& text : {std::string("x"), std::string(60, 'W')}) {
    Seen seen;
    look_and_press_ok(seen);
    Vexa_Visualiza_mensaje_de_error("Error - ORB41 v 2.1.0", text);
    EXPECT_EQ(seen.title, "Error - ORB41 v 2.1.0");
    EXPECT_EQ(seen.message, text);
    // For example, a text 60 wide gives w = 90, a window 130 wide, half 65 and a button left of
    // 27, because the cast drops the .5.
    const int w = std::max(seen.text_width, 90);
    EXPECT_EQ(seen.width, w + 40);
    const int half = (w + 40) / 2;  // whole pixels
    EXPECT_EQ(seen.button_left, static_cast<int>(half - 37.5));
    EXPECT_TRUE(ui::popup_stack().empty());
  }
}

// The manual clock moves only when the test moves it: 1.9 s while the window is up, then 0.1 s
// posted 0.05 s later. Ending with a total of exactly 2.0 shows that the window closed itself at
// two seconds with no click.
TEST_F(MessageWindow, ClosesByItselfAfterTwoSeconds) {
  plat::sys::clock_set_manual(true);
  const double start = plat::sys::clock_now();
  bool was_shown = false;
  when_popup([](int) { return true; },
             [&](int) {
               was_shown = true;
               plat::sys::clock_advance(1.9);
               orbtest::ui::post_after(0.05, [] { plat::sys::clock_advance(0.1); });
             });
  Vexa_Visualiza_mensaje_de_error("t", "No answer\n(1196000)");
  EXPECT_TRUE(was_shown);
  EXPECT_DOUBLE_EQ(plat::sys::clock_now() - start, 2.0);
  EXPECT_TRUE(ui::popup_stack().empty());
}

// With show off, the communication-error text opens no window, and with log on it is written.
// Configuration saved is always shown and never logged, whatever the switches say.
TEST_F(MessageWindow, SwitchesDecideWhatIsShownAndWhatIsLogged) {
  const struct {
    int show;
    int log;
    const char* text;
    bool shown;
    bool logged;
  } cases[] = {
      {0, 0, "No answer\n(1196000)", false, false},
      {0, 0, "Configuration saved", true, false},
      {0, 1, "No answer\n(1196000)", false, true},
      {1, 1, "Meter says: CRC error (2)", true, true},  // the text need not begin with it
      {1, 1, "Configuration saved", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Empties the log so that each case finds only its own line.
    orbtest::write_file(dir_.file("comm.log"), "");
    VEXA_Visualiza_errores_comunicacion = c.show;
    VEXA_Loggea_errores_comunicacion = c.log;
    bool shown = false;
    // A handler is installed only where a window is expected, and otherwise shown stays false.
    if (c.shown) {
      when_popup([](int) { return true; },
                 [&](int popup) {
                   shown = true;
                   orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
                 });
    }
    Vexa_Visualiza_mensaje_de_error("t", c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(ui::popup_stack().empty());
    const std::string line = log();
    EXPECT_EQ(!line.empty(), c.logged) << line;
    if (c.logged) {
      // date, time, the message on one line: its break became a blank
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
      // Characters 2 and 5 are hyphens, and 10, 13 and 16 are a blank and two colons: a
      // ten-character date, then the time.
      EXPECT_EQ(line.substr(2, 1) + line.substr(5, 1), "--");
      EXPECT_EQ(line.substr(10, 1) + line.substr(13, 1) + line.substr(16, 1), " ::");
    }
  }
}

// Only slot 24 holds a text, so the empty slots around it must match nothing, not even the empty
// message.
TEST_F(MessageWindow, EmptyErrorTextsNeverMatch) {
  std::vector<std::string> t(30);
  t[24] = "No answer";  // 22, 23 and 25 left empty, as a careless language file might
  Vexa_Establecer_Etiquetas(t);
  EXPECT_TRUE(Vexa_Es_Error_Comunicacion("x No answer y"));
  EXPECT_FALSE(Vexa_Es_Error_Comunicacion("Configuration saved"));
  EXPECT_FALSE(Vexa_Es_Error_Comunicacion(""));
}

TEST_F(MessageWindow, TrayIconsAndTheirMenu) {
  EXPECT_EQ(plat::tray::image_of(icono_comunicaciones_barra_tareas), "trffc_a.ico");
  EXPECT_EQ(plat::tray::image_of(icono_modem_barra_tareas), "phone_c.ico");
  EXPECT_EQ(plat::tray::tooltip_of(icono_modem_barra_tareas), "ORB41 v 2.1.0");
  // Menu items are picked by place, counting from 1, with the empty item between the other two.
  // Picking 1 leaves the number as it is, and picking 3 hangs up.
  EXPECT_EQ(plat::tray::menu_items(icono_modem_barra_tareas), (std::vector<std::string> {"Exit", "", "Hang up"}));
  EXPECT_EQ(plat::tray::default_item(icono_modem_barra_tareas), 1);

  // Hang up from the tray: the number is forgotten and the icon goes idle.
  Vexa_Linea_Modem.telefono_linea = "123";
  plat::tray::set_image(icono_modem_barra_tareas, "phone_b.ico");
  EXPECT_EQ(plat::tray::simulate_menu_pick(icono_modem_barra_tareas, 1), plat::tray::kOk);
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "123");
  EXPECT_EQ(plat::tray::simulate_menu_pick(icono_modem_barra_tareas, 3), plat::tray::kOk);
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "");
  EXPECT_EQ(plat::tray::image_of(icono_modem_barra_tareas), "phone_c.ico");
}

// This is a plain TEST without the fixture, so it removes the icon it made and restores
// VEXA_CLIENTE and the icon handle itself, leaving them as the other tests expect.
TEST(MessageWindowClient, RelayClientsGetNoModemIcon) {
  VEXA_CLIENTE = 1;
  EXPECT_EQ(Vexa_GEN_Presenta_iconos_comunicaciones(), 0);
  EXPECT_GT(icono_comunicaciones_barra_tareas, 0);
  EXPECT_EQ(icono_modem_barra_tareas, 0);
  plat::tray::remove_icon(icono_comunicaciones_barra_tareas);
  icono_comunicaciones_barra_tareas = 0;
  VEXA_CLIENTE = 0;
}

}  // namespace
