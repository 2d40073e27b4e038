// The measurement screens: opening over the main panel, the timer ticks that
// read and show, the clear commands and the exits.
#include "orb41qx/medidas.h"

#include <cstdint>
#include <span>
#include <string>

#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/textos.h"
#include "vexa/trama.h"

namespace ui = plat::ui;

namespace {

// The fields a screen fills from the meter. Until its first good read a
// field shows nothing: a 0 there would read as a dead line.
template <std::size_t N>
void vaciar(int panel, const std::array<int, N>& campos) {
  for (const int c : campos) ui::clear_ctrl_val(panel, c);
}
void vaciar_toma_datos(int panel) { vaciar(panel, kControlesTomaDatos); }
// Also blanks the hours, minutes and seconds of each of the four hour counters.
void vaciar_energias(int panel) {
  vaciar(panel, kControlesEnergias);
  for (const Controles_Cuentahoras& c : kControlesCuentahoras)
    vaciar(panel, std::array {c.horas, c.minutos, c.segundos});
}
// Also blanks the demand interval field, which is not in the value list.
void vaciar_demanda(int panel) {
  vaciar(panel, kControlesDemanda);
  ui::clear_ctrl_val(panel, DEMANDA_INTERVALO);
}
void vaciar_maxmin(int panel) { vaciar(panel, kControlesMaxMin); }

// One refreshing screen: its panel in the file, its timer, its fields and
// its panel handle from the opening to the exit (0 when closed).
struct Pantalla {
  // Panel number in the panel file.
  int numero;
  // Timer control whose ticks read the meter.
  int timer;
  // Caption setter run on each load.
  void (*rotular)(int panel, ORB41QX_Tabla_Textos textos);
  // Blanks the fields after each load.
  void (*vaciar)(int panel);
  int panel;
};

// Shared state of the four refreshing screens: the opener, tick and exit of each screen all work
// on its record.
Pantalla toma_datos {PANEL_TOMADATOS_QX, TOMADATOS_TIMER, ORB41QX_Poner_Etiquetas_TOMADATOS, vaciar_toma_datos, 0};
Pantalla energias {PANEL_ENERGIAS_QX, ENERGIAS_TIMER, ORB41QX_Poner_Etiquetas_ENERGIAS, vaciar_energias, 0};
Pantalla demanda {PANEL_DEMANDA_QX, DEMANDA_TIMER, ORB41QX_Poner_Etiquetas_DEMANDA, vaciar_demanda, 0};
Pantalla maxmin {PANEL_MAXMIN_QX, MAXMIN_TIMER, ORB41QX_Poner_Etiquetas_MAXMIN, vaciar_maxmin, 0};
// Versions panel handle; 0 when none is loaded.
int panel_versiones = 0;

// The word order as the device functions take it: a signed 16-bit flag.
int orden() { return static_cast<std::int16_t>(Tipoprot); }

void temporizador(int panel, int timer, bool activo) { ui::set_attr(panel, timer, ui::Attr::kEnabled, activo ? 1 : 0); }

// Loads the screen's panel for the caller. A panel that cannot be loaded
// leaves the caller on show; false then.
bool cargar(int llamador, int numero, int& panel, void (*rotular)(int, ORB41QX_Tabla_Textos)) {
  // Stored before the load, so salir and the versions exit return to the panel that opened the
  // most recent screen, and a failed load still shows that caller.
  panel_llamador_qx = llamador;
  const int p = ui::load_panel(0, kArchivoPanelesQX, numero);
  if (p < 0) {
    ui::display_panel(llamador);
    return false;
  }
  // The handle is stored only on success; captions are set while the caller is still on show.
  panel = p;
  rotular(p, etiqueta);
  ui::hide_panel(llamador);
  return true;
}

// Only data capture passes an interval; 0 keeps the interval in the panel file. Fields are blanked
// before the timer starts, so the first read lands on the first tick.
int abrir(Pantalla& s, int llamador, int event, double intervalo = 0.0) {
  if (event != ui::kCommit || !cargar(llamador, s.numero, s.panel, s.rotular)) return 0;
  s.vaciar(s.panel);
  if (intervalo > 0.0) ui::set_attr(s.panel, s.timer, ui::Attr::kInterval, intervalo);
  temporizador(s.panel, s.timer, true);
  ui::display_panel(s.panel);
  return 0;
}

int salir(Pantalla& s, int event) {
  if (event != ui::kCommit) return 0;
  // A screen that is not open skips the timer and discard, yet the caller is still shown.
  if (s.panel > 0) {
    temporizador(s.panel, s.timer, false);
    ui::discard_panel(s.panel);
  }
  s.panel = 0;
  ui::display_panel(panel_llamador_qx);
  return 0;
}

// One tick: the timer stays off while the meter is read; after a good read
// the count starts again. After a failed one only a screen that retries
// turns it on again.
int tick(int panel, int timer, int event, bool (*leer)(int panel), bool reintenta) {
  if (event != ui::kTimerTick) return 0;
  temporizador(panel, timer, false);
  if (leer(panel)) {
    // reset_timer restarts the count so the next read comes a full interval after this one.
    ui::reset_timer(panel, timer);
    temporizador(panel, timer, true);
  } else if (reintenta) {
    temporizador(panel, timer, true);
  }
  return 0;
}

// The clear command: sent without a question and without a look at its
// result; the refresh runs again in any case.
int borrar(int panel, int timer, int event, int codigo) {
  if (event != ui::kCommit) return 0;
  // The command goes out with the timer off; afterwards the timer is enabled even on a screen
  // whose refresh a failed read had stopped.
  temporizador(panel, timer, false);
  Vexa_Escribir_Comando_6(Puerto, Identidad, kRegistroBorrado, codigo, 0, Telefono, TCP_Puerto, IP);
  ui::reset_timer(panel, timer);
  temporizador(panel, timer, true);
  return 0;
}

template <std::size_t N>
void mostrar(int panel, const std::array<int, N>& controles, std::span<const float> valores) {
  // Stops at the shorter of the two: the energy read gives 28 values but only the first 8 have
  // fields.
  for (std::size_t i = 0; i < N && i < valores.size(); ++i) {
    ui::set_ctrl_val(panel, controles[i], static_cast<double>(valores[i]));
  }
}

bool leer_toma_datos(int panel) {
  std::array<float, 33> v {};
  // Any result other than 1 counts as failure and leaves the fields as they were.
  if (Vexa_ORB41QX_LeerDatosInstantaneos(Puerto, Identidad, v, orden(), Telefono, TCP_Puerto, IP) != 1) return false;
  mostrar(panel, kControlesTomaDatos, v);
  return true;
}

bool leer_energias(int panel) {
  std::array<float, 28> e {};
  if (Vexa_ORB41QX_LeerEnergias(Puerto, Identidad, e, orden(), Telefono, TCP_Puerto, IP) != 1) return false;
  mostrar(panel, kControlesEnergias, e);
  std::array<std::uint32_t, 4> horas {};
  // If this second read fails the energies are already shown but the counters are not, and the
  // refresh stops.
  if (Vexa_ORB41QX_LeerCuentahoras(Puerto, Identidad, horas, orden(), Telefono, TCP_Puerto, IP) != 1) return false;
  for (std::size_t k = 0; k < horas.size(); ++k) {
    const Controles_Cuentahoras& c = kControlesCuentahoras[k];
    // Each counter packs hours in the top 16 bits, minutes in bits 8-15 and seconds in the low 8:
    // 0x00120A05 shows 18 h 10 min 5 s.
    ui::set_ctrl_val(panel, c.horas, horas[k] >> 16);
    ui::set_ctrl_val(panel, c.minutos, (horas[k] >> 8) & 0xFFU);
    ui::set_ctrl_val(panel, c.segundos, horas[k] & 0xFFU);
  }
  return true;
}

bool leer_demanda(int panel) {
  std::array<float, 16> d {};
  if (Vexa_ORB41QX_LeerMaximaDemanda(Puerto, Identidad, d, orden(), Telefono, TCP_Puerto, IP) != 1) return false;
  mostrar(panel, kControlesDemanda, d);
  std::array<unsigned char, 2> intervalo {};
  if (Vexa_ORB41QX_LeerIntervaloMaxDemanda(Puerto, Identidad, intervalo, Telefono, TCP_Puerto, IP) != 1) return false;
  // The first byte is the high one: {0x00, 0x0F} shows 15.
  ui::set_ctrl_val(panel, DEMANDA_INTERVALO, static_cast<unsigned>(intervalo[0] << 8 | intervalo[1]));
  return true;
}

bool leer_maxmin(int panel) {
  std::array<float, 28> m {};
  if (Vexa_ORB41QX_LeerMaxMin(Puerto, Identidad, m, orden(), Telefono, TCP_Puerto, IP) != 1) return false;
  mostrar(panel, kControlesMaxMin, m);
  return true;
}

// A 32-bit word of two registers (four bytes as they came) in the word
// order.
std::uint32_t palabra(std::span<const unsigned char, 4> b) { return Vexa_Leer_BE32(b.data(), orden() == 1); }

// The version text: the word's bytes from the least significant up, to the
// first zero byte.
std::string texto_version(std::uint32_t w) {
  std::string t;
  // Lowest byte first, at most four characters: 0x00004241 gives "AB", and bytes past the first
  // zero are dropped.
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((w >> (8 * i)) & 0xFFU);
    if (c == '\0') break;
    t += c;
  }
  return t;
}

}  // namespace

// Caption setters: each takes the title and labels by index from the given text table.
void ORB41QX_Poner_Etiquetas_TOMADATOS(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(2));
  ui::set_ctrl_val(panel, TOMADATOS_TENSION, textos(12) + " (V)");
  ui::set_ctrl_val(panel, TOMADATOS_CORRIENTE, textos(13) + " (A)");
  ui::set_ctrl_val(panel, TOMADATOS_TOTAL, textos(166));
}

void ORB41QX_Poner_Etiquetas_ENERGIAS(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(15));
  ui::set_ctrl_val(panel, ENERGIAS_RED, textos(400));
  ui::set_ctrl_val(panel, ENERGIAS_GENERADOR, textos(410));
  ui::set_attr(panel, ENERGIAS_BORRAR, ui::Attr::kLabelText, textos(253) + " " + textos(15));
}

void ORB41QX_Poner_Etiquetas_DEMANDA(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(319));
  ui::set_ctrl_val(panel, DEMANDA_ACTUAL, textos(258));
  ui::set_ctrl_val(panel, DEMANDA_MAXIMETRO, textos(252));
}

void ORB41QX_Poner_Etiquetas_MAXMIN(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(250));
}

void ORB41QX_Poner_Etiquetas_VERSION(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(405));
}

// Sets the handle that the maxima-and-minima tick uses and gives back the address of that store.
int* SetPanelMaxMin(int panel) {
  maxmin.panel = panel;
  return &maxmin.panel;
}

int ORB41QX_Toma_Datos(int panel, int, int event, void*, int, int) {
  // Only data capture sets its interval, to 1.0; the other screens keep their panel file's
  // interval.
  constexpr double kIntervalo = 1.0;
  return abrir(toma_datos, panel, event, kIntervalo);
}
int ORB41QX_Toma_Datos_Timer(int panel, int control, int event, void*, int, int) {
  return tick(panel, control, event, leer_toma_datos, true);
}
int ORB41QX_Terminar_Toma_Datos(int, int, int event, void*, int, int) { return salir(toma_datos, event); }

int ORB41QX_Energias(int panel, int, int event, void*, int, int) { return abrir(energias, panel, event); }
int ORB41QX_Actualizar_Energia_Timer(int panel, int control, int event, void*, int, int) {
  return tick(panel, control, event, leer_energias, false);
}
int ORB41QX_Borrar_Contadores_Energia(int panel, int, int event, void*, int, int) {
  return borrar(panel, ENERGIAS_TIMER, event, kBorrarEnergias);
}
int ORB41QX_Terminar_Energias(int, int, int event, void*, int, int) { return salir(energias, event); }

int ORB41QX_MaxDemanda(int panel, int, int event, void*, int, int) { return abrir(demanda, panel, event); }
int ORB41QX_Actualizar_Max_Demanda_Timer(int panel, int control, int event, void*, int, int) {
  return tick(panel, control, event, leer_demanda, false);
}
int ORB41QX_Reset_Max_Demanda(int panel, int, int event, void*, int, int) {
  return borrar(panel, DEMANDA_TIMER, event, kBorrarMaxDemanda);
}
int ORB41QX_Terminar_Max_Demanda(int, int, int event, void*, int, int) { return salir(demanda, event); }

int ORB41QX_MaxMin(int panel, int, int event, void*, int, int) { return abrir(maxmin, panel, event); }
int ORB41QX_MaxMin_Visualizar_Timer(int, int, int event, void*, int, int) {
  // Ignores the panel and control it is given and works on the stored maxima-and-minima panel and
  // timer.
  return tick(maxmin.panel, maxmin.timer, event, leer_maxmin, false);
}
int ORB41QX_Reset_Max_Min(int panel, int, int event, void*, int, int) {
  return borrar(panel, MAXMIN_TIMER, event, kBorrarMaxMin);
}
int ORB41QX_Terminar_Max_Min(int, int, int event, void*, int, int) { return salir(maxmin, event); }

// No timer: one read fills the screen. If it fails the freshly loaded panel is discarded and the
// caller shown again, so nothing appears.
int ORB41QX_Versiones(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit || !cargar(panel, PANEL_VERSION_QX, panel_versiones, ORB41QX_Poner_Etiquetas_VERSION)) {
    return 0;
  }
  std::array<unsigned char, 8> v {};
  if (Vexa_ORB41QX_LeerVersionesFirmware(Puerto, Identidad, v, Telefono, TCP_Puerto, IP) != 1) {
    ui::discard_panel(panel_versiones);
    panel_versiones = 0;
    ui::display_panel(panel_llamador_qx);
    return 0;
  }
  const std::span<const unsigned char, 8> b(v);
  // The first four bytes give the version number, the last four its text, both in the word order
  // from orden.
  ui::set_ctrl_val(panel_versiones, VERSION_NUMERO, static_cast<unsigned>(palabra(b.first<4>())));
  ui::set_ctrl_val(panel_versiones, VERSION_TEXTO, texto_version(palabra(b.last<4>())));
  ui::display_panel(panel_versiones);
  return 0;
}

int ORB41QX_Terminar_Versiones(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // Guarded so a second exit does not discard a handle already cleared.
  if (panel_versiones > 0) ui::discard_panel(panel_versiones);
  panel_versiones = 0;
  ui::display_panel(panel_llamador_qx);
  return 0;
}

// Binds the handler names the panel file uses; the openers are bound in
// ORB41QX_Registrar_Manejadores.
void ORB41QX_Registrar_Medidas() {
  ui::register_ctrl_callback("ORB41QX_Toma_Datos_Timer", ORB41QX_Toma_Datos_Timer);
  ui::register_ctrl_callback("ORB41QX_Terminar_Toma_Datos", ORB41QX_Terminar_Toma_Datos);
  ui::register_ctrl_callback("ORB41QX_Actualizar_Energia_Timer", ORB41QX_Actualizar_Energia_Timer);
  ui::register_ctrl_callback("ORB41QX_Borrar_Contadores_Energia", ORB41QX_Borrar_Contadores_Energia);
  ui::register_ctrl_callback("ORB41QX_Terminar_Energias", ORB41QX_Terminar_Energias);
  ui::register_ctrl_callback("ORB41QX_Actualizar_Max_Demanda_Timer", ORB41QX_Actualizar_Max_Demanda_Timer);
  ui::register_ctrl_callback("ORB41QX_Reset_Max_Demanda", ORB41QX_Reset_Max_Demanda);
  ui::register_ctrl_callback("ORB41QX_Terminar_Max_Demanda", ORB41QX_Terminar_Max_Demanda);
  ui::register_ctrl_callback("ORB41QX_MaxMin_Visualizar_Timer", ORB41QX_MaxMin_Visualizar_Timer);
  ui::register_ctrl_callback("ORB41QX_Reset_Max_Min", ORB41QX_Reset_Max_Min);
  ui::register_ctrl_callback("ORB41QX_Terminar_Max_Min", ORB41QX_Terminar_Max_Min);
  ui::register_ctrl_callback("ORB41QX_Terminar_Versiones", ORB41QX_Terminar_Versiones);
}
