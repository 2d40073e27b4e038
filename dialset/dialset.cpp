#include "dialset/dialset.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "dialset/paneles.h"
#include "platform/os_version.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "platform/utf8.h"

namespace ui = plat::ui;

int numero_modem = -1;
int puerto = 0;
int volumen = -1;
int modo_altavoz = -1;
int modo = 0;
int conexion = 2;
int velocidad = 9600;
int paridad = 0;
int bits_de_datos = 8;
int bits_de_stop = 1;
int sistema_operativo = 0;
int panel_actual = 0;
int VORM_ANTIGUO = 0;
int VORM_TIPO3 = 0;

std::string DIALSET_Directorio_INI;

DIALSET_Constructores_t DIALSET_Constructores = {BuildMODEM,   BuildPRIMERA, BuildSEGUNDA,
                                                 BuildTERCERA, BuildCUARTA,  BuildQUINTA};

void DIALSET_Estado_Inicial() {
  numero_modem = -1;
  puerto = 0;
  volumen = -1;
  modo_altavoz = -1;
  modo = 0;
  conexion = 2;
  velocidad = 9600;
  paridad = 0;
  bits_de_datos = 8;
  bits_de_stop = 1;
  sistema_operativo = 0;
  panel_actual = 0;
}

namespace {

// A model name holds at most this many bytes.
constexpr std::size_t kMaxModelo = 299;
// Subkeys are named by four digits.
constexpr int kMaxModems = 10000;

// The page's build failed: the user is told which and why, the port is
// closed and the run ends with -1 (main returns it).
void pagina_fallida(const char* nombre, int codigo) {
  std::string razon = ui::error_text(codigo);
  if (const std::string detalle = ui::last_error_detail(); !detalle.empty()) razon += " (" + detalle + ")";
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup("Error", std::string("The page ") + nombre + " cannot be built: " + razon);
  if (puerto > 0) plat::serial::close(puerto);
}

// Builds a page; its handle, or 0 after the failure has been reported.
int construir(int (*constructor)(int), const char* nombre) {
  const int panel = constructor(0);
  if (panel > 0) return panel;
  pagina_fallida(nombre, panel);
  return 0;
}

// The pages grow by the scaling setting; one that holds text which is no
// number leaves them at their designed size, and the user is told which
// setting to mend, once, before the first page.
void avisar_escala() {
  std::uint32_t porcentaje = 0;
  if (plat::registry::read_number(plat::kPlatformKey, "ResolutionPercent", porcentaje) != plat::registry::kNotANumber) {
    return;
  }
  std::string texto;
  plat::registry::read_string(plat::kPlatformKey, "ResolutionPercent", texto);
  ui::message_popup("Error",
                    "This number setting holds text that is no whole number, so the pages keep their size:\n"
                    "[HKEY_LOCAL_MACHINE\\" +
                        std::string(plat::kPlatformKey) + "]\n\"ResolutionPercent\"=\"" + plat::cut_utf8(texto, 40) +
                        "\"\nWrite a whole number in its place in the settings file:\n" + plat::registry::store_path());
}

void descartar_pagina() {
  if (panel_actual != 0) ui::discard_panel(panel_actual);
  panel_actual = 0;
}

// The next page of the chain on screen, or the end of the run when it
// cannot be built.
void siguiente(int (*constructor)(int), const char* nombre) {
  panel_actual = construir(constructor, nombre);
  if (panel_actual == 0) {
    ui::quit_user_interface(-1);
    return;
  }
  ui::display_panel(panel_actual);
}

}  // namespace

std::string DIALSET_Clave_Modems(int sistema) {
  return sistema == 2 ? "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\"
                      : "System\\CurrentControlSet\\Services\\Class\\Modem\\";
}

int DIALSET_Listar_Modems(int panel) {
  const std::string clave = DIALSET_Clave_Modems(sistema_operativo);
  int i = 0;
  for (; i < kMaxModems; ++i) {
    char subclave[16];
    std::snprintf(subclave, sizeof subclave, "%04d", i);
    std::string modelo;
    if (plat::registry::read_string(clave + subclave, "Model", modelo) != plat::registry::kOk) break;
    if (ui::insert_list_item(panel, MODEM_MODEM, -1, plat::cut_utf8(modelo, kMaxModelo), i) < 0) break;
  }
  return i;
}

int DIALSET_main(int argc, char** argv) {
  DIALSET_Estado_Inicial();
  if (ui::init(argc, argv) != ui::kOk) return -1;
  avisar_escala();
  panel_actual = construir(DIALSET_Constructores.modem, "MODEM");
  if (panel_actual == 0) return -1;
  plat::os::platform_id(sistema_operativo);
  DIALSET_Listar_Modems(panel_actual);
  ui::display_panel(panel_actual);
  const int rc = ui::run_user_interface();
  // After Cancel the page is still there; after a writer there is none.
  if (panel_actual != 0 && ui::panel_exists(panel_actual)) ui::discard_panel(panel_actual);
  panel_actual = 0;
  return rc;
}

int validar_modem(int panel, int /*control*/, int event, void* /*data*/, int /*data1*/, int /*data2*/) {
  if (event != ui::kCommit) return 0;
  // An empty ring has no value: numero_modem stays -1.
  ui::get_ctrl_val(panel, MODEM_MODEM, numero_modem);
  descartar_pagina();
  siguiente(DIALSET_Constructores.primera, "PRIMERA");
  return 0;
}

int validar_puerto(int panel, int /*control*/, int event, void* /*data*/, int /*data1*/, int /*data2*/) {
  if (event != ui::kCommit) return 0;
  ui::get_ctrl_val(panel, PRIMERA_PUERTO, puerto);
  descartar_pagina();
  siguiente(DIALSET_Constructores.segunda, "SEGUNDA");
  return 0;
}

int validar_altavoz(int panel, int /*control*/, int event, void* /*data*/, int /*data1*/, int /*data2*/) {
  if (event != ui::kCommit) return 0;
  ui::get_ctrl_val(panel, SEGUNDA_VOLUMEN, volumen);
  ui::get_ctrl_val(panel, SEGUNDA_FUNCIONAMIENTO, modo_altavoz);
  descartar_pagina();
  siguiente(DIALSET_Constructores.tercera, "TERCERA");
  return 0;
}

int validar_modo(int panel, int control, int event, void* data, int data1, int data2) {
  if (event != ui::kCommit) return 0;
  ui::get_ctrl_val(panel, TERCERA_MODO, modo);
  descartar_pagina();
  if (modo == 1) {
    Graba_solo_volumen();
    salir(panel, control, event, data, data1, data2);
  } else {
    siguiente(DIALSET_Constructores.quinta, "QUINTA");
  }
  return 0;
}

int validar_conexion(int panel, int control, int event, void* data, int data1, int data2) {
  if (event != ui::kCommit) return 0;
  ui::get_ctrl_val(panel, CUARTA_CONEXION, conexion);
  descartar_pagina();
  if (conexion == 1) {
    Graba_solo_volumen();
    salir(panel, control, event, data, data1, data2);
  } else {
    siguiente(DIALSET_Constructores.quinta, "QUINTA");
  }
  return 0;
}

int validar_velocidad(int panel, int control, int event, void* data, int data1, int data2) {
  if (event != ui::kCommit) return 0;
  ui::get_ctrl_val(panel, QUINTA_VELOCIDAD, velocidad);
  ui::get_ctrl_val(panel, QUINTA_PARIDAD, paridad);
  ui::get_ctrl_val(panel, QUINTA_DATABITS, bits_de_datos);
  ui::get_ctrl_val(panel, QUINTA_STOPBITS, bits_de_stop);
  descartar_pagina();
  Graba_receptor_terminales();
  salir(panel, control, event, data, data1, data2);
  return 0;
}

int salir(int /*panel*/, int /*control*/, int event, void* /*data*/, int /*data1*/, int /*data2*/) {
  if (event != ui::kCommit) return 0;
  if (puerto > 0) plat::serial::close(puerto);
  ui::quit_user_interface(0);
  return 0;
}
