// The data-capture screen: what the meter measures, live, every 0.1 s, with
// a trend of the last 50 readings of one group of values, the energy
// counters and the two alarms.
#include "orb41/toma_de_datos.h"

#include <algorithm>
#include <array>
#include <string>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"
#include "orb41/constructor.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;

// Control ids, filled while Vexa_ORB41_TOMA_Carga_pantalla builds the panel, either from a
// helper's return value or through the id pointers in kValores and kEnergias.
int ORB41_TOMA_VFR, ORB41_TOMA_VFS, ORB41_TOMA_VFT, ORB41_TOMA_VRS, ORB41_TOMA_VST, ORB41_TOMA_VTR,
    ORB41_TOMA_FRECUENCIA;
int ORB41_TOMA_IFR, ORB41_TOMA_IFS, ORB41_TOMA_IFT, ORB41_TOMA_IFN;
int ORB41_TOMA_PFR, ORB41_TOMA_PFS, ORB41_TOMA_PFT, ORB41_TOMA_PRST;
int ORB41_TOMA_QFR, ORB41_TOMA_QFS, ORB41_TOMA_QFT, ORB41_TOMA_QRST;
int ORB41_TOMA_SFR, ORB41_TOMA_SFS, ORB41_TOMA_SFT, ORB41_TOMA_SRST;
int ORB41_TOMA_COSR, ORB41_TOMA_COSS, ORB41_TOMA_COST, ORB41_TOMA_COSENO;
int ORB41_TOMA_EPMAS, ORB41_TOMA_EPMENOS, ORB41_TOMA_EQMAS, ORB41_TOMA_EQMENOS;
int ORB41_TOMA_TENSION, ORB41_TOMA_CORRIENTE, ORB41_TOMA_POT_ACTIVA, ORB41_TOMA_POT_REACTIVA, ORB41_TOMA_POT_APARENTE,
    ORB41_TOMA_COSENO1;
int ORB41_TOMA_UNIDADES, ORB41_TOMA_UNIDADES_2, ORB41_TOMA_UNIDADES_3, ORB41_TOMA_UNIDADES_4, ORB41_TOMA_UNIDADES_5,
    ORB41_TOMA_UNIDADES_6;
int ORB41_TOMA_L1, ORB41_TOMA_L2, ORB41_TOMA_L3, ORB41_TOMA_TEXTMSG_8, ORB41_TOMA_TENSION_2, ORB41_TOMA_L12,
    ORB41_TOMA_L23, ORB41_TOMA_L31, ORB41_TOMA_TEXTMSG_16;
int ORB41_TOMA_FECHA, ORB41_TOMA_HORA, ORB41_TOMA_COM, ORB41_TOMA_VELOCIDAD, ORB41_TOMA_ID, ORB41_TOMA_TELEFONO;
int ORB41_TOMA_IMPRIMIR, ORB41_TOMA_SALIR, ORB41_TOMA_ALARMA1, ORB41_TOMA_ALARMA2, ORB41_TOMA_GRAPH, ORB41_TOMA_TIMER;

namespace {

constexpr int kBlanco = 0xFFFFFF;
constexpr int kRojo = 0xFF0000;
// Series colours indexed by series 0, 1, 2; they colour both the plotted trace and the frame of
// the indicator that feeds it.
constexpr int kColorSerie[3] = {0xFF0000, 0x008000, 0x0000FF};
// Samples per trace; the X axis runs from 0 to 49 and the newest sample sits at index 49.
constexpr int kMuestras = 50;
// Header placement shared by the builder (b.cabecera) and the labeller (ORB41_Escribir_Cabecera),
// so both place the header in the same box.
constexpr ORB41_Sitio_Cabecera kCabecera {445, 166, 225, 15};

// Stays 0 until Vexa_ORB41_toma_de_datos stores a built panel; the timer helpers, the labeller and
// the read cycle all use this id rather than a handler's panel argument.
int panel_toma = 0;
// Set to 1 by the timer handler on each tick; ORB41_Bucle_Sondeo and ORB41_Cerrar_Pantalla receive
// it.
int tick = 0;
// Cleared by the panel's close/discard callback.
int corriendo = 0;

// Kept for the whole run: a later opening starts from the last values read.
ORB41_Datos_Fase datos_fase {};
// Four counters in kEnergias order; while the counter indicators are dimmed this is not reread,
// and the last values read keep being shown.
ORB41_Datos_Contadores contadores {};
// Flips on every successful cycle; the alarms are read only on cycles that find it at 0, so on
// every other cycle.
int alternancia = 0;

// Read again at the start of every trend; only whether the read fails matters in this file, since
// failure dims the counters.
float constante_energia = 0.0f;
// One row per series, oldest sample at index 0 and newest at index 49; each cycle shifts every row
// one place left.
std::array<std::array<float, kMuestras>, 3> trazas {};
// Samples read into the trace buffers since they were cleared: only these
// are drawn, at the right end of the X axis, so that the trend grows from
// the right and no sample that was never read shows as a zero.
int leidas = 0;
// Index into kGrupos of the group being plotted; 8 is the P, Q, S totals group, and only
// poner_grupo changes it.
int grupo = 8;
// Control ids of the current group's series, 0 where the group has no such member; they tell a
// click on a member apart from a click on another group's value.
std::array<int, 3> miembros {};
// Whether series k is plotted: set to 1 for each present member when a group is chosen, then
// toggled by clicks on that member.
std::array<int, 3> serie_activa {1, 1, 1};
// While 1, the next read cycle rereads the energy constant and clears the traces before reading.
int primer_ciclo = 1;

// The frequency and energy captions are texts of their own, so that they
// can be centred over their values and take their own font.
int rotulo_frecuencia = 0;
// Caption ids in kEnergias order, dimmed together with their counters.
std::array<int, 4> rotulos_energia {};

// One value indicator: its position, the phase-record slot that feeds it and its precision.
struct Valor {
  // A pointer to the id global, because the ids exist only once the panel is built, while this
  // table is fixed before that.
  int* id;
  int top;
  int left;
  // The cycle converts this to an index into datos_fase.
  int slot;       // in the phase record
  int decimales;  // 0: the indicator's default
};

// Creation order and per-cycle update order; the 27 rows are also the only controls that get the
// graph-selection click handler.
const Valor kValores[] = {
    {&ORB41_TOMA_VFR, 40, 70, ORB41_Slot(0, ORB41_SLOT_TENSION), 0},
    {&ORB41_TOMA_VFS, 70, 70, ORB41_Slot(1, ORB41_SLOT_TENSION), 0},
    {&ORB41_TOMA_VFT, 100, 70, ORB41_Slot(2, ORB41_SLOT_TENSION), 0},
    {&ORB41_TOMA_VRS, 190, 70, ORB41_Slot(0, ORB41_SLOT_TENSION_LINEA), 0},
    {&ORB41_TOMA_VST, 220, 70, ORB41_Slot(1, ORB41_SLOT_TENSION_LINEA), 0},
    {&ORB41_TOMA_VTR, 250, 70, ORB41_Slot(2, ORB41_SLOT_TENSION_LINEA), 0},
    {&ORB41_TOMA_FRECUENCIA, 330, 70, ORB41_SLOT_FRECUENCIA, 0},
    {&ORB41_TOMA_IFR, 40, 166, ORB41_Slot(0, ORB41_SLOT_CORRIENTE), 0},
    {&ORB41_TOMA_IFS, 70, 166, ORB41_Slot(1, ORB41_SLOT_CORRIENTE), 0},
    {&ORB41_TOMA_IFT, 100, 166, ORB41_Slot(2, ORB41_SLOT_CORRIENTE), 0},
    {&ORB41_TOMA_IFN, 130, 166, ORB41_SLOT_CORRIENTE_NEUTRO, 0},
    {&ORB41_TOMA_PFR, 40, 262, ORB41_Slot(0, ORB41_SLOT_POT_ACTIVA), 0},
    {&ORB41_TOMA_PFS, 70, 262, ORB41_Slot(1, ORB41_SLOT_POT_ACTIVA), 0},
    {&ORB41_TOMA_PFT, 100, 262, ORB41_Slot(2, ORB41_SLOT_POT_ACTIVA), 0},
    {&ORB41_TOMA_PRST, 130, 262, ORB41_SLOT_POT_ACTIVA_TOTAL, 0},
    {&ORB41_TOMA_QFR, 40, 358, ORB41_Slot(0, ORB41_SLOT_POT_REACTIVA), 0},
    {&ORB41_TOMA_QFS, 70, 358, ORB41_Slot(1, ORB41_SLOT_POT_REACTIVA), 0},
    {&ORB41_TOMA_QFT, 100, 358, ORB41_Slot(2, ORB41_SLOT_POT_REACTIVA), 0},
    {&ORB41_TOMA_QRST, 130, 358, ORB41_SLOT_POT_REACTIVA_TOTAL, 0},
    {&ORB41_TOMA_SFR, 40, 454, ORB41_Slot(0, ORB41_SLOT_POT_APARENTE), 0},
    {&ORB41_TOMA_SFS, 70, 454, ORB41_Slot(1, ORB41_SLOT_POT_APARENTE), 0},
    {&ORB41_TOMA_SFT, 100, 454, ORB41_Slot(2, ORB41_SLOT_POT_APARENTE), 0},
    {&ORB41_TOMA_SRST, 130, 454, ORB41_SLOT_POT_APARENTE_TOTAL, 0},
    {&ORB41_TOMA_COSR, 40, 550, ORB41_Slot(0, ORB41_SLOT_COSENO), 3},
    {&ORB41_TOMA_COSS, 70, 550, ORB41_Slot(1, ORB41_SLOT_COSENO), 3},
    {&ORB41_TOMA_COST, 100, 550, ORB41_Slot(2, ORB41_SLOT_COSENO), 3},
    {&ORB41_TOMA_COSENO, 130, 550, ORB41_SLOT_COSENO_TOTAL, 3},
};
// The six voltages lead the table: the timer restarts once they show.
constexpr int kTensiones = 6;

// A counter indicator and its caption; all four share top 190, with the caption 21 px above at
// 169.
struct Energia {
  int* id;
  int left;
  const char* rotulo;
};
// Order must match the counter indices: contadores[i] is shown in kEnergias[i].
const Energia kEnergias[4] = {
    {&ORB41_TOMA_EPMAS, 262, "kWh+"},
    {&ORB41_TOMA_EPMENOS, 358, "kWh-"},
    {&ORB41_TOMA_EQMAS, 454, "kvarLh"},
    {&ORB41_TOMA_EQMENOS, 550, "kvarCh"},
};

// The slots of a phase value in L1, L2 and L3.
constexpr std::array<int, 3> en_fases(ORB41_Slot_Fase valor) {
  // For example, en_fases(ORB41_SLOT_CORRIENTE) gives the same three slots as the IFR, IFS and IFT
  // rows of kValores, so a trend series and its indicator show the same value.
  return {ORB41_Slot(0, valor), ORB41_Slot(1, valor), ORB41_Slot(2, valor)};
}

// A graph group: its members (series 1, 2, 3; a single-value group has only
// the first), the slots they feed and the Y axis name, text `texto`
// followed by `unidad` (or `unidad` alone).
struct Grupo {
  // Pointers to the id globals for the same reason as Valor::id; nullptr marks an absent series.
  int* miembros[3];
  std::array<int, 3> slots;
  int texto;
  const char* unidad;
};
// Entry 0 is a placeholder so that grupo_de can return 0 for "no group". Each of the 27 value
// indicators appears in exactly one of entries 1 to 11, so a click always picks a single group.
const Grupo kGrupos[12] = {
    {{nullptr, nullptr, nullptr}, {0, 0, 0}, 0, ""},
    {{&ORB41_TOMA_VRS, &ORB41_TOMA_VST, &ORB41_TOMA_VTR}, en_fases(ORB41_SLOT_TENSION_LINEA), TXT_TENSION, " (V)"},
    {{&ORB41_TOMA_VFR, &ORB41_TOMA_VFS, &ORB41_TOMA_VFT}, en_fases(ORB41_SLOT_TENSION), TXT_TENSION, " (V)"},
    {{&ORB41_TOMA_IFR, &ORB41_TOMA_IFS, &ORB41_TOMA_IFT}, en_fases(ORB41_SLOT_CORRIENTE), TXT_CORRIENTE, " (A)"},
    {{&ORB41_TOMA_PFR, &ORB41_TOMA_PFS, &ORB41_TOMA_PFT},
     en_fases(ORB41_SLOT_POT_ACTIVA),
     TXT_POTENCIA_ACTIVA,
     " (kW)"},
    {{&ORB41_TOMA_QFR, &ORB41_TOMA_QFS, &ORB41_TOMA_QFT},
     en_fases(ORB41_SLOT_POT_REACTIVA),
     TXT_POTENCIA_REACTIVA,
     " (kvar)"},
    {{&ORB41_TOMA_SFR, &ORB41_TOMA_SFS, &ORB41_TOMA_SFT},
     en_fases(ORB41_SLOT_POT_APARENTE),
     TXT_POTENCIA_APARENTE,
     " (kVA)"},
    {{&ORB41_TOMA_COSR, &ORB41_TOMA_COSS, &ORB41_TOMA_COST}, en_fases(ORB41_SLOT_COSENO), TXT_COSENO, ""},
    {{&ORB41_TOMA_PRST, &ORB41_TOMA_QRST, &ORB41_TOMA_SRST},
     {ORB41_SLOT_POT_ACTIVA_TOTAL, ORB41_SLOT_POT_REACTIVA_TOTAL, ORB41_SLOT_POT_APARENTE_TOTAL},
     0,
     "P (kW), Q (kvar), S (kVA)"},
    {{&ORB41_TOMA_COSENO, nullptr, nullptr}, {ORB41_SLOT_COSENO_TOTAL, 0, 0}, TXT_COSENO_TOTAL, ""},
    {{&ORB41_TOMA_FRECUENCIA, nullptr, nullptr}, {ORB41_SLOT_FRECUENCIA, 0, 0}, TXT_FRECUENCIA, " (Hz)"},
    {{&ORB41_TOMA_IFN, nullptr, nullptr}, {ORB41_SLOT_CORRIENTE_NEUTRO, 0, 0}, TXT_CORRIENTE_NEUTRO, " (A)"},
};
// The totals group; Vexa_ORB41_TOMA_Etiquetas colours the PRST, QRST and SRST frames directly, so
// those three calls must change if this does.
constexpr int kGrupoInicial = 8;

// Group 3 gives the current caption followed by " (A)"; group 8 has texto 0 and gives "P (kW), Q
// (kvar), S (kVA)" alone; group 7 gives the cosine caption with nothing after it.
std::string nombre_eje(const Grupo& g) { return g.texto != 0 ? etiqueta(g.texto) + g.unidad : g.unidad; }

// Works only once panel_toma holds the built panel.
void reiniciar_timer() { ui::reset_timer(panel_toma, ORB41_TOMA_TIMER); }

// The timer is turned off after a failed read and when the panel closes, and turned on once set-up
// ends.
void timer_activo(int panel, int activo) { ui::set_attr(panel, ORB41_TOMA_TIMER, ui::Attr::kEnabled, activo); }

// Every plain text on the panel gets the gray background through this helper.
int texto(ORB41_Constructor& b, const std::string& t, int top, int left) {
  const int c = b.control(ui::CtrlKind::kTextMsg, t, top, left);
  b.attr(c, ui::Attr::kTextBgColor, kORB41_Gris);
  return c;
}

// A caption centred in a box of its own size.
int texto_en_caja(ORB41_Constructor& b, const std::string& t, int top, int left, int ancho, int alto) {
  // The 80-wide column headings at left 65 share their centre, 105, with the 70-wide indicators at
  // left 70.
  const int c = texto(b, t, top, left);
  b.attr(c, ui::Attr::kWidth, ancho);
  b.attr(c, ui::Attr::kHeight, alto);
  b.attr(c, ui::Attr::kTextJustify, ui::kCentreJustified);
  return c;
}

// Row captions sit at left 20, 3 px above their row's indicators, for example 37 for the row at
// 40.
int rotulo_de_fila(ORB41_Constructor& b, const char* t, int top) {
  const int c = texto(b, t, top, 20);
  b.attr(c, ui::Attr::kTextFont, ui::kDialogFont);
  b.attr(c, ui::Attr::kTextPointSize, 20);
  b.attr(c, ui::Attr::kTextBold, 1);
  return c;
}

// A read-only numeric display, 70 px wide and right-justified; values use float and counters use
// double.
int indicador(ORB41_Constructor& b, int top, int left, ui::DataType tipo) {
  const int c = b.control(ui::CtrlKind::kNumeric, "", top, left);
  b.attr(c, ui::Attr::kCtrlMode, ui::kIndicator);
  b.attr(c, ui::Attr::kDataType, tipo);
  b.attr(c, ui::Attr::kWidth, 70);
  b.attr(c, ui::Attr::kTextJustify, ui::kRightJustified);
  b.vacio(c);
  return c;
}

// A 15×15 LED at left 380 with its label at 400, red when on and gray when off, starting off.
int lampara(ORB41_Constructor& b, int texto_lampara, int top) {
  const int c = b.control(ui::CtrlKind::kLed, etiqueta(texto_lampara), top, 380);
  b.attr(c, ui::Attr::kWidth, 15);
  b.attr(c, ui::Attr::kHeight, 15);
  b.attr(c, ui::Attr::kOnColor, kRojo);
  b.attr(c, ui::Attr::kOffColor, kORB41_Gris);
  b.attr(c, ui::Attr::kLabelLeft, 400);
  b.valor(c, 0);
  return c;
}

// The graph group a value indicator selects; 0 for any other control.
int grupo_de(int control) {
  for (int i = 1; i < static_cast<int>(std::size(kGrupos)); ++i) {
    for (const int* m : kGrupos[i].miembros) {
      if (m != nullptr && *m == control) return i;
    }
  }
  return 0;
}

// Changes only the selection state; callers set frames, the axis name and primer_ciclo. With g =
// 9, miembros becomes {COSENO id, 0, 0} and serie_activa becomes {1, 0, 0}.
void poner_grupo(int g) {
  grupo = g;
  for (int s = 0; s < 3; ++s) {
    const int* m = kGrupos[g].miembros[s];
    miembros[static_cast<std::size_t>(s)] = m != nullptr ? *m : 0;
    serie_activa[static_cast<std::size_t>(s)] = m != nullptr ? 1 : 0;
  }
}

}  // namespace

int Vexa_ORB41_TOMA_Carga_pantalla(int padre) {
  const int panel = ui::new_panel(padre, etiqueta(TXT_TOMA_DE_DATOS), ui::kAutoCentre, ui::kAutoCentre, 480, 640);
  // A failed panel creation returns its code with nothing to discard.
  if (panel < 0) return panel;
  // The constructor records the first failure in b.error; the direct ui calls below run only while
  // it is still non-negative.
  ORB41_Constructor b {panel, 0};

  for (const Valor& v : kValores) {
    const int c = indicador(b, v.top, v.left, ui::kFloat);
    // Only the power factors set decimales, to 3; every other value keeps the default precision.
    if (v.decimales > 0) b.attr(c, ui::Attr::kPrecision, v.decimales);
    // A gray frame means the series is off; the click handler tests for exactly this colour.
    b.attr(c, ui::Attr::kFrameColor, kORB41_Gris);
    b.callback(c, Vexa_ORB41_TOMA_cambia_seleccion_presentacion_grafica);
    *v.id = c;
  }
  // The neutral current shares the totals row (top 130, captioned "T"), so it gets a label of its
  // own.
  b.attr(ORB41_TOMA_IFN, ui::Attr::kLabelText, "(N)");
  b.attr(ORB41_TOMA_IFN, ui::Attr::kLabelTop, 130);
  b.attr(ORB41_TOMA_IFN, ui::Attr::kLabelLeft, 150);
  // The frequency caption is at top 300, its "Hz" unit at 315 and its value at 330.
  rotulo_frecuencia = texto_en_caja(b, etiqueta(TXT_FRECUENCIA), 300, 70, 70, 15);
  b.attr(rotulo_frecuencia, ui::Attr::kTextFont, ui::kDialogFont);
  b.attr(rotulo_frecuencia, ui::Attr::kTextPointSize, 12);

  for (std::size_t i = 0; i < std::size(kEnergias); ++i) {
    const Energia& e = kEnergias[i];
    // Each counter is shown with 2 decimals.
    const int c = indicador(b, 190, e.left, ui::kDouble);
    b.attr(c, ui::Attr::kPrecision, 2);
    *e.id = c;
    rotulos_energia[i] = texto_en_caja(b, e.rotulo, 169, e.left, 70, 15);
  }

  ORB41_TOMA_TENSION = texto_en_caja(b, etiqueta(TXT_TENSION), 10, 65, 80, 15);
  ORB41_TOMA_CORRIENTE = texto_en_caja(b, etiqueta(TXT_CORRIENTE), 10, 161, 80, 15);
  ORB41_TOMA_POT_ACTIVA = texto_en_caja(b, etiqueta(TXT_POTENCIA_ACTIVA), 10, 257, 80, 15);
  ORB41_TOMA_POT_REACTIVA = texto_en_caja(b, etiqueta(TXT_POTENCIA_REACTIVA), 10, 353, 80, 15);
  ORB41_TOMA_POT_APARENTE = texto_en_caja(b, etiqueta(TXT_POTENCIA_APARENTE), 10, 449, 80, 15);
  ORB41_TOMA_COSENO1 = texto_en_caja(b, etiqueta(TXT_COSENO), 10, 545, 80, 15);
  ORB41_TOMA_UNIDADES = texto_en_caja(b, "V", 25, 70, 70, 15);
  ORB41_TOMA_UNIDADES_2 = texto_en_caja(b, "A", 25, 166, 70, 15);
  ORB41_TOMA_UNIDADES_3 = texto_en_caja(b, "kW", 25, 262, 70, 15);
  ORB41_TOMA_UNIDADES_4 = texto_en_caja(b, "kvar", 25, 358, 70, 15);
  ORB41_TOMA_UNIDADES_5 = texto_en_caja(b, "kVA", 25, 454, 70, 15);
  ORB41_TOMA_L1 = rotulo_de_fila(b, "L1", 37);
  ORB41_TOMA_L2 = rotulo_de_fila(b, "L2", 67);
  ORB41_TOMA_L3 = rotulo_de_fila(b, "L3", 97);
  ORB41_TOMA_TEXTMSG_8 = rotulo_de_fila(b, "T", 127);
  // The second voltage block, for the line voltages, repeats the heading and unit 150 px lower.
  ORB41_TOMA_TENSION_2 = texto_en_caja(b, etiqueta(TXT_TENSION), 160, 65, 80, 15);
  ORB41_TOMA_UNIDADES_6 = texto_en_caja(b, "V", 175, 70, 70, 15);
  ORB41_TOMA_L12 = rotulo_de_fila(b, "L12", 187);
  ORB41_TOMA_L23 = rotulo_de_fila(b, "L23", 217);
  ORB41_TOMA_L31 = rotulo_de_fila(b, "L31", 247);
  ORB41_TOMA_TEXTMSG_16 = texto_en_caja(b, "Hz", 315, 70, 70, 15);
  // The date and time start empty; the labeller hides them, and they are filled only when
  // printing.
  ORB41_TOMA_FECHA = texto(b, "", 420, 20);
  ORB41_TOMA_HORA = texto(b, "", 440, 20);
  b.cabecera(kCabecera, ORB41_TOMA_COM, ORB41_TOMA_ID, ORB41_TOMA_VELOCIDAD, ORB41_TOMA_TELEFONO);

  ORB41_TOMA_IMPRIMIR = b.control(ui::CtrlKind::kCommandButton, etiqueta(TXT_IMPRIMIR), 400, 20);
  b.attr(ORB41_TOMA_IMPRIMIR, ui::Attr::kWidth, 100);
  b.attr(ORB41_TOMA_IMPRIMIR, ui::Attr::kHeight, 30);
  b.callback(ORB41_TOMA_IMPRIMIR, Vexa_ORB41_TOMA_imprimir_pantalla_de_toma_de_datos);
  ORB41_TOMA_SALIR = b.control(ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), 440, 20);
  b.attr(ORB41_TOMA_SALIR, ui::Attr::kWidth, 100);
  b.attr(ORB41_TOMA_SALIR, ui::Attr::kHeight, 30);
  b.callback(ORB41_TOMA_SALIR, Vexa_ORB41_TOMA_salir_de_toma_de_datos);
  ORB41_TOMA_ALARMA1 = lampara(b, TXT_ALARMA_1, 440);
  ORB41_TOMA_ALARMA2 = lampara(b, TXT_ALARMA_2, 460);

  // Y autoscales to each group's values, while the X range is fixed below.
  ORB41_TOMA_GRAPH = b.control(ui::CtrlKind::kGraph, "", 220, 166);
  b.attr(ORB41_TOMA_GRAPH, ui::Attr::kWidth, 454);
  b.attr(ORB41_TOMA_GRAPH, ui::Attr::kHeight, 215);
  b.attr(ORB41_TOMA_GRAPH, ui::Attr::kPlotBgColor, kBlanco);
  b.attr(ORB41_TOMA_GRAPH, ui::Attr::kYAutoscale, 1);
  // The X axis spans the whole buffer, however few samples it holds yet.
  if (b.error >= 0) {
    const int rc = ui::set_x_range(panel, ORB41_TOMA_GRAPH, 0, kMuestras - 1);
    if (rc < 0) b.error = rc;
  }

  // Created disabled; only Vexa_ORB41_toma_de_datos enables it, once the panel is fully set up.
  ORB41_TOMA_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  b.attr(ORB41_TOMA_TIMER, ui::Attr::kEnabled, 0);
  // Interval of 0.1 s.
  b.attr(ORB41_TOMA_TIMER, ui::Attr::kInterval, 0.1);
  b.callback(ORB41_TOMA_TIMER, Vexa_ORB41_TOMA_timer_de_muestreo);

  // Closing the window acts as the exit button.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_TOMA_SALIR);
  if (b.error >= 0) {
    // Turns the timer off and clears corriendo on close or discard.
    const int rc = ui::install_panel_callback(panel, Vexa_ORB41_TOMA_desactivar_timer_al_salir, nullptr);
    if (rc < 0) b.error = rc;
  }
  // A half-built window is not left behind.
  return b.fin();
}

// Reads panel_toma, so it must run after that id is stored; the three totals frames match the
// starting group 8.
int Vexa_ORB41_TOMA_Etiquetas() {
  const int p = panel_toma;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_TOMA_COM, ORB41_TOMA_ID, ORB41_TOMA_VELOCIDAD, ORB41_TOMA_TELEFONO,
                          etiqueta(TXT_TOMA_DE_DATOS));
  ui::set_attr(p, ORB41_TOMA_FECHA, ui::Attr::kVisible, 0);
  ui::set_attr(p, ORB41_TOMA_HORA, ui::Attr::kVisible, 0);
  ui::set_attr(p, ORB41_TOMA_PRST, ui::Attr::kFrameColor, kColorSerie[0]);
  ui::set_attr(p, ORB41_TOMA_QRST, ui::Attr::kFrameColor, kColorSerie[1]);
  ui::set_attr(p, ORB41_TOMA_SRST, ui::Attr::kFrameColor, kColorSerie[2]);
  ui::set_attr(p, ORB41_TOMA_GRAPH, ui::Attr::kYName, nombre_eje(kGrupos[kGrupoInicial]));
  return 0;
}

namespace {

// The reads of one cycle, under the transaction lock: the phase values, the
// energy counters unless they are dimmed and, every other cycle, the alarms.
// -1 at the first failure.
int leer_ciclo(int p) {
  // The lock is held until the function returns, so any early return releases it.
  auto& s = ORB41_Sesion;
  const Vexa_Bloqueo bloqueo;
  // Fills the whole phase record; a failure stops the cycle before the counters or the alarms are
  // read.
  if (Vexa_ORB41_Leer_Valores_Fase(s.puerto, s.identidad, datos_fase, s.velocidad, s.telefono, s.dir_base, 1,
                                   s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }

  // The timer is restarted after each transaction.
  reiniciar_timer();
  int atenuado = 0;
  // Counters are dimmed only after the energy constant failed to read, and then no counter read is
  // attempted.
  ui::get_attr(p, ORB41_TOMA_EPMAS, ui::Attr::kDimmed, atenuado);
  if (!atenuado && Vexa_ORB41_LeerContImp(s.puerto, s.identidad, contadores, s.velocidad, s.telefono, s.dir_base, 1,
                                          s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }

  reiniciar_timer();
  // For example, cycle 1 finds 0, reads the alarms and sets 1; cycle 2 finds 1 and sets 0.
  if (!alternancia) {
    int visible = 0;
    // Only the first lamp is checked, because both lamps are hidden together.
    ui::get_attr(p, ORB41_TOMA_ALARMA1, ui::Attr::kVisible, visible);
    if (visible) {
      // A state code the meter does not define leaves its lamp as it was.
      int rele_a = 0;
      int rele_b = 0;
      ui::get_ctrl_val(p, ORB41_TOMA_ALARMA1, rele_a);
      ui::get_ctrl_val(p, ORB41_TOMA_ALARMA2, rele_b);
      if (Vexa_ORB41_EstadoAlarmas(s.puerto, s.identidad, rele_a, rele_b, s.velocidad, s.telefono, s.dir_base, 1,
                                   s.direccion_tcp, s.puerto_tcp) != 0) {
        // On failure the lamps keep their values and alternancia does not flip.
        return -1;
      }
      ui::set_ctrl_val(p, ORB41_TOMA_ALARMA1, rele_a);
      ui::set_ctrl_val(p, ORB41_TOMA_ALARMA2, rele_b);
      reiniciar_timer();
    }
    alternancia = 1;
  } else {
    reiniciar_timer();
    alternancia = 0;
  }
  return 0;
}

}  // namespace

// The per-cycle function that ORB41_Bucle_Sondeo runs.
int Vexa_ORB41_TOMA_Funcion_Leer_Datos() {
  const int p = panel_toma;
  auto& s = ORB41_Sesion;

  if (primer_ciclo) {
    {
      // This block has its own lock scope, so leer_ciclo can take the lock afresh.
      const Vexa_Bloqueo bloqueo;
      if (Vexa_ORB41_LeerConstEnergia(s.puerto, s.identidad, constante_energia, s.velocidad, s.telefono, s.dir_base, 1,
                                      s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
        // Nothing undims them until the screen closes.
        for (std::size_t i = 0; i < std::size(kEnergias); ++i) {
          ui::set_attr(p, *kEnergias[i].id, ui::Attr::kDimmed, 1);
          ui::set_attr(p, rotulos_energia[i], ui::Attr::kDimmed, 1);
        }
      }
      reiniciar_timer();
    }
    // Clearing here keeps a new group from showing samples of the previous one.
    for (auto& t : trazas) t.fill(0.0f);
    leidas = 0;
    primer_ciclo = 0;
  }

  reiniciar_timer();
  if (leer_ciclo(p) != 0) {
    // A failed cycle leaves the timer off.
    timer_activo(p, 0);
    return -1;
  }
  reiniciar_timer();

  for (int i = 0; i < static_cast<int>(std::size(kValores)); ++i) {
    const Valor& v = kValores[i];
    ui::set_ctrl_val(p, *v.id, static_cast<double>(datos_fase[static_cast<std::size_t>(v.slot)]));
    // Index 5 is VTR, the last of the six voltages.
    if (i == kTensiones - 1) reiniciar_timer();
  }
  for (std::size_t i = 0; i < std::size(kEnergias); ++i) {
    // The raw counter is divided by 1000, so 123456 is shown as 123.46.
    ui::set_ctrl_val(p, *kEnergias[i].id, contadores[i] / 1000.0);
  }
  reiniciar_timer();

  // Index 0 is dropped. In a single-value group, rows 1 and 2 keep shifting stale data, but they
  // stay off in serie_activa and are not drawn.
  for (auto& t : trazas) std::copy(t.begin() + 1, t.end(), t.begin());
  reiniciar_timer();
  const Grupo& g = kGrupos[grupo];
  // A group has either three members or one; its second member decides which.
  const std::size_t series = g.miembros[1] != nullptr ? 3 : 1;
  for (std::size_t k = 0; k < series; ++k) {
    trazas[k][kMuestras - 1] = datos_fase[static_cast<std::size_t>(g.slots[k])];
  }
  // Capped at 50. After 3 cycles leidas is 3, so each active row draws samples 47 to 49 starting
  // at x = 47.
  leidas = std::min(leidas + 1, kMuestras);

  // -1 deletes every plot before all active series are redrawn.
  ui::delete_graph_plot(p, ORB41_TOMA_GRAPH, -1);
  reiniciar_timer();
  for (std::size_t k = 0; k < trazas.size(); ++k) {
    if (serie_activa[k]) {
      ui::plot_y_from(p, ORB41_TOMA_GRAPH, kMuestras - leidas, trazas[k].data() + (kMuestras - leidas), leidas,
                      kColorSerie[k]);
    }
  }
  // Needed because automatic refresh is turned off during set-up.
  ui::refresh_graph(p, ORB41_TOMA_GRAPH);
  // Focus returns to the exit button after every cycle.
  ui::set_active_ctrl(p, ORB41_TOMA_SALIR);
  return 0;
}

// Only raises the flag; the polling loop does the reading.
int Vexa_ORB41_TOMA_timer_de_muestreo(int, int, int event, void*, int, int) {
  if (event == ui::kTimerTick) tick = 1;
  return 0;
}

// Grays all 27 value frames, which shows every series as off.
void Vexa_ORB41_TOMA_restablecer_los_colores() {
  for (const Valor& v : kValores) ui::set_attr(panel_toma, *v.id, ui::Attr::kFrameColor, kORB41_Gris);
}

int Vexa_ORB41_TOMA_cambia_seleccion_presentacion_grafica(int panel, int control, int event, void*, int, int) {
  if (event != ui::kLeftClick) return 0;
  const int g = grupo_de(control);
  if (g == 0) return 0;
  // A click on a member of the current group toggles that member; a click on any other value
  // switches groups.
  const auto miembro = std::find(miembros.begin(), miembros.end(), control);
  if (miembro != miembros.end()) {
    // A member switches its own series; the trend keeps filling meanwhile.
    const auto k = static_cast<std::size_t>(miembro - miembros.begin());
    int marco = 0;
    ui::get_attr(panel, control, ui::Attr::kFrameColor, marco);
    // For example, clicking QRST in group 8 with its frame green grays the frame and sets
    // serie_activa[1] to 0, while row 1 keeps filling.
    const int encender = marco == kORB41_Gris ? 1 : 0;
    ui::set_attr(panel, control, ui::Attr::kFrameColor, encender ? kColorSerie[k] : kORB41_Gris);
    serie_activa[k] = encender;
  } else {
    // Switching groups grays the old frames, sets the axis name, selects the group, then colours
    // the new members' frames.
    Vexa_ORB41_TOMA_restablecer_los_colores();
    ui::set_attr(panel, ORB41_TOMA_GRAPH, ui::Attr::kYName, nombre_eje(kGrupos[g]));
    poner_grupo(g);
    for (std::size_t k = 0; k < miembros.size(); ++k) {
      if (miembros[k] != 0) ui::set_attr(panel, miembros[k], ui::Attr::kFrameColor, kColorSerie[k]);
    }
    // The next cycle starts the trend afresh.
    primer_ciclo = 1;
  }
  // Focus returns to the exit button, as after each cycle.
  ui::set_active_ctrl(panel, ORB41_TOMA_SALIR);
  return 0;
}

int Vexa_ORB41_TOMA_imprimir_pantalla_de_toma_de_datos(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  std::string fecha;
  // The date and time texts are filled just before they are passed to ORB41_Imprimir_Con_Fecha
  // together with the timer and the two buttons.
  Vexa_Trae_Fecha_dd_mm_aaaa(fecha);
  ui::set_ctrl_val(panel, ORB41_TOMA_FECHA, fecha);
  ui::set_ctrl_val(panel, ORB41_TOMA_HORA, ORB41_Hora_Actual());
  ORB41_Imprimir_Con_Fecha(panel, ORB41_TOMA_TIMER, {ORB41_TOMA_SALIR, ORB41_TOMA_IMPRIMIR},
                           {ORB41_TOMA_FECHA, ORB41_TOMA_HORA});
  return 0;
}

int Vexa_ORB41_TOMA_desactivar_timer_al_salir(int panel, int event, void*, int, int) {
  // Any other panel event is ignored.
  if (event != ui::kClose && event != ui::kDiscard) return 0;
  timer_activo(panel, 0);
  corriendo = 0;
  return 0;
}

int Vexa_ORB41_TOMA_salir_de_toma_de_datos(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // Hands the timer id, tick and corriendo to ORB41_Cerrar_Pantalla.
  ORB41_Cerrar_Pantalla(panel, ORB41_TOMA_TIMER, tick, corriendo);
  return 0;
}

int Vexa_ORB41_toma_de_datos(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                             const std::string& descripcion, const std::string& alarma1, const std::string& alarma2,
                             const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  if (!ORB41_Leer_Base()) return 0;
  auto& s = ORB41_Sesion;
  {
    const Vexa_Bloqueo bloqueo;
    // Lamps only for a meter known to use its outputs as alarms: an unread
    // type keeps them hidden; the failure has been reported.
    int tipo = 0;
    Vexa_ORB41_LeerTipoSalDigital(s.puerto, s.identidad, tipo, s.velocidad, s.telefono, s.dir_base, 1, s.direccion_tcp,
                                  s.puerto_tcp);

    // Parent 0 makes a top-level panel.
    panel_toma = Vexa_ORB41_TOMA_Carga_pantalla(0);
    if (panel_toma < 0) {
      // panel_toma is reset so the timer helpers never use a failed code as a panel.
      panel_toma = 0;
      ui::set_mouse_cursor(ui::kCursorDefault);
      return 0;
    }
    const int p = panel_toma;
    if (tipo != ORB41_SALIDA_ALARMAS) {
      ui::set_attr(p, ORB41_TOMA_ALARMA1, ui::Attr::kVisible, 0);
      ui::set_attr(p, ORB41_TOMA_ALARMA2, ui::Attr::kVisible, 0);
    }
    Vexa_ORB41_TOMA_Etiquetas();
    // The caller's alarm descriptions replace the lamp labels, prefixed "0 - " and "1 - ".
    if (!alarma1.empty()) ui::set_attr(p, ORB41_TOMA_ALARMA1, ui::Attr::kLabelText, "0 - " + alarma1);
    if (!alarma2.empty()) ui::set_attr(p, ORB41_TOMA_ALARMA2, ui::Attr::kLabelText, "1 - " + alarma2);
    // Plots show only when a cycle redraws the graph.
    ui::set_attr(p, ORB41_TOMA_GRAPH, ui::Attr::kRefreshGraph, 0);
    ui::install_popup(p);

    // Each opening restarts the trend and the starting group, while datos_fase, contadores and
    // alternancia carry over from the last opening.
    primer_ciclo = 1;
    poner_grupo(kGrupoInicial);

    ui::set_mouse_cursor(ui::kCursorDefault);
    timer_activo(p, 1);
  }

  // Runs after the lock's scope ends; each cycle takes the lock itself in leer_ciclo and in the
  // first-cycle block.
  ORB41_Bucle_Sondeo(tick, corriendo, Vexa_ORB41_TOMA_Funcion_Leer_Datos);
  return 0;
}
