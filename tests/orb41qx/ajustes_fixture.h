// Fixture of the settings screens' tests (basic configuration, relays,
// Ethernet module): the main panel loaded and shown as the program shows it,
// the simulated ORB41QX meter on a serial line opened as the communications
// switch opens it, the pauses on the manual clock, and text n of the table
// reading "Tn".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/respondedor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace orbtest::ajustes {

inline constexpr int kCom = 3;

inline std::string t(int n) { return "T" + std::to_string(n); }

// A request as the meter logged it: "F6 202=15", "F16 225=[1,2]", "F4 201x4".
inline std::string como_texto(const ModbusPeer::Request& r) {
  std::string s = "F" + std::to_string(r.function) + " " + std::to_string(r.address);
  if (r.function == 3 || r.function == 4) return s + "x" + std::to_string(r.count);
  if (r.function == 6) return s + "=" + std::to_string(r.values.empty() ? -1 : r.values[0]);
  s += "=[";
  for (std::size_t i = 0; i < r.values.size(); ++i) s += (i ? "," : "") + std::to_string(r.values[i]);
  return s + "]";
}

class Ajustes : public VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    std::vector<std::string> textos;
    for (int n = 0; n <= 430; ++n) textos.push_back(t(n));
    Vexa_Establecer_Etiquetas(textos);
    NOMBRE_PROGRAMA = kNombreProgramaQX;
    ORB41QX_Reiniciar_Enlace();
    ORB41QX_Registrar_Manejadores();
    Escala_Salida_QX = {100.0F, 100.0F};
    plat::sys::clock_set_manual(true);
    plat::sys::clock_set_real_slice(0.002);
    panel_principal_qx = plat::ui::load_panel(0, kArchivoPanelesQX, PANEL_PRINCIPAL_QX);
    ASSERT_GT(panel_principal_qx, 0) << plat::ui::last_error_detail();
    plat::ui::display_panel(panel_principal_qx);
  }
  void TearDown() override {
    for (const int p : ui::visible_panels()) plat::ui::discard_panel(p);
    plat::ui::discard_panel(panel_principal_qx);
    panel_principal_qx = 0;
    panel_configuracion_qx = 0;
    Vexa_Cerrar_Puerto(kCom);
    plat::sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }

  // The simulated meter on COM 3, the line open.
  void con_medidor() {
    par_.emplace();
    par_->map_com(kCom);
    medidor_.start_serial(par_->peer_end());
    abrir_linea();
  }
  // A scripted peer on COM 3 in its place, the line open.
  void con_guion(Guion guion) {
    par_.emplace();
    par_->map_com(kCom);
    guion_.emplace(par_->peer_end(), std::move(guion));
    abrir_linea();
  }
  static void abrir_linea() {
    ASSERT_EQ(Vexa_Abrir_Puerto(kCom, 9600, 8, 0, 1, 0, ""), 0);
    Puerto = kCom;
    Identidad = 1;
  }

  static int principal() { return panel_principal_qx; }
  static bool muestra(int panel) {
    const auto v = ui::visible_panels();
    return std::find(v.begin(), v.end(), panel) != v.end();
  }
  // The one visible panel other than `salvo` (0 when none or several).
  static int otro_panel(int salvo = 0) {
    int hallado = 0;
    for (const int p : ui::visible_panels()) {
      if (p == salvo) continue;
      if (hallado != 0) return 0;
      hallado = p;
    }
    return hallado;
  }
  static std::string titulo(int panel) {
    std::string s;
    plat::ui::get_panel_attr(panel, plat::ui::Attr::kTitle, s);
    return s;
  }
  static unsigned valor(int panel, int control) {
    unsigned v = 0;
    plat::ui::get_ctrl_val(panel, control, v);
    return v;
  }

  // The requests the meter served while `accion` ran, with every pause of
  // 0.2 s or more on the manual clock written in where it came ("0.5 s").
  std::vector<std::string> registro(const std::function<void()>& accion) {
    medidor_.clear_requests();
    struct Pausa {
      double segundos;
      std::size_t tras;
    };
    std::vector<Pausa> pausas;
    double antes = plat::sys::clock_now();
    const int oyente = plat::sys::clock_add_listener([&] {
      const double ahora = plat::sys::clock_now();
      if (ahora - antes > 0.19) pausas.push_back({ahora - antes, medidor_.requests().size()});
      antes = ahora;
    });
    accion();
    plat::sys::clock_remove_listener(oyente);
    const auto peticiones = medidor_.requests();
    std::vector<std::string> out;
    std::size_t p = 0;
    for (std::size_t i = 0; i <= peticiones.size(); ++i) {
      for (; p < pausas.size() && pausas[p].tras == i; ++p) {
        std::array<char, 16> texto {};
        std::snprintf(texto.data(), texto.size(), "%.1f s", pausas[p].segundos);
        out.emplace_back(texto.data());
      }
      if (i < peticiones.size()) out.push_back(como_texto(peticiones[i]));
    }
    return out;
  }
  std::vector<std::string> peticiones() {
    std::vector<std::string> out;
    for (const auto& r : medidor_.requests()) out.push_back(como_texto(r));
    return out;
  }

  std::optional<PtyPair> par_;
  SimulatedOrb41qx medidor_;
  std::optional<Respondedor> guion_;
};

// Answers of a scripted meter: reads with every data byte `relleno`,
// function 6 echoed, function 16 with exception 2.
inline std::vector<Segmento> lecturas_sin_escrituras_16(const Bytes& p, std::uint8_t relleno) {
  if (p.size() < 8) return {};
  if (p[1] == 3 || p[1] == 4) {
    Bytes b {p[0], p[1], static_cast<std::uint8_t>(2 * p[5])};
    b.insert(b.end(), static_cast<std::size_t>(2 * p[5]), relleno);
    return {{con_crc(b)}};
  }
  if (p[1] == 6) return {{Bytes(p.begin(), p.begin() + 8)}};
  return {{con_crc({p[0], static_cast<std::uint8_t>(p[1] | 0x80), 2})}};
}

}  // namespace orbtest::ajustes
