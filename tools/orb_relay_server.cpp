// A relay server over the common library: it registers the relay server on
// the port given and serves relay clients' requests from the COM ports (and
// modems) of the settings store, the line this machine owns.
//
//   orb_relay_server PORT [--log FILE] [--program NAME]
//
// PORT 0 takes a port the system picks. Once it serves it prints
// "READY <port>". Its settings (ListenAddress, AllowedPeers and the log's
// limit LogMaxKB under SOFTWARE\<NAME>\Servers, the modem's GSM extra
// time) are those of the program NAME, "ORB41 v 2.1.0" by default; the
// texts it shows come from language.ini beside it, in the language stored
// for that program (English when none is); a message that would wait for
// OK (a setting to mend) goes to standard error. On a machine without a
// display (neither DISPLAY nor WAYLAND_DISPLAY, and no QT_QPA_PLATFORM
// chosen) it runs without windows, which it says once on standard error:
// what they would show goes there, and the comings and goings of clients
// only into the log. It runs until it is ended (SIGTERM).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tcp.h"
#include "platform/ui/ui.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/relay_servidor.h"
#include "vexa/textos.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: orb_relay_server PORT [--log FILE] [--program NAME]\n");
  return 2;
}

// The language stored for the program, else English (section 2).
void cargar_textos() {
  int idioma = 0;
  Vexa_Leer_Idioma_Registro(idioma);
  std::vector<std::string> textos;
  if (Vexa_Leer_Tabla_Idioma(idioma > 0 ? idioma : 2, textos) == 0) Vexa_Establecer_Etiquetas(std::move(textos));
}

bool definida(const char* variable) {
  const char* valor = std::getenv(variable);
  return valor != nullptr && *valor != '\0';
}

// Without a display Qt would end the program: it draws off the screen
// instead, and nothing waits for a window nobody sees.
bool sin_pantalla() {
  if (definida("DISPLAY") || definida("WAYLAND_DISPLAY") || definida("QT_QPA_PLATFORM")) return false;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::fprintf(stderr,
               "orb_relay_server: no display; it runs without windows (their messages go to standard error, "
               "clients' comings and goings to the log)\n");
  std::fflush(stderr);
  return true;
}

// Serves until the program is ended; 1 after the message when it cannot.
int servir(long puerto, const std::string& log, bool sin_ventanas) {
  VEXA_CLIENTE = 0;
  Vexa_Avisos_En_Salida_De_Error(true);
  Vexa_Sin_Ventanas(sin_ventanas);
  cargar_textos();
  if (!log.empty() && Vexa_Abrir_Log_Relay(log) != 0) {
    std::fprintf(stderr, "orb_relay_server: cannot open %s\n", log.c_str());
    return 1;
  }
  int real = 0;
  bool por_ajuste = false;
  if (Vexa_Servidor_TCPIP_conectar(static_cast<int>(puerto), &real, &por_ajuste) != 0) {
    // A message that named the setting to mend has said it all.
    if (!por_ajuste) {
      std::fprintf(stderr, "orb_relay_server: cannot listen on port %ld (%s)\n", puerto,
                   plat::tcp::last_error_text().c_str());
    }
    Vexa_Cerrar_Log_Relay();
    return 1;
  }
  std::printf("READY %d\n", real);
  std::fflush(stdout);
  const int rc = plat::ui::run_user_interface();
  Vexa_Servidor_TCPIP_desconectar(real);
  Vexa_Cerrar_Log_Relay();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  char* fin = nullptr;
  const long puerto = std::strtol(argv[1], &fin, 10);
  if (fin == argv[1] || *fin != '\0' || puerto < 0 || puerto > 65535) return usage();
  std::string log;
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  for (int i = 2; i < argc; i += 2) {
    const std::string opcion = argv[i];
    if (i + 1 >= argc) return usage();
    if (opcion == "--log") {
      log = argv[i + 1];
    } else if (opcion == "--program") {
      NOMBRE_PROGRAMA = argv[i + 1];
    } else {
      return usage();
    }
  }
  // A file-size limit fails a log write instead of ending the server.
  std::signal(SIGXFSZ, SIG_IGN);
  const bool sin_ventanas = sin_pantalla();
  if (plat::ui::init(argc, argv) != plat::ui::kOk) {
    std::fprintf(stderr, "orb_relay_server: no display\n");
    return 1;
  }
  // Every way out of servir() passes here: the windows go before the
  // application object.
  const int rc = servir(puerto, log, sin_ventanas);
  plat::ui::shutdown();
  return rc;
}
