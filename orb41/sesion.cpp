#include "orb41/sesion.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "drivers/modbus.h"
#include "platform/sys.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "platform/utf8.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;

ORB41_Sesion_t ORB41_Sesion;

void ORB41_Guardar_Sesion(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                          const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ORB41_Sesion.puerto = puerto;
  ORB41_Sesion.identidad = identidad;
  ORB41_Sesion.velocidad = velocidad;
  ORB41_Sesion.puerto_tcp = puerto_tcp;
  ORB41_Sesion.direccion_tcp = direccion_tcp.substr(0, kMaxDireccionTcp);
  ORB41_Sesion.telefono = telefono.substr(0, kMaxTelefonoSesion);
  ORB41_Sesion.descripcion = descripcion.substr(0, kMaxDescripcion);
}

namespace {

// A header line or title holds at most this many bytes; a longer one is cut
// before the character that would not fit whole.
constexpr std::size_t kMaxLineaCabecera = 159;

std::string cortar(std::string texto) { return plat::cut_utf8(std::move(texto), kMaxLineaCabecera); }

}  // namespace

ORB41_Lineas_Cabecera ORB41_Cabecera(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                     const std::string& direccion_tcp, int puerto_tcp) {
  ORB41_Lineas_Cabecera c;
  char buf[256];
  std::snprintf(buf, sizeof buf, "COM : %i", puerto);
  c.com = buf;
  std::snprintf(buf, sizeof buf, "Id : %i", identidad);
  c.id = buf;
  std::snprintf(buf, sizeof buf, "%s : %i", etiqueta(TXT_BAUDIOS).c_str(), velocidad);
  c.velocidad = buf;
  if (!telefono.empty()) c.telefono = etiqueta(TXT_TELEFONO) + " : " + telefono;
  // Only a host makes the header show a TCP link.
  if (!direccion_tcp.empty()) {
    c.com = direccion_tcp + ":" + std::to_string(puerto_tcp);
    c.velocidad.clear();
  }
  for (std::string* linea : {&c.com, &c.id, &c.velocidad, &c.telefono}) *linea = cortar(std::move(*linea));
  return c;
}

namespace {

// Room between the two lines of a header row.
constexpr int kHuecoCabecera = 4;

int medida(int panel, int control, ui::Attr a) {
  int v = 0;
  ui::get_attr(panel, control, a, v);
  return v;
}

// Each line sizes itself to its text (an empty one takes no room), so the
// second line of a row starts past the first and the lower row below the
// upper one.
void colocar_cabecera(int panel, const ORB41_Sitio_Cabecera& sitio, int com, int id, int velocidad, int telefono) {
  const int alto = std::max(medida(panel, com, ui::Attr::kHeight), medida(panel, velocidad, ui::Attr::kHeight));
  const auto fila = [&](int primera, int segunda, int top) {
    const int ancho = medida(panel, primera, ui::Attr::kWidth);
    ui::set_attr(panel, primera, ui::Attr::kTop, top);
    ui::set_attr(panel, primera, ui::Attr::kLeft, sitio.izquierda);
    ui::set_attr(panel, segunda, ui::Attr::kTop, top);
    const int izquierda_2 = std::max(sitio.izquierda_2, sitio.izquierda + ancho + kHuecoCabecera);
    ui::set_attr(panel, segunda, ui::Attr::kLeft, izquierda_2);
  };
  fila(com, velocidad, sitio.arriba);
  fila(id, telefono, std::max(sitio.arriba + sitio.fila, sitio.arriba + alto));
}

}  // namespace

void ORB41_Escribir_Cabecera(int panel, const ORB41_Sitio_Cabecera& sitio, int com, int id, int velocidad, int telefono,
                             const std::string& titulo) {
  const auto& s = ORB41_Sesion;
  const ORB41_Lineas_Cabecera c =
      ORB41_Cabecera(s.puerto, s.identidad, s.velocidad, s.telefono, s.direccion_tcp, s.puerto_tcp);
  ui::set_ctrl_val(panel, com, c.com);
  ui::set_ctrl_val(panel, id, c.id);
  ui::set_ctrl_val(panel, velocidad, c.velocidad);
  ui::set_ctrl_val(panel, telefono, c.telefono);
  colocar_cabecera(panel, sitio, com, id, velocidad, telefono);
  std::string titulo_completo = titulo;
  if (!ORB41_Sesion.descripcion.empty()) {
    Vexa_GEN_recortar_texto(ORB41_Sesion.descripcion);
    titulo_completo += " - " + ORB41_Sesion.descripcion;
  }
  ui::set_panel_attr(panel, ui::Attr::kTitle, cortar(std::move(titulo_completo)));
}

void ORB41_Bucle_Sondeo(int& tick, int& corriendo, const std::function<int()>& ciclo) {
  tick = 0;
  corriendo = 1;
  while (corriendo) {
    if (tick) {
      tick = 0;
      if (ciclo() != 0) corriendo = 0;
    }
    // Ticks come as events: wait for the next one rather than spin.
    if (corriendo && !tick) {
      ui::wait_for_event();
    } else {
      ui::process_system_events();
    }
  }
}

bool ORB41_Leer_Base() {
  auto& s = ORB41_Sesion;
  int rc = 0;
  {
    const Vexa_Bloqueo bloqueo;
    rc = Vexa_MODBUS_Leer_Dir_Base(s.puerto, s.identidad, s.dir_base, s.velocidad, s.telefono, 1, s.direccion_tcp,
                                   s.puerto_tcp);
  }
  if (rc != 0) ui::set_mouse_cursor(ui::kCursorDefault);
  return rc == 0;
}

void ORB41_Orden_Con_Password(const std::function<void(ORB41_Sesion_t&)>& orden) {
  if (Vexa_GEN_Verificar_Password() != 0) return;
  ui::set_mouse_cursor(ui::kCursorBusy);
  {
    const Vexa_Bloqueo bloqueo;
    // A failure is reported by the engine; polling goes on either way.
    orden(ORB41_Sesion);
  }
  ui::set_mouse_cursor(ui::kCursorDefault);
}

namespace {

// The text that says why a printout failed.
int texto_fallo_impresion(ui::PrintFault fallo) {
  switch (fallo) {
    case ui::PrintFault::kNoFolder: return TXT_IMPRESION_SIN_CARPETA;
    case ui::PrintFault::kNoPermission: return TXT_IMPRESION_SIN_PERMISO;
    case ui::PrintFault::kIsFolder: return TXT_IMPRESION_ES_CARPETA;
    case ui::PrintFault::kDiskFull: return TXT_IMPRESION_DISCO_LLENO;
    case ui::PrintFault::kPrinter: return TXT_IMPRESION_IMPRESORA;
    case ui::PrintFault::kNone:
    case ui::PrintFault::kNotWritten: break;
  }
  return TXT_IMPRESION_NO_ESCRITA;
}

}  // namespace

void ORB41_Imprimir_Con_Fecha(int panel, int timer, std::initializer_list<int> botones,
                              std::initializer_list<int> fecha) {
  int rc = 0;
  {
    const Vexa_Bloqueo bloqueo;
    ui::set_mouse_cursor(ui::kCursorBusy);
    ui::set_attr(panel, timer, ui::Attr::kEnabled, 0);
    for (const int c : botones) ui::set_attr(panel, c, ui::Attr::kVisible, 0);
    for (const int c : fecha) ui::set_attr(panel, c, ui::Attr::kVisible, 1);
    rc = ui::print_panel(panel);
    for (const int c : fecha) ui::set_attr(panel, c, ui::Attr::kVisible, 0);
    for (const int c : botones) ui::set_attr(panel, c, ui::Attr::kVisible, 1);
    ui::set_attr(panel, timer, ui::Attr::kEnabled, 1);
    ui::set_mouse_cursor(ui::kCursorDefault);
  }
  // A page in a file, or none at all, is news to someone who pressed Print:
  // the file's path, or the failure and why, is said once the screen is back.
  const std::string fichero = ui::last_print_file();
  if (rc == ui::kOk && fichero.empty()) return;
  const bool hecho = rc == ui::kOk;
  const std::string texto = hecho ? etiqueta(TXT_IMPRESION_EN_FICHERO) + "\n" + fichero
                                  : etiqueta(TXT_IMPRESION_FALLIDA) + "\n" + ui::last_print_target() + "\n" +
                                        etiqueta(texto_fallo_impresion(ui::last_print_fault()));
  Vexa_Visualiza_aviso(etiqueta(hecho ? TXT_IMPRIMIR : TXT_ERROR), texto);
}

std::string ORB41_Hora_Actual() {
  const plat::sys::LocalTime t = plat::sys::local_time();
  char hora[16];
  std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return hora;
}

void ORB41_Cerrar_Pantalla(int panel, int timer, int& tick, int& corriendo) {
  ui::set_attr(panel, timer, ui::Attr::kEnabled, 0);
  tick = 0;
  corriendo = 0;
  ui::remove_popup(panel);
  ui::discard_panel(panel);
}
