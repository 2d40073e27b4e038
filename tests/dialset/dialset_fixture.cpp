/*
 * Sets up and drives the Dialset fixture around DIALSET_main. SetUp resets the program's globals,
 * points the INI directory at a temporary one, maps the simulated modem to COM 1 and puts the
 * clock on manual time; a clock listener then notes each pause in milliseconds and hands it to the
 * test's al_pausar callback. The page walk (recorrer through en_pagina and cuando) and the dialog
 * answerer (responder) are posted on the UI loop every 0.01 s before DIALSET_main starts, so they
 * act from inside the program's own event loop. TearDown bumps a generation counter, and any
 * posted step that sees a newer generation returns without acting.
 */
#include "tests/dialset/dialset_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "dialset/dialset.h"
#include "dialset/paneles.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"

namespace pui = plat::ui;
namespace drv = orbtest::ui;

namespace orbtest {

namespace {

// Counts the tests, so that steps queued by one never act in the next.
int g_generacion = 0;

// On the manual clock a pause sleeps this much real time, so that the
// simulated modem answers meanwhile; and it ends only once the modem has
// read the command before it, which the next command's flush would
// otherwise drop on a busy machine.
constexpr double kRebanada = 0.02;

// Copied once at static initialisation, before any test can swap DIALSET_Constructores, so SetUp
// and TearDown can put the program's own constructors back after a test that replaced them.
const DIALSET_Constructores_t kConstructores = DIALSET_Constructores;

}  // namespace

// Only kBoton reads the boton field in responder; the 1 and 2 given here and in escape are never
// read.
Respuesta teclear(const std::string& texto) { return Respuesta {Respuesta::kReturn, texto, 1}; }
Respuesta escape() { return Respuesta {Respuesta::kEscape, {}, 2}; }
Respuesta boton(int n) { return Respuesta {Respuesta::kBoton, {}, n}; }

// DIALSET_Estado_Inicial runs first, so the globals set after it are not overwritten by the reset.
void Dialset::SetUp() {
  DIALSET_Estado_Inicial();
  VORM_ANTIGUO = 0;
  VORM_TIPO3 = 0;
  DIALSET_Constructores = kConstructores;
  DIALSET_Directorio_INI = ini_dir_.path();
  sim_.map_com(1);
  plat::sys::clock_set_manual(true);
  plat::sys::clock_set_real_slice(kRebanada);
  // Taken after the switch to manual time, so the first pause the listener notes is measured from
  // this moment.
  reloj_ = plat::sys::clock_now();
  // The listener waits for the modem to read before it measures. A clock moving from 10.0 to 10.5
  // gives lround(500.0) = 500, which is stored with index pausas_.size() - 1 before al_pausar_
  // sees it.
  escucha_ = plat::sys::clock_add_listener([this] {
    sim_.wait_read();
    const double ahora = plat::sys::clock_now();
    const long ms = std::lround((ahora - reloj_) * 1000.0);
    reloj_ = ahora;
    pausas_.push_back(ms);
    if (al_pausar_) al_pausar_(pausas_.size() - 1, ms);
  });
}

void Dialset::TearDown() {
  // Bumped before anything else, so steps still queued from this test return at once in the next.
  ++g_generacion;
  plat::sys::clock_remove_listener(escucha_);
  plat::sys::clock_set_manual(false);
  for (int com = 1; com <= 4; ++com) plat::serial::close(com);
  for (int p : drv::visible_panels()) pui::discard_panel(p);
  DIALSET_Constructores = kConstructores;
  DIALSET_Directorio_INI.clear();
  DIALSET_Estado_Inicial();
}

// The answerer reposts itself forever, so it is started only once per test; a second start would
// answer each dialog twice.
int Dialset::correr_main() {
  if (!respondiendo_) responder();
  respondiendo_ = true;
  int argc = 1;
  char nombre[] = "DIALSET";
  char* argv[] = {nombre, nullptr};
  return DIALSET_main(argc, argv);
}

// Polls every 0.01 s: with the default 2000 tries a step waits about 20 s before the test fails
// and the UI loop is told to quit with -1.
void Dialset::cuando(std::function<bool()> listo, std::function<void()> accion, int intentos) {
  const int generacion = g_generacion;
  drv::post_after(0.01, [this, listo = std::move(listo), accion = std::move(accion), intentos, generacion]() mutable {
    if (generacion != g_generacion) return;
    if (listo()) {
      accion();
    } else if (intentos > 1) {
      cuando(std::move(listo), std::move(accion), intentos - 1);
    } else {
      ADD_FAILURE() << "a queued step never found its moment";
      pui::quit_user_interface(-1);
    }
  });
}

// Ready only when panel_actual is the sole visible panel and its constant name matches.
// ultima_pagina_ is shared with responder, so a page is noted in paginas_vistas_ once even when
// both see it.
void Dialset::en_pagina(const std::string& nombre, std::function<void(int panel)> accion) {
  cuando(
      [nombre] {
        std::string n;
        return panel_actual != 0 && drv::visible_panels() == std::vector<int> {panel_actual} &&
               pui::get_panel_attr(panel_actual, pui::Attr::kConstantName, n) == pui::kOk && n == nombre;
      },
      [this, nombre, accion = std::move(accion)] {
        if (panel_actual != ultima_pagina_) paginas_vistas_.push_back(nombre);
        ultima_pagina_ = panel_actual;
        accion(panel_actual);
      });
}

// Returns false when `valor` is in no item of the ring; otherwise it reports whether the pick
// succeeded.
bool Dialset::elegir(int panel, int control, int valor) {
  int indice = -1;
  if (pui::get_index_from_value(panel, control, valor, indice) != pui::kOk) return false;
  return drv::pick_ring_item(panel, control, indice);
}

// Runs the UI loop for up to 5 s of real time; the result tells whether COM 1 ever held `bytes`
// waiting.
bool Dialset::esperar_entrada(int bytes) {
  return drv::run_until([bytes] { return plat::serial::in_queue_length(1) >= bytes; }, 5.0);
}

void Dialset::responder() {
  const int generacion = g_generacion;
  drv::post_after(0.01, [this, generacion] {
    if (generacion != g_generacion) return;
    // Reposted first, so the answerer keeps polling even on the ticks that return early below.
    responder();
    if (panel_actual != 0 && panel_actual != ultima_pagina_) {
      std::string nombre;
      pui::get_panel_attr(panel_actual, pui::Attr::kConstantName, nombre);
      paginas_vistas_.push_back(nombre);
      ultima_pagina_ = panel_actual;
    }
    const std::vector<int> pila = pui::popup_stack();
    if (pila.empty()) return;
    const int p = pila.back();
    const pui::detail::DialogInfo info = pui::detail::dialog_info(p);
    // Only the topmost popup is answered, and each popup number only once, because vistos_ keeps
    // the ones already noted.
    if (!info.open || std::find(vistos_.begin(), vistos_.end(), p) != vistos_.end()) return;
    vistos_.push_back(p);
    dialogos_.push_back(Dialogo {drv::popup_title(p), drv::popup_message(p), info.input != 0});
    // Starts at all zeros, so a format call that fills nothing records 0 baud.
    plat::serial::Format f {0, 0, 0, 0};
    abierto_.push_back(plat::serial::is_open(1));
    plat::serial::format(1, f);
    formatos_.push_back(f);
    // Escape for a text entry, button 1 otherwise, unless a queued answer is left.
    Respuesta r = info.input != 0 ? escape() : boton(1);
    if (!respuestas_.empty()) {
      r = respuestas_.front();
      respuestas_.pop_front();
    }
    switch (r.como) {
      case Respuesta::kReturn: drv::type(p, info.input, r.texto); break;
      case Respuesta::kEscape: drv::key("Escape"); break;
      // Buttons are counted from 1, so boton(1) clicks info.buttons[0].
      case Respuesta::kBoton: drv::click(p, info.buttons[static_cast<std::size_t>(r.boton - 1)]); break;
    }
  });
}

void Dialset::responder_con(std::vector<Respuesta> respuestas) {
  // Replaces any answers left over from an earlier run.
  respuestas_.assign(respuestas.begin(), respuestas.end());
}

// The answers and the walk are only queued here; they start acting once DIALSET_main is in its
// loop.
int Dialset::correr(const Eleccion& e, std::vector<Respuesta> respuestas) {
  responder_con(std::move(respuestas));
  recorrer(e);
  return correr_main();
}

// All four page steps start polling now and each fires when its page appears, so every later page
// must show up within its own retry budget. QUINTA is queued only from the third page's step.
void Dialset::recorrer(const Eleccion& e, const std::string& tercera) {
  en_pagina("MODEM", [e](int p) {
    if (e.modem >= 0) drv::pick_ring_item(p, MODEM_MODEM, e.modem);
    drv::click(p, MODEM_VALIDAR);
  });
  en_pagina("PRIMERA", [e](int p) {
    elegir(p, PRIMERA_PUERTO, e.puerto);
    drv::click(p, PRIMERA_VALIDAR);
  });
  en_pagina("SEGUNDA", [e](int p) {
    elegir(p, SEGUNDA_VOLUMEN, e.volumen);
    elegir(p, SEGUNDA_FUNCIONAMIENTO, e.altavoz);
    drv::click(p, SEGUNDA_VALIDAR);
  });
  en_pagina(tercera, [this, e, tercera](int p) {
    // TERCERA's ring, or CUARTA's in its place: 1 leads to the calling
    // modem's writer, 2 to QUINTA.
    elegir(p, tercera == "TERCERA" ? TERCERA_MODO : CUARTA_CONEXION, e.modo);
    // The third page's OK button is found by its label, because TERCERA and CUARTA give it
    // different control ids.
    drv::click(p, drv::find_control(p, "OK"));
    if (e.modo == 2) {
      en_pagina("QUINTA", [e](int q) {
        elegir(q, QUINTA_VELOCIDAD, e.velocidad);
        elegir(q, QUINTA_PARIDAD, e.paridad);
        elegir(q, QUINTA_DATABITS, e.datos);
        elegir(q, QUINTA_STOPBITS, e.stop);
        drv::click(q, QUINTA_VALIDAR);
      });
    }
  });
}

void Dialset::poner_modem(int sistema, int indice, const std::string& modelo) {
  char sub[16];
  // Index 1 gives the subkey "0001", which is appended straight after the modem class key.
  std::snprintf(sub, sizeof sub, "%04d", indice);
  ASSERT_EQ(plat::registry::write_string(DIALSET_Clave_Modems(sistema) + sub, "Model", modelo), plat::registry::kOk);
}

void Dialset::poner_ajuste(int sistema, int indice, const std::string& nombre, const std::string& valor) {
  char sub[16];
  std::snprintf(sub, sizeof sub, "%04d", indice);
  ASSERT_EQ(plat::registry::write_string(DIALSET_Clave_Modems(sistema) + sub + "\\Settings", nombre, valor),
            plat::registry::kOk);
}

}  // namespace orbtest
