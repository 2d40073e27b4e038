// The screens that the main panel's buttons and menu items open, until each
// is built: a window that says so, titled like the button or item.
#include <algorithm>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// Shared by the six button callbacks: it acts only on a commit event, titles the window with the
// label text read from the pressed control itself, and always returns 0.
int pendiente_de_boton(int panel, int control, int event) {
  if (event != ui::kCommit) return 0;
  std::string titulo;
  ui::get_attr(panel, control, ui::Attr::kLabelText, titulo);
  ORB41QX_Pantalla_Pendiente(titulo);
  return 0;
}

// Shared by the six menu callbacks: the window's title is the name of the chosen menu bar item.
void pendiente_de_menu(int menu_bar, int item) {
  std::string titulo;
  ui::get_menu_bar_attr(menu_bar, item, ui::MenuAttr::kName, titulo);
  ORB41QX_Pantalla_Pendiente(titulo);
}

}  // namespace

// The panel starts 320 wide and widens to fit the message with a 20-pixel margin on each side, for
// example a 400-wide message gives 440; the exit button is placed by that final width.
void ORB41QX_Pantalla_Pendiente(const std::string& titulo) {
  constexpr int kMargen = 20;
  constexpr int kAnchoMinimo = 320;
  const int panel = ui::new_panel(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 110, kAnchoMinimo);
  // When the panel cannot be made, nothing is shown and the caller goes on at once.
  if (panel < 0) return;
  const int texto = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, etiqueta(TXT_PANTALLA_NO_DISPONIBLE), kMargen, kMargen);
  int ancho_texto = 0;
  ui::get_attr(panel, texto, ui::Attr::kWidth, ancho_texto);
  const int ancho = std::max(kAnchoMinimo, ancho_texto + 2 * kMargen);
  ui::set_panel_attr(panel, ui::Attr::kWidth, ancho);
  const int salir = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), 65, ancho - 100);
  // The exit button becomes the panel's close control.
  ui::set_panel_attr(panel, ui::Attr::kCloseCtrl, salir);
  ui::centre_panel(panel);
  ui::install_popup(panel);
  int p = 0;
  int c = 0;
  // Modal wait: it blocks on user events until a commit on this panel's exit button, or until the
  // panel no longer exists; events on other panels are taken here and dropped.
  while (ui::panel_exists(panel) && !(ui::get_user_event(true, &p, &c) == ui::kCommit && p == panel && c == salir)) {
  }
  // The popup is removed before the panel is discarded.
  ui::remove_popup(panel);
  ui::discard_panel(panel);
}

int ORB41QX_Configuracion(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
int ORB41QX_Toma_Datos(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
int ORB41QX_MaxDemanda(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
int ORB41QX_MaxMin(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
int ORB41QX_Energias(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
int ORB41QX_Versiones(int panel, int control, int event, void*, int, int) {
  return pendiente_de_boton(panel, control, event);
}
void ORB41QX_Cambia_Idioma_ESP(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
void ORB41QX_Cambia_Idioma_ENG(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
void ORB41QX_Cambia_Idioma_ALE(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
void ORB41QX_Cambia_Idioma_POR(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
void ORB41QX_Cambia_Idioma_ITA(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
void ORB41QX_Pantalla_HELP(int menu_bar, int item, void*, int) { pendiente_de_menu(menu_bar, item); }
