// ORB41QX's measurement screens as a user runs them: the program against the
// simulated meter on a serial line, the timer ticks on the manual clock.
#include "orb41qx/medidas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/programa_qx.h"
#include "tests/orb41qx/respondedor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using Requests = std::vector<orbtest::ModbusPeer::Request>;

double valor(int panel, int control) {
  double v = -1;
  ui::get_ctrl_val(panel, control, v);
  return v;
}
unsigned entero(int panel, int control) {
  unsigned v = 0;
  ui::get_ctrl_val(panel, control, v);
  return v;
}
int activo(int panel, int timer) {
  int v = -1;
  ui::get_attr(panel, timer, ui::Attr::kEnabled, v);
  return v;
}
std::string titulo(int panel) {
  std::string t;
  ui::get_panel_attr(panel, ui::Attr::kTitle, t);
  return t;
}

class MedidasQX : public orbtest::VexaProgram {
 protected:
  static constexpr int kCom = 3;

  void SetUp() override {
    VexaProgram::SetUp();
    orbtest::preparar_orb41qx();
    par_.map_com(kCom);
    plat::sys::clock_set_manual(true);
    plat::sys::clock_set_real_slice(0.002);
  }
  void TearDown() override {
    // A test that failed half-way may leave its screen behind.
    for (int p : drv::visible_panels()) ui::discard_panel(p);
    Vexa_Cerrar_Puerto(kCom);
    plat::sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }

  void medidor() { medidor_.emplace().start_serial(par_.peer_end()); }

  static int principal() { return panel_principal_qx; }
  // The screen on show over the hidden main panel; 0 when there is none.
  static int pantalla() {
    const auto v = drv::visible_panels();
    return v.size() == 1 && v[0] != principal() && ui::popup_stack().empty() ? v[0] : 0;
  }
  static bool solo_principal() {
    return principal() > 0 && drv::visible_panels() == std::vector<int> {principal()} && ui::popup_stack().empty();
  }

  // Runs the program: the line on (word order `orden`, switch `encender`),
  // the screen opened by `boton`, then `pasos`, then the screen left by
  // `salir` and the program by its exit button. What main returned.
  static int correr(int boton, std::vector<Step> pasos, int salir, int orden = 0, bool encender = true) {
    std::vector<Step> todo;
    todo.push_back({solo_principal, [=] {
                      drv::pick_ring_item(principal(), PRINCIPAL_PUERTO, kCom - 1);
                      drv::pick_ring_item(principal(), PRINCIPAL_ORDEN, orden);
                      if (encender) drv::commit(principal(), PRINCIPAL_INTERRUPTOR);
                      drv::click(principal(), boton);
                    }});
    for (auto& p : pasos) todo.push_back(std::move(p));
    if (salir != 0) todo.push_back({[] { return pantalla() > 0; }, [=] { drv::click(pantalla(), salir); }});
    todo.push_back({solo_principal, [] { drv::click(principal(), PRINCIPAL_SALIR); }});
    in_order(std::move(todo));
    char name[] = "ORB41QX";
    char* argv[] = {name, nullptr};
    return ORB41QX_main(1, argv);
  }

  // One tick of the screen's timer: the clock moves a second on, and the
  // next step comes once the tick has talked to the meter.
  // Every transaction ends with the link light's pause, which moves the
  // clock on too: a tick is over once the clock has gone past the second.
  Step tick() {
    return {[] { return pantalla() > 0; },
            [this] {
              if (medidor_) medidor_->clear_requests();
              antes_ = plat::sys::clock_now();
              plat::sys::clock_advance(1.0);
            }};
  }
  Step tras_tick(const std::function<void(int panel, const Requests& rq)>& mirar) {
    return {[this] { return pantalla() > 0 && plat::sys::clock_now() > antes_ + 1.05; },
            [this, mirar] { mirar(pantalla(), medidor_ ? medidor_->requests() : Requests {}); }};
  }
  // A step as soon as the screen shows.
  static Step en_pantalla(const std::function<void(int panel)>& accion) {
    return {[] { return pantalla() > 0; }, [accion] { accion(pantalla()); }};
  }

  orbtest::PtyPair par_;
  std::optional<orbtest::SimulatedOrb41qx> medidor_;
  double antes_ = 0;
};

// Every screen: its captions, over a hidden main panel that comes back.
TEST_F(MedidasQX, CadaPantallaTapaElPanelPrincipalYLoDevuelve) {
  medidor();
  struct Caso {
    int boton;
    int salir;
    int texto_titulo;
    std::vector<std::pair<int, int>> textos;  // control, text number
  };
  const std::vector<Caso> casos = {
      {PRINCIPAL_TOMA_DATOS,
       TOMADATOS_SALIR,
       2,
       {{TOMADATOS_TENSION, 12}, {TOMADATOS_CORRIENTE, 13}, {TOMADATOS_TOTAL, 166}}},
      {PRINCIPAL_ENERGIAS, ENERGIAS_SALIR, 15, {{ENERGIAS_RED, 400}, {ENERGIAS_GENERADOR, 410}}},
      {PRINCIPAL_MAX_DEMANDA, DEMANDA_SALIR, 319, {{DEMANDA_ACTUAL, 258}, {DEMANDA_MAXIMETRO, 252}}},
      {PRINCIPAL_MAX_MIN, MAXMIN_SALIR, 250, {}},
      {PRINCIPAL_VERSIONES, VERSION_SALIR, 405, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto_titulo);
    std::string t, boton_borrar;
    std::vector<std::string> vistos;
    bool principal_oculto = false;
    const int rc = correr(c.boton, {en_pantalla([&](int p) {
                            t = titulo(p);
                            principal_oculto = drv::visible_panels() == std::vector<int> {p};
                            for (const auto& [control, texto] : c.textos) vistos.push_back(drv::text_of(p, control));
                            if (c.boton == PRINCIPAL_ENERGIAS) boton_borrar = drv::label_of(p, ENERGIAS_BORRAR);
                          })},
                          c.salir);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(t, etiqueta(c.texto_titulo));
    EXPECT_TRUE(principal_oculto);
    std::vector<std::string> esperados;
    for (const auto& [control, texto] : c.textos) {
      const char* unidad = control == TOMADATOS_TENSION ? " (V)" : control == TOMADATOS_CORRIENTE ? " (A)" : "";
      esperados.push_back(etiqueta(texto) + unidad);
    }
    EXPECT_EQ(vistos, esperados);
    if (c.boton == PRINCIPAL_ENERGIAS) {
      EXPECT_EQ(boton_borrar, etiqueta(253) + " " + etiqueta(15));
    }
  }
  EXPECT_EQ(etiqueta(12), "Voltage");
}

const std::vector<std::string> kInstantaneos = {
    "INST0", "INST1", "INST2", "V1",  "V2",  "V3",   "V12", "V23", "V31",     "IL1",     "IL2",
    "IL3",   "IFN",   "P1",    "P2",  "P3",  "P123", "Q1",  "Q2",  "Q3",      "Q123",    "S1",
    "S2",    "S3",    "S123",  "PF1", "PF2", "PF3",  "PF",  "FR",  "VFMEDIA", "VLMEDIA", "IMEDIA"};

// Value i of registers 2i, 2i+1 in its control, in either word order.
TEST_F(MedidasQX, TomaDeDatosMuestraLos33ValoresEnSusControles) {
  medidor();
  // Value i: 100 + 1.25 i, exact as a float.
  std::vector<std::pair<std::string, double>> valores;
  for (std::size_t i = 0; i < kInstantaneos.size(); ++i)
    valores.emplace_back(kInstantaneos[i], 100 + 1.25 * static_cast<double>(i));
  medidor_->set(valores);
  // Control of each value: the screen's own table.
  const std::vector<int> controles = {9,  4,  21, 18, 7,  47, 44, 46, 45, 11, 2,  20, 17, 8,  40, 37, 39,
                                      38, 13, 3,  19, 16, 10, 33, 30, 32, 31, 15, 12, 25, 26, 28, 27};
  for (const int orden : {0, 1}) {
    medidor_->set({{"WORD_ORDER", orden}});
    std::vector<double> vistos;
    int timer = -1;
    Requests rq;
    const int rc = correr(PRINCIPAL_TOMA_DATOS, {tick(), tras_tick([&](int p, const Requests& r) {
                                                   rq = r;
                                                   for (int c : controles) vistos.push_back(valor(p, c));
                                                   timer = activo(p, TOMADATOS_TIMER);
                                                 })},
                          TOMADATOS_SALIR, orden);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(rq.size(), 1U);
    EXPECT_EQ(rq[0].function, 4);
    EXPECT_EQ(rq[0].address, 0);
    EXPECT_EQ(rq[0].count, 66);
    ASSERT_EQ(vistos.size(), 33U);
    for (std::size_t i = 0; i < 33; ++i)
      EXPECT_EQ(vistos[i], 100 + 1.25 * static_cast<double>(i)) << kInstantaneos[i] << " order " << orden;
    EXPECT_EQ(timer, 1);
  }
}

// Switch off: each tick fails at once on the closed line, the values stay
// and the timer runs on; a silent meter likewise, and its values come back
// with it.
TEST_F(MedidasQX, TomaDeDatosReintentaCadaTick) {
  std::vector<int> timers;
  std::vector<std::string> shown;
  {
    const int rc = correr(PRINCIPAL_TOMA_DATOS,
                          {en_pantalla([](int) { plat::sys::clock_advance(1.0); }), en_pantalla([&](int p) {
                             timers.push_back(activo(p, TOMADATOS_TIMER));
                             shown.push_back(drv::text_of(p, 18));
                             plat::sys::clock_advance(1.0);
                           }),
                           en_pantalla([&](int p) {
                             timers.push_back(activo(p, TOMADATOS_TIMER));
                             shown.push_back(drv::text_of(p, 18));
                           })},
                          TOMADATOS_SALIR, 0, false);
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(timers, (std::vector<int> {1, 1}));
  // No read has been made: the fields show nothing, not a dead line's 0.
  EXPECT_EQ(shown, (std::vector<std::string> {"", ""}));

  medidor();
  std::vector<double> vistos;
  shown.clear();
  const int rc = correr(PRINCIPAL_TOMA_DATOS,
                        {tick(), tras_tick([&](int p, const Requests&) {
                           vistos.push_back(valor(p, 18));
                           medidor_->set({{"V1", 111.5}});
                           medidor_->set_silent(true);
                         }),
                         tick(), tras_tick([&](int p, const Requests&) {
                           vistos.push_back(valor(p, 18));
                           shown.push_back(drv::text_of(p, 18));
                           timers.push_back(activo(p, TOMADATOS_TIMER));
                           medidor_->set_silent(false);
                         }),
                         tick(), tras_tick([&](int p, const Requests&) { vistos.push_back(valor(p, 18)); })},
                        TOMADATOS_SALIR);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vistos, (std::vector<double> {230.1F, 230.1F, 111.5}));
  // A failed read leaves the last good value on show.
  EXPECT_EQ(shown, (std::vector<std::string> {"230.10"}));
  EXPECT_EQ(timers.back(), 1);
}

// The exit's own handler behind a watcher that notes, each time it runs,
// whether the program was in the middle of a transaction.
std::vector<bool> g_salida_en_transaccion;
int salida_vigilada(int panel, int control, int event, void* data, int data1, int data2) {
  if (event == ui::kCommit) g_salida_en_transaccion.push_back(plat::sys::in_wait_scope());
  return ORB41QX_Terminar_Toma_Datos(panel, control, event, data, data1, data2);
}

// A click on Exit made while a tick waits on a silent meter is kept and
// delivered once the read has failed: the screen closes then, never inside
// the read.
TEST_F(MedidasQX, UnClicEnSalirDuranteUnaLecturaFallidaCierraLaPantallaAlAcabarEsta) {
  medidor();
  plat::sys::set_io_time_scale(0.5);
  g_salida_en_transaccion.clear();
  bool hecho_en_espera = false;
  const int rc = correr(PRINCIPAL_TOMA_DATOS, {en_pantalla([&](int p) {
                          ui::install_ctrl_callback(p, TOMADATOS_SALIR, salida_vigilada, nullptr);
                          medidor_->set_silent(true);
                          medidor_->clear_requests();
                          drv::during_next_wait([&hecho_en_espera, p] {
                            hecho_en_espera =
                                drv::window_system_click(p, TOMADATOS_SALIR) && plat::sys::in_wait_scope();
                          });
                          plat::sys::clock_advance(1.0);
                        })},
                        0);
  EXPECT_EQ(rc, 0);
  // The click was made inside the tick's read, and handed in after it.
  EXPECT_TRUE(hecho_en_espera);
  EXPECT_EQ(g_salida_en_transaccion, std::vector<bool> {false});
}

// Every field of a refreshing screen is empty until its first good read.
TEST_F(MedidasQX, LosCamposEstanVaciosHastaLaPrimeraLectura) {
  medidor();
  std::vector<int> energias(kControlesEnergias.begin(), kControlesEnergias.end());
  for (const Controles_Cuentahoras& c : kControlesCuentahoras)
    energias.insert(energias.end(), {c.horas, c.minutos, c.segundos});
  std::vector<int> demanda(kControlesDemanda.begin(), kControlesDemanda.end());
  demanda.push_back(DEMANDA_INTERVALO);
  const struct {
    int boton;
    int salir;
    std::vector<int> campos;
  } casos[] = {
      {PRINCIPAL_TOMA_DATOS, TOMADATOS_SALIR, {kControlesTomaDatos.begin(), kControlesTomaDatos.end()}},
      {PRINCIPAL_ENERGIAS, ENERGIAS_SALIR, energias},
      {PRINCIPAL_MAX_DEMANDA, DEMANDA_SALIR, demanda},
      {PRINCIPAL_MAX_MIN, MAXMIN_SALIR, {kControlesMaxMin.begin(), kControlesMaxMin.end()}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.boton);
    std::vector<std::string> antes, despues;
    const auto mirar = [&c](int p, std::vector<std::string>& vistos) {
      for (const int campo : c.campos) vistos.push_back(drv::text_of(p, campo));
    };
    const int rc = correr(c.boton,
                          {en_pantalla([&](int p) { mirar(p, antes); }), tick(),
                           tras_tick([&](int p, const Requests&) { mirar(p, despues); })},
                          c.salir);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(antes, std::vector<std::string>(c.campos.size()));
    ASSERT_EQ(despues.size(), c.campos.size());
    for (std::size_t i = 0; i < despues.size(); ++i) EXPECT_NE(despues[i], "") << c.campos[i];
  }
}

// Energies 0..7 in controls 12 to 5, and the hour counters as hours,
// minutes and seconds in either word order.
TEST_F(MedidasQX, EnergiasYCuentahoras) {
  medidor();
  std::vector<std::pair<std::string, double>> valores;
  for (int k = 1; k <= 8; ++k) valores.emplace_back("E" + std::to_string(k), 1000.5 * k);
  valores.emplace_back("H1", (100 << 16) | (10 << 8) | 30);
  valores.emplace_back("H2", (7 << 16) | (59 << 8) | 1);
  valores.emplace_back("H3", (65535U << 16) | (0 << 8) | 59);
  valores.emplace_back("H4", 0);
  medidor_->set(valores);
  for (const int orden : {0, 1}) {
    medidor_->set({{"WORD_ORDER", orden}});
    std::vector<double> energias;
    std::vector<unsigned> horas;
    Requests rq;
    const int rc = correr(PRINCIPAL_ENERGIAS, {tick(), tras_tick([&](int p, const Requests& r) {
                                                 rq = r;
                                                 for (int c : {12, 11, 10, 9, 8, 7, 6, 5})
                                                   energias.push_back(valor(p, c));
                                                 for (const auto& c : kControlesCuentahoras) {
                                                   for (int x : {c.horas, c.minutos, c.segundos})
                                                     horas.push_back(entero(p, x));
                                                 }
                                               })},
                          ENERGIAS_SALIR, orden);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(rq.size(), 2U);
    EXPECT_EQ(rq[0].address, 66);
    EXPECT_EQ(rq[1].address, 82);
    EXPECT_EQ(energias, (std::vector<double> {1000.5, 2001, 3001.5, 4002, 5002.5, 6003, 7003.5, 8004}));
    EXPECT_EQ(horas, (std::vector<unsigned> {100, 10, 30, 7, 59, 1, 65535, 0, 59, 0, 0, 0})) << "order " << orden;
  }
}

// The clear button sends 213 = 3 and the next tick shows zeros; a failed
// read stops the refresh until the clear button.
TEST_F(MedidasQX, EnergiasBorrarYParadaTrasUnFallo) {
  medidor();
  Requests borrado, tras_fallo;
  std::vector<double> e1;
  int timer_fallo = -1;
  const int rc = correr(PRINCIPAL_ENERGIAS,
                        {tick(), tras_tick([&](int p, const Requests&) {
                           e1.push_back(valor(p, 12));
                           medidor_->clear_requests();
                           drv::click(p, ENERGIAS_BORRAR);
                           borrado = medidor_->requests();
                         }),
                         tick(), tras_tick([&](int p, const Requests&) {
                           e1.push_back(valor(p, 12));
                           medidor_->set({{"E1", 42.0}});
                           medidor_->set_silent(true);
                         }),
                         tick(), tras_tick([&](int p, const Requests&) {
                           timer_fallo = activo(p, ENERGIAS_TIMER);
                           medidor_->set_silent(false);
                           medidor_->clear_requests();
                           plat::sys::clock_advance(5.0);
                         }),
                         en_pantalla([&](int p) {
                           tras_fallo = medidor_->requests();
                           drv::click(p, ENERGIAS_BORRAR);
                           medidor_->set({{"E1", 43.0}});
                         }),
                         tick(), tras_tick([&](int p, const Requests&) { e1.push_back(valor(p, 12)); })},
                        ENERGIAS_SALIR);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(borrado.size(), 1U);
  EXPECT_EQ(borrado[0].function, 6);
  EXPECT_EQ(borrado[0].address, kRegistroBorrado);
  EXPECT_EQ(borrado[0].values, (std::vector<std::uint16_t> {3}));
  EXPECT_EQ(timer_fallo, 0);
  EXPECT_TRUE(tras_fallo.empty());
  EXPECT_EQ(e1, (std::vector<double> {12346.5, 0, 43}));
}

// 16 demand values and the interval; reset sends 213 = 1.
TEST_F(MedidasQX, MaximaDemanda) {
  medidor();
  std::vector<std::pair<std::string, double>> valores;
  for (int k = 1; k <= 16; ++k) valores.emplace_back("DEM" + std::to_string(k), 0.5 * k);
  valores.emplace_back("INTERVAL", 15);
  medidor_->set(valores);
  std::vector<double> vistos;
  unsigned intervalo = 0;
  Requests rq, reset;
  const int rc = correr(PRINCIPAL_MAX_DEMANDA, {tick(), tras_tick([&](int p, const Requests& r) {
                                                  rq = r;
                                                  for (int c : kControlesDemanda) vistos.push_back(valor(p, c));
                                                  intervalo = entero(p, DEMANDA_INTERVALO);
                                                  medidor_->clear_requests();
                                                  drv::click(p, DEMANDA_RESET);
                                                  reset = medidor_->requests();
                                                })},
                        DEMANDA_SALIR);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(rq.size(), 2U);
  EXPECT_EQ(rq[0].address, 100);
  EXPECT_EQ(rq[1].address, 202);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(vistos[i], 0.5 * static_cast<double>(i + 1)) << i;
  EXPECT_EQ(intervalo, 15U);
  ASSERT_EQ(reset.size(), 1U);
  EXPECT_EQ(reset[0].address, kRegistroBorrado);
  EXPECT_EQ(reset[0].values, (std::vector<std::uint16_t> {1}));
}

// A meter that refuses the interval: the 16 values are shown, the interval
// is not, and the refresh stops.
TEST_F(MedidasQX, MaximaDemandaConElIntervaloFallido) {
  orbtest::Respondedor respondedor(par_.peer_end(), [](const orbtest::Bytes& p) -> std::vector<orbtest::Segmento> {
    if (p.size() < 6) return {};
    if (p[1] == 3) {
      orbtest::Bytes r {p[0], 3, 64};
      for (int i = 0; i < 16; ++i) {  // 2.0f: 0x40000000
        r.insert(r.end(), {0x40, 0x00, 0x00, 0x00});
      }
      return {{orbtest::con_crc(r)}};
    }
    return {{orbtest::con_crc({p[0], 0x84, 0x02})}};
  });
  std::vector<double> vistos;
  unsigned intervalo = 99;
  int timer = -1;
  std::size_t peticiones = 0;
  const int rc = correr(PRINCIPAL_MAX_DEMANDA,
                        {en_pantalla([](int) { plat::sys::clock_advance(1.0); }),
                         {[&] { return pantalla() > 0 && respondedor.peticiones().size() >= 2; },
                          [&] {
                            const int p = pantalla();
                            for (int c : kControlesDemanda) vistos.push_back(valor(p, c));
                            intervalo = entero(p, DEMANDA_INTERVALO);
                            timer = activo(p, DEMANDA_TIMER);
                            plat::sys::clock_advance(5.0);
                          }},
                         en_pantalla([&](int) { peticiones = respondedor.peticiones().size(); })},
                        DEMANDA_SALIR);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vistos, std::vector<double>(16, 2.0));
  EXPECT_EQ(intervalo, 0U);
  EXPECT_EQ(timer, 0);
  EXPECT_EQ(peticiones, 2U);
}

// 28 maxima and minima; reset after a failed read brings the refresh back,
// also when the command itself fails.
TEST_F(MedidasQX, MaximosYMinimosYResetTrasUnFallo) {
  medidor();
  std::vector<std::pair<std::string, double>> valores;
  for (int k = 1; k <= 28; ++k) valores.emplace_back("MM" + std::to_string(k), 300 + 0.25 * k);
  medidor_->set(valores);
  std::vector<double> vistos;
  int timer_fallo = -1;
  int timer_reset = -1;
  Requests rq, reset;
  const int rc = correr(PRINCIPAL_MAX_MIN,
                        {tick(), tras_tick([&](int p, const Requests& r) {
                           rq = r;
                           for (int c : kControlesMaxMin) vistos.push_back(valor(p, c));
                           medidor_->set_silent(true);
                         }),
                         tick(), tras_tick([&](int p, const Requests&) {
                           timer_fallo = activo(p, MAXMIN_TIMER);
                           // The command goes to a silent meter and fails.
                           drv::click(p, MAXMIN_RESET);
                           timer_reset = activo(p, MAXMIN_TIMER);
                           medidor_->set_silent(false);
                           medidor_->set({{"MM1", 1.5}});
                         }),
                         tick(), tras_tick([&](int p, const Requests&) {
                           vistos.push_back(valor(p, 37));
                           medidor_->clear_requests();
                           drv::click(p, MAXMIN_RESET);
                           reset = medidor_->requests();
                         })},
                        MAXMIN_SALIR);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(rq.size(), 1U);
  EXPECT_EQ(rq[0].function, 3);
  EXPECT_EQ(rq[0].address, 132);
  EXPECT_EQ(rq[0].count, 56);
  ASSERT_EQ(vistos.size(), 29U);
  for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(vistos[i], 300 + 0.25 * static_cast<double>(i + 1)) << i;
  EXPECT_EQ(vistos[28], 1.5);
  EXPECT_EQ(timer_fallo, 0);
  ASSERT_EQ(reset.size(), 1U);
  EXPECT_EQ(reset[0].address, kRegistroBorrado);
  EXPECT_EQ(reset[0].values, (std::vector<std::uint16_t> {2}));
  EXPECT_EQ(timer_reset, 1);
}

// The version number in the word order, and its text from the least
// significant byte up to a zero byte.
TEST_F(MedidasQX, VersionesEnAmbosOrdenes) {
  medidor();
  struct Caso {
    int orden;
    std::vector<std::uint16_t> texto;  // registers 233, 234 as the meter holds them
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {0, {0x4142, 0x4344}, "DCBA"}, {1, {0x4142, 0x4344}, "BADC"}, {0, {0x0000, 0x0044}, "D"}};
  for (const Caso& c : casos) {
    medidor_->set({{"WORD_ORDER", c.orden}, {"VERSION", 10203}});
    medidor_->raw(233, c.texto);
    std::string texto;
    unsigned numero = 0;
    const int rc = correr(PRINCIPAL_VERSIONES, {en_pantalla([&](int p) {
                            texto = drv::text_of(p, VERSION_TEXTO);
                            numero = entero(p, VERSION_NUMERO);
                          })},
                          VERSION_SALIR, c.orden);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(texto, c.esperado) << "order " << c.orden;
    EXPECT_EQ(numero, 10203U);
  }
}

// A silent meter: the versions screen never shows and the main panel stays.
TEST_F(MedidasQX, VersionesSinRespuestaNoSeMuestra) {
  medidor();
  medidor_->set_silent(true);
  std::vector<int> tras;
  antes_ = plat::sys::clock_now();
  const int rc = correr(PRINCIPAL_VERSIONES,
                        {{[this] { return solo_principal() && plat::sys::clock_now() > antes_ + 0.1; },
                          [&] { tras = drv::visible_panels(); }}},
                        0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tras.size(), 1U);
}

}  // namespace
