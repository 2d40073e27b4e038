/*
 * Builds a small window in code at run time, widens it when the translated sentence needs more
 * than 320 pixels, and keeps Exit 100 pixels in from the final right edge. It then shows the
 * window as a popup and runs its own event loop until Exit is committed or the panel is gone, and
 * only then removes and discards it.
 */
#include "orb41/pantalla_pendiente.h"

#include <algorithm>

#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

void ORB41_Pantalla_Pendiente(const std::string& titulo) {
  constexpr int kMargen = 20;
  constexpr int kAnchoMinimo = 320;
  const int panel = ui::new_panel(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 110, kAnchoMinimo);
  if (panel < 0) return;
  const int texto = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, etiqueta(TXT_PANTALLA_NO_DISPONIBLE), kMargen, kMargen);
  // The sentence is longer in some languages: the window grows to hold it.
  int ancho_texto = 0;
  ui::get_attr(panel, texto, ui::Attr::kWidth, ancho_texto);
  const int ancho = std::max(kAnchoMinimo, ancho_texto + 2 * kMargen);
  ui::set_panel_attr(panel, ui::Attr::kWidth, ancho);
  const int salir = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), 65, ancho - 100);
  ui::set_panel_attr(panel, ui::Attr::kCloseCtrl, salir);
  ui::centre_panel(panel);
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  int p = 0;
  int c = 0;
  // Each user event is taken in turn and waited for. Only a commit on this panel's Exit ends the
  // wait; a panel that no longer exists ends it too.
  while (ui::panel_exists(panel) && !(ui::get_user_event(true, &p, &c) == ui::kCommit && p == panel && c == salir)) {
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
}
