// What ORB41 tells the user in its own windows: where a printout went, and
// a message of several lines, in each of the five languages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRect>
#include <QSize>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "orb41/toma_de_datos.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;

namespace {

class Avisos : public orbtest::Orb41Screens {
 protected:
  static bool capture_up() {
    const int p = top_popup();
    std::string title;
    return p != 0 && ui::get_panel_attr(p, ui::Attr::kTitle, title) == ui::kOk && title == etiqueta(2) &&
           value(p, ORB41_TOMA_VFR) > 0;
  }
};

// A printout that went into a file is followed by a message with its path;
// one that could not be made by an error naming where it was to go and why.
// The screen polls on afterwards either way.
TEST_F(Avisos, APrintoutSaysWhereItWentOrThatItFailed) {
  const struct {
    const char* name;
    std::string target;
    bool made;
  } cases[] = {
      {"file", dir_.file("toma.pdf"), true},
      {"no such directory", dir_.file("missing/toma.pdf"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", c.target), plat::registry::kOk);
    print_messages_.clear();
    expect_print_message();
    bool polled_after = false;
    when(capture_up, [&] {
      orbtest::ui::click(top_popup(), ORB41_TOMA_IMPRIMIR);
      meter_.clear_requests();
      when([this] { return !meter_.requests().empty(); },
           [&] {
             polled_after = true;
             orbtest::ui::click(top_popup(), ORB41_TOMA_SALIR);
           });
    });
    EXPECT_EQ(Vexa_ORB41_toma_de_datos(kCom, 1, 9600, "", "", "", "", "", 0), 0);
    EXPECT_TRUE(polled_after);
    EXPECT_EQ(ui::last_print_file(), c.target);
    EXPECT_EQ(plat::sys::file_exists(c.target), c.made);
    ASSERT_EQ(print_messages_.size(), 1u);
    EXPECT_EQ(print_messages_[0].title, c.made ? "Print" : "Error");
    EXPECT_EQ(print_messages_[0].text,
              c.made ? "The printout was saved as a PDF file:\n" + c.target
                     : "The printout could not be made:\n" + c.target + "\nThe folder does not exist.");
  }
}

// A failed printout says why, in the language in force, with the dialogs' OK
// as its button: a folder that is not there, one the user may not write in,
// a name taken by a folder.
TEST_F(Avisos, AFailedPrintoutSaysWhyInEveryLanguage) {
  // As root every folder is writable, save those that take no new file.
  const std::string read_only = ::geteuid() == 0 ? "/proc/self" : dir_.file("read-only");
  if (::geteuid() != 0) {
    ASSERT_TRUE(std::filesystem::create_directory(read_only));
    std::filesystem::permissions(read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  ASSERT_TRUE(std::filesystem::create_directory(dir_.file("taken.pdf")));
  const struct {
    const char* name;
    std::string target;
    int reason;
  } cases[] = {
      {"no such folder", dir_.file("missing/page.pdf"), TXT_IMPRESION_SIN_CARPETA},
      {"no permission", read_only + "/page.pdf", TXT_IMPRESION_SIN_PERMISO},
      {"a folder's name", dir_.file("taken.pdf"), TXT_IMPRESION_ES_CARPETA},
  };
  // The dialogs' OK of each language, as its people know it.
  const char* const ok[] = {"Aceptar", "OK", "OK", "OK", "OK"};
  const int panel = ui::new_panel(0, "Page", 50, 50, 100, 200);
  ASSERT_GT(panel, 0);
  const int timer = ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
  for (int language = 1; language <= 5; ++language) {
    std::vector<std::string> texts;
    ASSERT_EQ(Vexa_Leer_Tabla_Idioma(language, texts), 0);
    Vexa_Establecer_Etiquetas(texts);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(language) + " " + c.name);
      ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", c.target), plat::registry::kOk);
      std::string title, text, button;
      when_popup([](int popup) { return ui::detail::dialog_info(popup).open; },
                 [&](int popup) {
                   title = orbtest::ui::popup_title(popup);
                   text = orbtest::ui::popup_message(popup);
                   const int b = ui::detail::dialog_info(popup).buttons[0];
                   button = orbtest::ui::label_of(popup, b);
                   orbtest::ui::click(popup, b);
                 });
      ORB41_Imprimir_Con_Fecha(panel, timer, {}, {});
      EXPECT_EQ(button, ok[language - 1]);
      EXPECT_EQ(title, etiqueta(TXT_ERROR));
      EXPECT_EQ(text, etiqueta(TXT_IMPRESION_FALLIDA) + "\n" + c.target + "\n" + etiqueta(c.reason));
    }
  }
  ui::discard_panel(panel);
}

// The window of a message holds a text of several lines above its button,
// in every language: the message about a number setting that holds no whole
// number, and the longest question of the configuration screen.
TEST_F(Avisos, ALongMessageStaysClearOfItsButtonInEveryLanguage) {
  struct Seen {
    std::string message;
    QRect window, text, button;
    QSize text_needs;
  };
  std::vector<Seen> seen;
  const auto look = [&seen](int popup) {
    Seen s;
    s.message = orbtest::ui::popup_message(popup);
    s.window = QRect(QPoint(0, 0), orbtest::ui::window_of(popup)->size());
    for (int c : orbtest::ui::controls_of(popup)) {
      const auto* control = ui::detail::find_ctrl(popup, c);
      QWidget* w = orbtest::ui::widget_of(popup, c);
      if (control == nullptr || w == nullptr || !w->isVisible()) continue;
      if (control->kind == ui::CtrlKind::kTextMsg) {
        s.text = w->geometry();
        s.text_needs = w->sizeHint();
      }
      if (control->kind == ui::CtrlKind::kCommandButton) s.button = w->geometry();
    }
    seen.push_back(s);
  };
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    std::vector<std::string> texts;
    ASSERT_EQ(Vexa_Leer_Tabla_Idioma(language, texts), 0);
    Vexa_Establecer_Etiquetas(texts);
    seen.clear();

    // Said once a run for each setting: a setting of its own per language.
    const std::string name = "Extra_timeout_" + std::to_string(language);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\GSM", name, "2.5"), plat::registry::kOk);
    when_popup([](int popup) { return ui::detail::dialog_info(popup).open; },
               [&](int popup) {
                 look(popup);
                 orbtest::ui::click(popup, orbtest::ui::find_control(popup, etiqueta(TXT_OK)));
               });
    unsigned extra = 0;
    EXPECT_EQ(Vexa_GEN_Leer_int_REG("GSM", name, extra), plat::registry::kNotANumber);

    const std::string question = etiqueta(TXT_CONSTANTE_Y_CONTADORES) + "\n" + etiqueta(TXT_PONER_A_CERO_CONTADORES);
    when_popup([](int popup) { return ui::detail::dialog_info(popup).open; },
               [&](int popup) {
                 look(popup);
                 orbtest::ui::click(popup, ui::detail::dialog_info(popup).buttons[1]);
               });
    EXPECT_EQ(ui::generic_message_popup(etiqueta(TXT_ADVERTENCIA), question, etiqueta(TXT_SI), etiqueta(TXT_NO), "",
                                        nullptr, 0, 2, 1, 2),
              2);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].message.find(name), std::string::npos) << seen[0].message;
    EXPECT_EQ(seen[1].message, question);
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.message);
      EXPECT_TRUE(s.window.contains(s.text));
      EXPECT_TRUE(s.window.contains(s.button));
      EXPECT_GT(s.button.top(), s.text.bottom());
      EXPECT_GE(s.text.height(), s.text_needs.height());
    }
  }
}

}  // namespace
