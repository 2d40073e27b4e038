// Every caption ORB41 shows, in every language of its language file, against
// the box its control gives it: ORB41 is run as a user runs it, against the
// simulated meter, and each window is measured while it is up. A caption is
// drawn whole (at its size or smaller, down to the smallest size a caption
// gets), or, at that smallest size, cut at its end with "…"; nothing is cut
// without the sign, nothing is drawn outside its box or its window, no
// control painted after it (above it) covers it, and it is drawn over no
// control painted before it (a decoration excepted, the background captions
// are put on). The output lists the captions drawn smaller and those cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/contadores.h"
#include "orb41/cuentahoras.h"
#include "orb41/maxima_demanda.h"
#include "orb41/maximos.h"
#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/salidas_digitales.h"
#include "orb41/thd.h"
#include "orb41/toma_de_datos.h"
#include "platform/registry.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/painted_text.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/password.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

const QChar kEllipsis(0x2026);

// The field of the port, identity and number pickers.
constexpr int kPickerField = 2;

// The smallest a caption may be drawn: 7 pixels, or two thirds of its set
// size, whichever is larger.
int least_pixels(int set) { return std::min(set, std::max(7, (2 * set + 2) / 3)); }

struct Row {
  std::string window;
  int control = 0;
  std::string caption;  // what the control holds
  std::string drawn;    // what it draws, lines apart at '\n'
  QSize box;
  int set_px = 0;
  int drawn_px = 0;
  std::string status;  // "whole", "smaller", "ellipsis", or what is wrong
};

std::string str(const QString& s) { return s.toStdString(); }

// The space a control's style gives its text.
QRect text_area(QWidget* w) {
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
  }
  if (auto* ring = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(ring);
    return w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
  }
  if (qobject_cast<QLabel*>(w) != nullptr) return w->contentsRect();
  return w->rect();
}

// Whether the drawn lines are the caption's lines, each whole or its start
// and "…", the last one drawn saying so when lines are left out.
bool cut_with_sign(const QStringList& drawn, const QStringList& caption) {
  if (drawn.size() > caption.size() || drawn.isEmpty()) return false;
  bool cut = false;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == caption[i]) continue;
    if (!drawn[i].endsWith(kEllipsis) || !caption[i].startsWith(drawn[i].chopped(1))) return false;
    cut = true;
  }
  return cut || (drawn.size() < caption.size() && drawn.back().endsWith(kEllipsis));
}

// Measures the caption `caption` of widget `w` as it paints it.
Row measure(const std::string& window, int control, QWidget* w, const QString& caption, QWidget* client) {
  Row r;
  r.window = window;
  r.control = control;
  r.caption = str(caption);
  const QRect area = text_area(w);
  r.box = area.size();
  r.set_px = QFontInfo(w->font()).pixelSize();
  const auto painted = orbtest::painted_text(w);
  if (painted.empty()) {
    r.status = "nothing drawn";
    return r;
  }
  // Lines: the pieces drawn on one baseline.
  QStringList lines;
  double baseline = -1e9;
  r.drawn_px = r.set_px;
  std::vector<std::string> wrong;
  for (const orbtest::PaintedText& t : painted) {
    if (std::abs(t.span.bottom() - baseline) > 0.5) lines.append(QString());
    baseline = t.span.bottom();
    lines.back() += t.text;
    r.drawn_px = std::min(r.drawn_px, QFontInfo(t.font).pixelSize());
    const double left = t.span.left();
    const double right = left + QFontMetricsF(t.font).horizontalAdvance(t.text);
    if (left < area.left() - 0.5 || right > area.left() + area.width() + 0.5) {
      wrong.push_back("wider than its box (" + std::to_string(left) + " to " + std::to_string(right) + ")");
    }
    if (t.span.top() < -1.0 || t.span.bottom() > w->height() + 1.0) wrong.push_back("taller than its box");
    const QRect in_window(w->mapTo(client, QPoint(static_cast<int>(left), 0)),
                          w->mapTo(client, QPoint(static_cast<int>(std::ceil(right)) - 1, w->height() - 1)));
    if (!client->rect().adjusted(-1, -1, 1, 1).contains(in_window)) wrong.push_back("past its window's edge");
  }
  r.drawn = str(lines.join('\n'));
  const QStringList whole = caption.split('\n');
  const int least = least_pixels(r.set_px);
  if (r.drawn_px < least) wrong.push_back("below the smallest size");
  if (lines == whole) {
    r.status = r.drawn_px == r.set_px ? "whole" : "smaller";
  } else if (cut_with_sign(lines, whole)) {
    r.status = "ellipsis";
    if (r.drawn_px != least) wrong.push_back("cut above the smallest size");
  } else {
    wrong.push_back("cut without a sign");
  }
  if (!wrong.empty()) r.status = "wrong:";
  for (const std::string& why : wrong) r.status += " " + why + ";";
  return r;
}

// The texts `w` paints, each as the box it takes in `client`.
std::vector<QRect> text_boxes(QWidget* w, QWidget* client) {
  std::vector<QRect> boxes;
  for (const orbtest::PaintedText& t : orbtest::painted_text(w)) {
    const QRect r = t.span.toAlignedRect();
    if (!r.isEmpty()) boxes.emplace_back(w->mapTo(client, r.topLeft()), r.size());
  }
  return boxes;
}

// What a control's widget covers when it paints, in `client`: the text of a
// caption without a background (and the box of a check box), the frame of a
// decoration without a background, anything else whole.
std::vector<QRect> painted_area(QWidget* w, const ui::detail::Control& c, QWidget* client) {
  const QRect whole(w->mapTo(client, QPoint(0, 0)), w->size());
  if (qobject_cast<QLabel*>(w) != nullptr && !w->autoFillBackground()) return text_boxes(w, client);
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    std::vector<QRect> area = text_boxes(w, client);
    QStyleOptionButton option;
    option.initFrom(check);
    const QRect box = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w);
    area.emplace_back(w->mapTo(client, box.topLeft()), box.size());
    return area;
  }
  if (c.kind == ui::CtrlKind::kDecoration && c.back_color < 0) {
    return {QRect(whole.topLeft(), QSize(whole.width(), 1)), QRect(whole.bottomLeft(), QSize(whole.width(), 1)),
            QRect(whole.topLeft(), QSize(1, whole.height())), QRect(whole.topRight(), QSize(1, whole.height()))};
  }
  return {whole};
}

std::string as_text(const QRect& r) {
  return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Where a widget lies among the window's controls: later ones paint over it.
qsizetype stacking(QWidget* w, QWidget* client) {
  while (w != nullptr && w->parentWidget() != client) w = w->parentWidget();
  return w == nullptr ? -1 : client->children().indexOf(w);
}

// Controls (its own excepted) whose painting meets the text of the caption
// of `w`, whichever is painted last: one painted after it hides it, one
// painted before it is overrun by it (a caption too long for its place); a
// decoration lies under captions by design. "window, control n: "caption"
// under (or over) control m".
void find_covers(const std::string& window, const ui::detail::Panel& p, int control, QWidget* w, const QString& caption,
                 std::vector<std::string>& covered) {
  QWidget* client = p.widget->client();
  const std::vector<QRect> text = text_boxes(w, client);
  const qsizetype level = stacking(w, client);
  for (const auto& [number, c] : p.controls) {
    if (number == control) continue;
    for (QWidget* u : {c->widget.data(), static_cast<QWidget*>(c->label.data()), c->digital.data()}) {
      if (u == nullptr || !u->isVisibleTo(client)) continue;
      const bool above = stacking(u, client) > level;
      if (!above && c->kind == ui::CtrlKind::kDecoration) continue;
      for (const QRect& a : painted_area(u, *c, client)) {
        const auto t = std::find_if(text.begin(), text.end(), [&a](const QRect& r) { return a.intersects(r); });
        if (t == text.end()) continue;
        covered.push_back(window + ", control " + std::to_string(control) + ": \"" + str(caption) + "\" at " +
                          as_text(*t) + (above ? " under" : " over") + " control " + std::to_string(number) + " at " +
                          as_text(a));
        break;
      }
    }
  }
}

// Every caption of a window's controls: text messages, buttons, check boxes
// and switches, the shown item of rings, and the labels beside controls.
void measure_panel(const std::string& window, int panel, std::vector<Row>& rows, std::set<std::string>& seen,
                   std::vector<std::string>& covered) {
  const ui::detail::Panel* p = ui::detail::find_panel(panel);
  ASSERT_NE(p, nullptr) << window;
  QWidget* client = p->widget->client();
  seen.insert(window);
  for (const auto& [number, c] : p->controls) {
    const auto add = [&, n = number](QWidget* w, const QString& caption) {
      if (w == nullptr || !w->isVisibleTo(client) || caption.trimmed().isEmpty()) return;
      rows.push_back(measure(window, n, w, caption, client));
      find_covers(window, *p, n, w, caption, covered);
    };
    QWidget* w = c->widget;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      add(w, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      add(w, button->text());
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
      add(w, ring->currentText());
    }
    if (c->label) add(c->label, c->label->text());
  }
}

struct Language {
  int number;  // the section's place in language.ini
  const char* name;
};
void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }
const Language kLanguages[] = {{1, "Spanish"}, {2, "English"}, {3, "German"}, {4, "Portuguese"}, {5, "Italian"}};

class Captions : public orbtest::Orb41Screens, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    Orb41Screens::SetUp();
    std::vector<std::string> table;
    ASSERT_EQ(Vexa_Leer_Tabla_Idioma(GetParam().number, table), 0);
    Vexa_Establecer_Etiquetas(table);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language",
                                           std::to_string(GetParam().number)),
              plat::registry::kOk);
    // The program installs its tray icons itself.
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
  }

  static int panel_titled(const std::string& title) {
    for (int p : drv::visible_panels()) {
      if (drv::popup_title(p) == title) return p;
    }
    for (int p : drv::popups()) {
      if (drv::popup_title(p) == title) return p;
    }
    return 0;
  }

  static bool main_window_idle() {
    return principal.panel_principal > 0 && ui::panel_exists(principal.panel_principal) &&
           principal.barra_de_menu > 0 && principal.panel_informacion == 0 && ui::popup_stack().empty();
  }

  // Once the window titled `title` is up: measures it as `window`, then
  // answers it with `answer`.
  void when_titled(const std::string& title, const std::string& window, const std::function<void(int panel)>& answer) {
    when([title] { return panel_titled(title) != 0; },
         [this, title, window, answer] {
           const int p = panel_titled(title);
           measure_panel(window, p, rows_, windows_, covered_);
           answer(p);
         });
  }

  // A screen opened with its main-window button: measured once it shows the
  // meter's values (the panel `shows` its value), then Exit leaves it, or
  // `inside` runs and leaves it itself.
  void screen(const std::string& window, int button, const int& exit, const std::function<bool(int panel)>& shows,
              const std::function<void(int panel)>& inside = nullptr) {
    when(
        [&exit, shows] {
          const int p = top_popup();
          return p != 0 && ui::ctrl_exists(p, exit) && shows(p);
        },
        [this, window, &exit, inside] {
          const int p = top_popup();
          measure_panel(window, p, rows_, windows_, covered_);
          if (inside) {
            inside(p);
          } else {
            drv::click(p, exit);
          }
        });
    drv::click(principal.panel_principal, button);
  }
  static std::function<bool(int panel)> showing(const int& control) {
    return [&control](int p) { return value(p, control) > 0.0; };
  }

  // The energy-counter and hour-counter screens over the configuration
  // screen `config`, each measured once up; then the configuration is left.
  void counter_screens(int config) {
    const auto on_top = [](const int& panel) { return [&panel] { return panel > 0 && top_popup() == panel; }; };
    when(on_top(panel_contadores), [this, config, on_top] {
      measure_panel("energy counters", panel_contadores, rows_, windows_, covered_);
      drv::click(panel_contadores, ORB41_CONT_SALIR);
      when(on_top(panel_cuentahoras), [this, config] {
        measure_panel("hour counters", panel_cuentahoras, rows_, windows_, covered_);
        drv::click(panel_cuentahoras, ORB41_HORA_SALIR);
        drv::click(config, ORB41_CONF_SALIR);
      });
      drv::click(config, ORB41_CONF_CUENTAHORAS);
    });
    drv::click(config, ORB41_CONF_CONTADORES);
  }

  static void press(int panel, int text) { drv::click(panel, drv::find_control(panel, etiqueta(text))); }

  // The whole run: start-up pickers, main window, about panel, the four
  // screens (with the password window of a reset), the configuration screen,
  // the language, telephone and TCP/IP dialogs, the port number picker and
  // the exit question.
  void run_orb41() {
    store_password(orbtest::kPassword);
    when_titled(etiqueta(TXT_PUERTO), "port picker", [](int p) {
      drv::pick_ring_item(p, kPickerField, 0);
      press(p, TXT_ACEPTAR);
    });
    when_titled(etiqueta(TXT_IDENTIDAD), "identity picker", [](int p) { drv::type(p, kPickerField, "1"); });
    when(main_window_idle, [this] {
      measure_panel("main window", principal.panel_principal, rows_, windows_, covered_);
      visualiza_pantalla_de_informacion(principal.barra_de_menu, 0, nullptr, principal.panel_principal);
      ASSERT_GT(principal.panel_informacion, 0);
      measure_panel("about panel", principal.panel_informacion, rows_, windows_, covered_);
      ui::call_ctrl_callback(principal.panel_informacion, INFORMACION_ACEPTAR, ui::kLeftClick);

      screen("data capture", PRINCIPAL_TOMA_DE_DATOS, ORB41_TOMA_SALIR, showing(ORB41_TOMA_VFR));
      screen("THD", PRINCIPAL_THD, ORB41_ARMO_SALIR, showing(ORB41_ARMO_V_1));
      screen("maxima and minima", PRINCIPAL_MAXIMOS_Y_MINIMOS, ORB41_MAXMIN_SALIR, showing(ORB41_MAXMIN_VFRM));
      screen("configuration", PRINCIPAL_CONFIGURACION, ORB41_CONF_SALIR, showing(ORB41_CONF_IDENTIDAD),
             [this](int p) { counter_screens(p); });
      screen("maximum demand", PRINCIPAL_MAXIMA_DEMANDA, ORB41_MAXDEM_SALIR, showing(ORB41_MAXDEM_P_ACT),
             [this](int p) {
               when_titled(etiqueta(TXT_CONTRASENA), "password window (check)", [](int w) { press(w, TXT_SALIR); });
               drv::click(p, ORB41_MAXDEM_RESET);
               drv::click(p, ORB41_MAXDEM_SALIR);
             });
      screen("digital outputs", PRINCIPAL_SALIDAS_DIGITALES, ORB41_DIGITAL_SALIR,
             [](int p) { return p == panel_salidas_digitales; });

      when_titled(etiqueta(TXT_IDIOMA), "language dialog", [](int p) { press(p, TXT_CANCELAR); });
      ui::activate_menu_item(principal.barra_de_menu, MENU_INFORMACION_IDIOMA);
      when_titled(etiqueta(TXT_TELEFONO), "telephone number prompt", [](int p) { press(p, TXT_CANCELAR); });
      ui::activate_menu_item(principal.barra_de_menu, MENU_MODEM_HABILITADO);
      when_titled("TCP/IP", "TCP/IP host prompt", [](int p) {
        const ui::detail::DialogInfo d = ui::detail::dialog_info(p);
        ui::set_ctrl_val(p, d.input, "127.0.0.1");
        drv::click(p, d.buttons[0]);
      });
      when_titled("TCP/IP Port", "number picker", [](int p) { drv::type(p, kPickerField, "502"); });
      ui::activate_menu_item(principal.barra_de_menu, MENU_PUERTO_TCPIP);

      when_titled(etiqueta(TXT_SALIR), "exit question",
                  [](int p) { drv::click(p, ui::detail::dialog_info(p).buttons[0]); });
      drv::click(principal.panel_principal, PRINCIPAL_SALIR);
    });
    char name[] = "ORB41";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ORB41_main(1, argv), 0);

    // The password windows no screen of ORB41 opens: a change, and a first
    // password.
    when_titled(etiqueta(TXT_CONTRASENA), "password window (change)", [](int p) { press(p, TXT_SALIR); });
    EXPECT_EQ(Vexa_GEN_Modificar_Password(), -1);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0", "Main", ""), plat::registry::kOk);
    when_titled(etiqueta(TXT_CONTRASENA), "password window (first)", [](int p) { press(p, TXT_SALIR); });
    EXPECT_EQ(Vexa_GEN_Annadir_Password(), 0);
  }

  std::vector<Row> rows_;
  std::set<std::string> windows_;
  std::vector<std::string> covered_;
};

TEST_P(Captions, EveryCaptionIsDrawnWholeOrCutWithAnEllipsisAtTheSmallestSizeAndNothingCoversIt) {
  run_orb41();

  const std::set<std::string> expected = {"port picker",
                                          "identity picker",
                                          "main window",
                                          "about panel",
                                          "data capture",
                                          "THD",
                                          "maxima and minima",
                                          "maximum demand",
                                          "configuration",
                                          "energy counters",
                                          "hour counters",
                                          "digital outputs",
                                          "password window (check)",
                                          "language dialog",
                                          "telephone number prompt",
                                          "TCP/IP host prompt",
                                          "number picker",
                                          "exit question",
                                          "password window (change)",
                                          "password window (first)"};
  int captions = 0, smaller = 0, cut = 0;
  std::string report;
  for (const Row& r : rows_) {
    ++captions;
    if (r.status == "whole") continue;
    if (r.status == "smaller") ++smaller;
    if (r.status == "ellipsis") ++cut;
    const bool fitted = r.status == "smaller" || r.status == "ellipsis";
    report += "  " + (fitted ? r.status : std::string("WRONG")) + "  " + r.window + ", control " +
              std::to_string(r.control) + ", box " + std::to_string(r.box.width()) + "x" +
              std::to_string(r.box.height()) + ", " + std::to_string(r.set_px) + " -> " + std::to_string(r.drawn_px) +
              " px: \"" + r.caption + "\"" + (r.drawn != r.caption ? " drawn \"" + r.drawn + "\"" : "") +
              (fitted ? "" : " (" + r.status + ")") + "\n";
    EXPECT_TRUE(fitted) << r.window << ", control " << r.control << " \"" << r.caption << "\": " << r.status;
  }
  std::printf("[%s] %d captions in %zu windows: %d whole at their size, %d smaller, %d cut with an ellipsis\n%s",
              GetParam().name, captions, windows_.size(), captions - smaller - cut, smaller, cut, report.c_str());
  for (const std::string& c : covered_) ADD_FAILURE() << "covered: " << c;
  EXPECT_EQ(windows_, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, Captions, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& language) {
                           return std::string(language.param.name);
                         });

}  // namespace
