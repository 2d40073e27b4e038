// The language menu's switch and the about box.
#include "orb41qx/idioma_qx.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/sys.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/idioma.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/textos_qt.h"

namespace ui = plat::ui;

namespace {

// The about panel on show (0: none).
int panel_acerca_qx = 0;

struct Aviso {
  const char* titulo;
  const char* texto;
};

void error(const std::string& texto) {
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup("Error", texto);
}

// The table of section `seccion`; false after telling why there is none.
bool leer_tabla(int seccion, const std::string& ruta, std::vector<std::string>& textos) {
  try {
    if (Vexa_Leer_Tabla_Idioma(seccion, textos) == 0) return true;
    error("Language section not found at : " + ruta);
  } catch (const std::bad_alloc&) {
    error("Not enough memory");
  }
  return false;
}

void seleccionar_idioma(int seccion, const Aviso& aviso) {
  // A dialog font of the run time is cleared first; the language waits for
  // the restart that this asks for.
  if (!Vexa_Leer_Fuente_Dialogo().empty()) {
    Vexa_Escribir_Fuentes("");
    ui::message_popup("Restart", "You must restart your software\nto apply language configuration");
    return;
  }
  const std::string ruta = Vexa_Ruta_Fichero_Idiomas();
  if (!plat::sys::file_exists(ruta)) {
    error("File not found : " + ruta);
    return;
  }
  std::vector<std::string> textos;
  if (!leer_tabla(seccion, ruta, textos)) return;
  // Stored only once the section is there, so a failed switch keeps the
  // choice that works.
  Vexa_Escribir_Idioma_Registro(seccion);
  Vexa_Establecer_Etiquetas(std::move(textos));
  Vexa_Traducir_Textos_Qt();
  ui::message_popup(aviso.titulo, aviso.texto);
}

}  // namespace

void ELT8_Selecciona_Idioma_ESP() {
  seleccionar_idioma(1, {"Advertencia!!!", "Reiniciar el programa para aplicar los cambios"});
}
void ELT8_Selecciona_Idioma_ENG() {
  seleccionar_idioma(2, {"Warning!!!", "Please, Restart the software to apply the changes"});
}
void ELT8_Selecciona_Idioma_ALE() {
  seleccionar_idioma(3, {"Warning!!!", "Bitte, Starten Sie die Software, um die Änderungen zu übernehmen"});
}
void ELT8_Selecciona_Idioma_POR() {
  seleccionar_idioma(4, {"Atenção!!!", "Por favor, Reinicie o software para aplicar as alterações"});
}
void ELT8_Selecciona_Idioma_ITA() {
  seleccionar_idioma(5, {"Avvertenza!!!", "Per favore, Riavviare il software per applicare le modifiche"});
}

void ORB41QX_Cambia_Idioma_ESP(int, int, void*, int) { ELT8_Selecciona_Idioma_ESP(); }
void ORB41QX_Cambia_Idioma_ENG(int, int, void*, int) { ELT8_Selecciona_Idioma_ENG(); }
void ORB41QX_Cambia_Idioma_ALE(int, int, void*, int) { ELT8_Selecciona_Idioma_ALE(); }
void ORB41QX_Cambia_Idioma_POR(int, int, void*, int) { ELT8_Selecciona_Idioma_POR(); }
void ORB41QX_Cambia_Idioma_ITA(int, int, void*, int) { ELT8_Selecciona_Idioma_ITA(); }

int ORB41QX_Visualiza_Pantalla_AcercaDe(int, int) {
  // Each opening loads the panel anew, as a window of its own: its close
  // box is the way out.
  if (panel_acerca_qx > 0) ui::discard_panel(panel_acerca_qx);
  panel_acerca_qx = ui::load_panel(0, "ORB41QX.uir", PANEL_ACERCA_QX);
  if (panel_acerca_qx < 0) {
    const int error = panel_acerca_qx;
    panel_acerca_qx = 0;
    return error;
  }
  ui::set_panel_attr(panel_acerca_qx, ui::Attr::kTitle, etiqueta(18));
  ui::set_ctrl_val(panel_acerca_qx, ACERCA_NOMBRE, NOMBRE_PROGRAMA);
  ui::set_ctrl_val(panel_acerca_qx, ACERCA_EMPRESA, kEmpresaQX);
  ui::set_ctrl_val(panel_acerca_qx, ACERCA_FABRICANTE, kFabricanteQX);
  return ui::install_popup(panel_acerca_qx);
}

int ORB41QX_Terminar_Visualizar_AcercaDe() {
  const int rc = ui::remove_popup(0);
  // Nothing keeps a removed about box: the next opening loads a new one.
  if (panel_acerca_qx > 0) ui::discard_panel(panel_acerca_qx);
  panel_acerca_qx = 0;
  return rc;
}

int ORB41QX_Terminar_Help(int, int event, void*, int, int) {
  if (event == ui::kClose) ORB41QX_Terminar_Visualizar_AcercaDe();
  return 0;
}

void ORB41QX_Pantalla_HELP(int menu_bar, int, void*, int panel) {
  ORB41QX_Visualiza_Pantalla_AcercaDe(menu_bar, panel);
}

void ORB41QX_Registrar_Idioma() { ui::register_panel_callback("ORB41QX_Terminar_Help", ORB41QX_Terminar_Help); }
