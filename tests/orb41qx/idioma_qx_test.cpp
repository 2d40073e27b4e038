// ORB41QX's language menu and about box, run from the main panel.
#include "orb41qx/idioma_qx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/registry.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

constexpr const char* kClave = "SOFTWARE\\ORB41 QX\\Language";

std::string eleccion() {
  std::string v;
  plat::registry::read_string(kClave, "Language", v);
  return v;
}

// A section whose keys are `claves`, each text "<prefijo> <key>".
std::string seccion(const std::string& nombre, const std::vector<int>& claves, const std::string& prefijo) {
  std::string t = "[" + nombre + "]\n";
  for (int k : claves) {
    char clave[8];
    std::snprintf(clave, sizeof clave, "%04d", k);
    t += std::string(clave) + " = \"" + prefijo + " " + std::to_string(k) + "\"\n";
  }
  return t + "\n";
}

std::vector<int> hasta(int n) {
  std::vector<int> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v.push_back(k);
  return v;
}

class IdiomaQX : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    ASSERT_EQ(plat::registry::write_string(kClave, "Language", "2"), plat::registry::kOk);
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
    // The language file beside this program is its own; the tests of this
    // program take turns changing it through the lock, and put it back.
    ruta_ = Vexa_Ruta_Fichero_Idiomas();
    cerrojo_ = ::open((ruta_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (cerrojo_ >= 0) ::flock(cerrojo_, LOCK_EX);
    original_ = orbtest::read_file(ruta_);
    ASSERT_FALSE(original_.empty());
  }
  void TearDown() override {
    restaurar();
    if (cerrojo_ >= 0) ::close(cerrojo_);
    VexaProgram::TearDown();
  }

  void restaurar() const { orbtest::write_file(ruta_, original_); }

  static int principal() { return panel_principal_qx; }
  static bool solo_principal() {
    return principal() > 0 && drv::visible_panels() == std::vector<int> {principal()} && ui::popup_stack().empty();
  }

  // Runs the program, does `pasos` once the main panel shows, leaves.
  static int correr(std::vector<Step> pasos) {
    std::vector<Step> todo {{solo_principal, [] {}}};
    for (auto& p : pasos) todo.push_back(std::move(p));
    todo.push_back({solo_principal, [] { drv::click(principal(), PRINCIPAL_SALIR); }});
    in_order(std::move(todo));
    char name[] = "ORB41QX";
    char* argv[] = {name, nullptr};
    return ORB41QX_main(1, argv);
  }

  // Picks language item `item` with the busy cursor on; the message that
  // follows is kept (title / text, and whether the cursor was back to the
  // default) and answered. `antes` runs first, `al_mensaje` while the
  // message is up.
  Step elegir(int item, const std::function<void()>& antes = {}, const std::function<void()>& al_mensaje = {}) {
    return {solo_principal, [this, item, antes, al_mensaje] {
              if (antes) antes();
              when_popup([](int) { return true; },
                         [this, al_mensaje](int popup) {
                           mensajes_.push_back(drv::popup_title(popup) + " / " + drv::popup_message(popup));
                           cursores_.push_back(ui::mouse_cursor());
                           if (al_mensaje) al_mensaje();
                           drv::key("Return");
                         });
              ui::set_mouse_cursor(ui::kCursorBusy);
              drv::pick_menu_item(ui::get_panel_menu_bar(principal()), item);
            }};
  }

  std::string ruta_;
  std::string original_;
  int cerrojo_ = -1;
  std::vector<std::string> mensajes_;
  std::vector<int> cursores_;
};

// Each language: its section in force, its choice stored, its notice.
TEST_F(IdiomaQX, CadaIdiomaConSuAviso) {
  struct Caso {
    int item;
    const char* seccion;
    const char* aviso;
    const char* texto2;  // text 2 of the section
  };
  const std::vector<Caso> casos = {
      {MENU_IDIOMA_ESP, "1", "Advertencia!!! / Reiniciar el programa para aplicar los cambios", "Toma de datos"},
      {MENU_IDIOMA_ENG, "2", "Warning!!! / Please, Restart the software to apply the changes", "Data capture"},
      {MENU_IDIOMA_ALE, "3", "Warning!!! / Bitte, Starten Sie die Software, um die Änderungen zu übernehmen", ""},
      {MENU_IDIOMA_POR, "4", "Atenção!!! / Por favor, Reinicie o software para aplicar as alterações", ""},
      {MENU_IDIOMA_ITA, "5", "Avvertenza!!! / Per favore, Riavviare il software per applicare le modifiche", ""},
  };
  for (const Caso& c : casos) {
    mensajes_.clear();
    std::string guardado, texto2;
    const int rc = correr({elegir(c.item), {solo_principal, [&] {
                                              guardado = eleccion();
                                              texto2 = etiqueta(2);
                                            }}});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(mensajes_, std::vector<std::string> {c.aviso});
    EXPECT_EQ(guardado, c.seccion);
    if (*c.texto2 != '\0') {
      EXPECT_EQ(texto2, c.texto2);
    }
  }
}

// After a switch to Italian a screen opened then speaks Italian; the main
// panel keeps the captions it started with.
TEST_F(IdiomaQX, UnaPantallaAbiertaDespuesHablaElNuevoIdioma) {
  std::string boton, titulo_pantalla, italiano;
  const int rc = correr({elegir(MENU_IDIOMA_ITA),
                         {solo_principal,
                          [&] {
                            boton = drv::label_of(principal(), PRINCIPAL_TOMA_DATOS);
                            italiano = etiqueta(2);
                            drv::click(principal(), PRINCIPAL_TOMA_DATOS);
                          }},
                         {[] { return drv::visible_panels().size() == 1 && !solo_principal(); },
                          [&] {
                            const int p = drv::visible_panels()[0];
                            ui::get_panel_attr(p, ui::Attr::kTitle, titulo_pantalla);
                            drv::click(p, TOMADATOS_SALIR);
                          }}});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(boton, "Data capture");
  EXPECT_NE(italiano, "Data capture");
  EXPECT_FALSE(italiano.empty());
  EXPECT_EQ(titulo_pantalla, italiano);
}

// A dialog font of the run time: only the five font values are cleared and
// a restart is asked for; choice and table stay.
TEST_F(IdiomaQX, ConFuenteDeDialogoSoloBorraLasFuentes) {
  // Set once the program runs: at start-up the loader would stop on it.
  const auto fuentes = [] {
    for (const char* v : VEXA_VALORES_FUENTE) plat::registry::write_string(VEXA_CLAVE_FUENTES, v, "Arial");
  };
  std::string texto2;
  const int rc = correr({elegir(MENU_IDIOMA_ITA, fuentes), {solo_principal, [&] { texto2 = etiqueta(2); }}});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mensajes_,
            std::vector<std::string> {"Restart / You must restart your software\nto apply language configuration"});
  for (const char* v : VEXA_VALORES_FUENTE) {
    std::string f = "?";
    plat::registry::read_string(VEXA_CLAVE_FUENTES, v, f);
    EXPECT_EQ(f, "") << v;
  }
  EXPECT_EQ(eleccion(), "2");
  EXPECT_EQ(texto2, "Data capture");
}

// No language file: its path in the message, the cursor back to the
// default, nothing stored.
TEST_F(IdiomaQX, SinFicheroDiceLaRuta) {
  const int rc = correr({elegir(
      MENU_IDIOMA_ESP, [this] { std::filesystem::remove(ruta_); }, [this] { restaurar(); })});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mensajes_, std::vector<std::string> {"Error / File not found : " + ruta_});
  EXPECT_EQ(cursores_, std::vector<int> {ui::kCursorDefault});
  EXPECT_EQ(eleccion(), "2");
}

// Three sections and Portuguese: the section is missing; the choice that
// works stays stored and so does the table.
TEST_F(IdiomaQX, TresSeccionesYPortugues) {
  const std::string tres =
      seccion("A", hasta(414), "a") + seccion("B", hasta(414), "b") + seccion("C", hasta(414), "c");
  std::string texto2;
  const int rc =
      correr({elegir(
                  MENU_IDIOMA_POR, [this, tres] { orbtest::write_file(ruta_, tres); }, [this] { restaurar(); }),
              {solo_principal, [&] { texto2 = etiqueta(2); }}});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mensajes_, std::vector<std::string> {"Error / Language section not found at : " + ruta_});
  EXPECT_EQ(cursores_, std::vector<int> {ui::kCursorDefault});
  EXPECT_EQ(eleccion(), "2");
  EXPECT_EQ(texto2, "Data capture");
}

// Keys 0000 to 0412, then 0414: texts up to 412 are read, 413 stays empty.
TEST_F(IdiomaQX, UnHuecoAntesDe0413) {
  std::vector<int> claves = hasta(413);
  claves.push_back(414);
  const std::string texto = seccion("Uno", claves, "uno");
  std::string t412, t413, t414;
  const int rc =
      correr({elegir(
                  MENU_IDIOMA_ESP, [this, texto] { orbtest::write_file(ruta_, texto); }, [this] { restaurar(); }),
              {solo_principal, [&] {
                 t412 = etiqueta(412);
                 t413 = etiqueta(413);
                 t414 = etiqueta(414);
               }}});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(t412, "uno 412");
  EXPECT_EQ(t413, "");
  EXPECT_EQ(t414, "");
  EXPECT_EQ(eleccion(), "1");
  EXPECT_EQ(mensajes_, std::vector<std::string> {"Advertencia!!! / Reiniciar el programa para aplicar los cambios"});
}

// The about box: a modal popup with its title and three texts; its close
// box removes and discards it, and the next opening loads a new one.
TEST_F(IdiomaQX, AcercaDe) {
  std::vector<int> paneles;
  std::vector<std::string> vistos;
  std::vector<bool> cerrados;
  const auto abrir = [&] {
    return Step {solo_principal,
                 [] { drv::pick_menu_item(ui::get_panel_menu_bar(principal()), MENU_INFORMACION_ACERCA); }};
  };
  const auto mirar = [&] {
    return Step {[] { return !ui::popup_stack().empty(); },
                 [&] {
                   const int p = ui::popup_stack().back();
                   paneles.push_back(p);
                   std::string t;
                   ui::get_panel_attr(p, ui::Attr::kTitle, t);
                   vistos.push_back(t);
                   for (int c : {ACERCA_NOMBRE, ACERCA_EMPRESA, ACERCA_FABRICANTE})
                     vistos.push_back(drv::text_of(p, c));
                   drv::close_window(p);
                 }};
  };
  const auto cerrado = [&] {
    return Step {[] { return ui::popup_stack().empty(); },
                 [&] { cerrados.push_back(!ui::panel_exists(paneles.back()) && solo_principal()); }};
  };
  const int rc = correr({abrir(), mirar(), cerrado(), abrir(), mirar(), cerrado()});
  EXPECT_EQ(rc, 0);
  const std::vector<std::string> una = {etiqueta(18), "ORB41 QX", "VEXA Metering Systems", "VEXA 2026"};
  ASSERT_EQ(vistos.size(), 8U);
  EXPECT_EQ(std::vector<std::string>(vistos.begin(), vistos.begin() + 4), una);
  EXPECT_EQ(std::vector<std::string>(vistos.begin() + 4, vistos.end()), una);
  EXPECT_EQ(etiqueta(18), "Information");
  EXPECT_EQ(cerrados, (std::vector<bool> {true, true}));
  ASSERT_EQ(paneles.size(), 2U);
  EXPECT_NE(paneles[0], paneles[1]);
}

}  // namespace
