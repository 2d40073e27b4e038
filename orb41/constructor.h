// Building a screen's panel in code: every call is checked and the first one
// that fails stops the build, keeping its code.
#pragma once

#include <string_view>

#include "orb41/sesion.h"
#include "platform/ui/ui.h"

// The grey of the screens' panels, captions and header lines.
inline constexpr int kORB41_Gris = 0xC0C0C0;

struct ORB41_Constructor {
  int panel = 0;
  int error = 0;

  int control(plat::ui::CtrlKind kind, std::string_view label, int top, int left) {
    if (error < 0) return 0;
    const int c = plat::ui::new_ctrl(panel, kind, label, top, left);
    if (c < 0) error = c;
    return c;
  }
  template <typename T>
  void attr(int control, plat::ui::Attr a, T value) {
    if (error < 0) return;
    const int rc = plat::ui::set_attr(panel, control, a, value);
    if (rc < 0) error = rc;
  }
  template <typename T>
  void valor(int control, T value) {
    if (error < 0) return;
    const int rc = plat::ui::set_ctrl_val(panel, control, value);
    if (rc < 0) error = rc;
  }
  // A field of a meter reading shows nothing until its first good read: a 0
  // there would read as a dead line.
  void vacio(int control) {
    if (error < 0) return;
    const int rc = plat::ui::clear_ctrl_val(panel, control);
    if (rc < 0) error = rc;
  }
  void callback(int control, plat::ui::CtrlCallback fn) {
    if (error < 0) return;
    const int rc = plat::ui::install_ctrl_callback(panel, control, fn, nullptr);
    if (rc < 0) error = rc;
  }
  template <typename T>
  void panel_attr(plat::ui::Attr a, T value) {
    if (error < 0) return;
    const int rc = plat::ui::set_panel_attr(panel, a, value);
    if (rc < 0) error = rc;
  }
  // The four header lines on grey, where `sitio` puts them: their texts come
  // later, so they keep sizing themselves to them.
  void cabecera(const ORB41_Sitio_Cabecera& sitio, int& com, int& id, int& velocidad, int& telefono) {
    const int abajo = sitio.arriba + sitio.fila;
    com = linea_de_cabecera(sitio.arriba, sitio.izquierda);
    velocidad = linea_de_cabecera(sitio.arriba, sitio.izquierda_2);
    id = linea_de_cabecera(abajo, sitio.izquierda);
    telefono = linea_de_cabecera(abajo, sitio.izquierda_2);
  }
  int linea_de_cabecera(int top, int left) {
    const int c = control(plat::ui::CtrlKind::kTextMsg, "", top, left);
    attr(c, plat::ui::Attr::kTextBgColor, kORB41_Gris);
    return c;
  }
  // The panel, or the first failure's code after the part already built has
  // been discarded.
  int fin() {
    if (error >= 0) return panel;
    plat::ui::discard_panel(panel);
    return error;
  }
};
