// Walks DIALSET's wizard as a user would, against a modem on COM 1, and
// saves a PNG of each page, of the writer's command entry and of its end
// message, then of page CUARTA, which the chain never opens; for each page
// it prints its size and each control's caption, place and size, to compare
// with the pages' tables (tools/dialset_screenshots sets the stage):
//   dialset_screenshots DIRECTORY
// The INI files go to $DIALSET_INI_DIR when it is set.
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "dialset/dialset.h"
#include "dialset/paneles.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tools/capturas.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using capturas::abandonar;
using capturas::cuando;

std::string g_dir;
int g_fallos = 0;

int atributo(int panel, int control, ui::Attr a) {
  int v = 0;
  if (control == 0) {
    ui::get_panel_attr(panel, a, v);
  } else {
    ui::get_attr(panel, control, a, v);
  }
  return v;
}

void guardar(int panel, const std::string& nombre) {
  const std::string ruta = g_dir + "/" + nombre;
  if (!drv::save_png(panel, ruta)) {
    std::fprintf(stderr, "dialset_screenshots: cannot save %s\n", ruta.c_str());
    ++g_fallos;
    return;
  }
  std::string titulo;
  ui::get_panel_attr(panel, ui::Attr::kTitle, titulo);
  std::printf("%s  \"%s\"  %d high x %d wide\n", ruta.c_str(), titulo.c_str(), atributo(panel, 0, ui::Attr::kHeight),
              atributo(panel, 0, ui::Attr::kWidth));
  for (const int numero : drv::controls_of(panel)) {
    std::printf("    %-22s top %3d left %3d  %2d x %3d  \"%s\"\n", drv::text_of(panel, numero).c_str(),
                atributo(panel, numero, ui::Attr::kTop), atributo(panel, numero, ui::Attr::kLeft),
                atributo(panel, numero, ui::Attr::kHeight), atributo(panel, numero, ui::Attr::kWidth),
                drv::label_of(panel, numero).c_str());
  }
  std::fflush(stdout);
}

bool en_pantalla(const char* nombre) {
  std::string n;
  return panel_actual != 0 && ui::get_panel_attr(panel_actual, ui::Attr::kConstantName, n) == ui::kOk && n == nombre &&
         drv::window_of(panel_actual) != nullptr && drv::window_of(panel_actual)->isVisible();
}

// Saves the page once it is up, then presses its OK; `antes` sets its rings.
void pagina(const char* nombre, const char* archivo, std::function<void(int)> antes, std::function<void()> despues) {
  cuando(
      std::string("page ") + nombre, [nombre] { return en_pantalla(nombre); },
      [archivo, antes = std::move(antes), despues = std::move(despues)] {
        QTimer::singleShot(300, QCoreApplication::instance(), [archivo, antes, despues] {
          const int p = panel_actual;
          guardar(p, archivo);
          if (antes) antes(p);
          despues();
          drv::click(p, drv::find_control(p, "OK"));
        });
      });
}

int dialogo() {
  const auto pila = ui::popup_stack();
  return pila.empty() ? 0 : pila.back();
}

void dialogos_del_escritor() {
  cuando(
      "the command entry", [] { return dialogo() != 0 && drv::popup_message(dialogo()) == "Additional AT command"; },
      [] {
        QTimer::singleShot(300, QCoreApplication::instance(), [] {
          guardar(dialogo(), "entry.png");
          drv::key("Escape");
          cuando(
              "the end message",
              [] { return dialogo() != 0 && drv::popup_message(dialogo()) != "Additional AT command"; },
              [] {
                QTimer::singleShot(300, QCoreApplication::instance(), [] {
                  guardar(dialogo(), "finished.png");
                  drv::key("Return");
                });
              });
        });
      });
}

}  // namespace

int main(int argc, char** argv) {
  capturas::g_programa = "dialset_screenshots";
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialset_screenshots DIRECTORY\n");
    return 2;
  }
  g_dir = argv[1];
  if (const char* dir = std::getenv("DIALSET_INI_DIR")) DIALSET_Directorio_INI = dir;
  if (ui::init(argc, argv) != ui::kOk) abandonar("no display");

  pagina("MODEM", "modem.png", nullptr, [] {
    pagina("PRIMERA", "primera.png", nullptr, [] {
      pagina("SEGUNDA", "segunda.png", nullptr, [] {
        pagina("TERCERA", "tercera.png", nullptr,
               [] { pagina("QUINTA", "quinta.png", nullptr, dialogos_del_escritor); });
      });
    });
  });
  const int rc = DIALSET_main(argc, argv);
  if (rc != 0) abandonar("DIALSET ended with " + std::to_string(rc));

  const int cuarta = BuildCUARTA(0);
  if (cuarta < 0) abandonar("page CUARTA was not built");
  ui::display_panel(cuarta);
  drv::run_until([cuarta] { return drv::window_of(cuarta) != nullptr && drv::window_of(cuarta)->isVisible(); }, 5.0);
  drv::run_until([] { return false; }, 0.3);
  guardar(cuarta, "cuarta.png");
  ui::discard_panel(cuarta);
  ui::shutdown();
  return g_fallos == 0 ? 0 : 1;
}
