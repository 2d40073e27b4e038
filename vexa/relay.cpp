#include "vexa/relay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/respuesta.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace tcp = plat::tcp;
namespace ui = plat::ui;

int Vexa_handle_tcpip = 0;
int recibida_respuesta_de_servidor = 0;
std::string rta_del_servidor;
int datos_read = 0;
int datos_write = 0;
std::string p;
std::FILE* VexaLog_FP = nullptr;

namespace {

constexpr unsigned kTiempoConexionMs = 5000;
constexpr unsigned kTiempoEscrituraMs = 5000;
constexpr unsigned kTiempoLecturaMs = 500;
constexpr int kMaxLectura = 300;
// A 300 s dial, its 5 s exit wait and the exchange.
constexpr unsigned kEsperaRespuestaDefecto = 330;

// What the client has received and not yet taken as an answer.
std::string g_recibido;
// The server the client last connected to, for a new conversation after a
// wait that ran out.
std::string g_servidor;
int g_puerto_servidor = 0;

// The relay log's size limit, in KiB, when the setting gives none, and the
// least it may be (a few of its longest lines).
constexpr unsigned kLogDefectoKB = 8192;
constexpr unsigned kLogMinimoKB = 4;

// The log open in VexaLog_FP: its path, the bytes it holds and its limit.
struct Log {
  std::FILE* fp = nullptr;
  std::string ruta;  // empty for a file not opened here, which is not rotated
  std::uintmax_t tamano = 0;
  std::uintmax_t limite = 0;
  // A rotation could not open the new file: the lines are dropped, and each
  // one that comes tries the rotation again.
  bool caido = false;
  // The last rotation could not move the file aside (it was told).
  bool sin_mover = false;
  // A line could not be written (told once): the lines are dropped until
  // one can be, which is told too.
  bool sin_escribir = false;
};
Log g_log;

// The newest whole lines of the file at `ruta`, at most `n` bytes of them.
std::string lineas_recientes(const std::string& ruta, std::uintmax_t n) {
  std::FILE* f = std::fopen(ruta.c_str(), "rb");
  if (f == nullptr) return {};
  std::string texto;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long tamano = std::ftell(f);
    const long desde = tamano > static_cast<long>(n) ? tamano - static_cast<long>(n) : 0;
    if (tamano > 0 && std::fseek(f, desde, SEEK_SET) == 0) {
      texto.resize(static_cast<std::size_t>(tamano - desde));
      texto.resize(std::fread(texto.data(), 1, texto.size(), f));
      // A line cut at the start is no line.
      const std::size_t fin = texto.find('\n');
      if (desde > 0) texto.erase(0, fin == std::string::npos ? texto.size() : fin + 1);
    }
  }
  std::fclose(f);
  return texto;
}

// What the log is called on standard error.
std::string nombre_log() { return g_log.ruta.empty() ? std::string("the relay log") : g_log.ruta; }

// Writes `texto` at the log's end whole or not at all: what a failed write
// or flush left of it (a full disk, a file-size limit) is cut off again, so
// that the file keeps whole lines. The first failure is told on standard
// error, and the first write that works after it.
bool escribir_entero(std::string_view texto) {
  if (texto.empty()) return true;
  const int fd = ::fileno(VexaLog_FP);
  std::fflush(VexaLog_FP);
  struct stat antes {};
  const bool archivo = ::fstat(fd, &antes) == 0 && S_ISREG(antes.st_mode);
  errno = 0;
  const bool bien =
      std::fwrite(texto.data(), 1, texto.size(), VexaLog_FP) == texto.size() && std::fflush(VexaLog_FP) == 0;
  const int error = errno != 0 ? errno : EIO;
  if (!bien) {
    std::clearerr(VexaLog_FP);
    if (archivo && ::ftruncate(fd, antes.st_size) == 0) std::fseek(VexaLog_FP, antes.st_size, SEEK_SET);
  }
  if (bien == !g_log.sin_escribir) return bien;
  g_log.sin_escribir = !bien;
  if (bien) {
    std::fprintf(stderr, "relay log: %s is written again\n", nombre_log().c_str());
  } else {
    std::fprintf(stderr, "relay log: cannot write to %s (%s); its lines are dropped until it can be written\n",
                 nombre_log().c_str(), std::strerror(error));
  }
  std::fflush(stderr);
  return bien;
}

// The log is full: it becomes the one old copy and starts afresh. A file
// that cannot be moved (a folder the server may not write in) keeps its
// newest half instead, so that the limit holds and the latest lines stay;
// one not opened here takes no more lines. Each of those is told once on
// standard error, where someone reading the log would not miss it; false
// when no line can be written.
bool rotar_log() {
  if (g_log.ruta.empty()) return false;
  if (VexaLog_FP != nullptr) std::fclose(VexaLog_FP);
  const std::string copia = g_log.ruta + ".1";
  const int movido = std::rename(g_log.ruta.c_str(), copia.c_str()) == 0 ? 0 : errno;
  const bool sin_mover = movido != 0 && movido != ENOENT;
  const std::string guardado = sin_mover ? lineas_recientes(g_log.ruta, g_log.limite / 2) : std::string();
  VexaLog_FP = std::fopen(g_log.ruta.c_str(), "w");
  const int error = errno;
  g_log.fp = VexaLog_FP;
  g_log.tamano = 0;
  if (VexaLog_FP == nullptr && !g_log.caido) {
    std::fprintf(stderr, "relay log: cannot open %s (%s); its lines are dropped until it can be opened\n",
                 g_log.ruta.c_str(), std::strerror(error));
    std::fflush(stderr);
  }
  g_log.caido = VexaLog_FP == nullptr;
  if (VexaLog_FP == nullptr) return false;
  if (sin_mover && !g_log.sin_mover) {
    std::fprintf(stderr, "relay log: cannot move %s to %s (%s); when full it keeps its newest half instead\n",
                 g_log.ruta.c_str(), copia.c_str(), std::strerror(movido));
    std::fflush(stderr);
  }
  g_log.sin_mover = sin_mover;
  if (escribir_entero(guardado)) g_log.tamano = guardado.size();
  return true;
}

// Takes whole answers out of what has come; a request waiting gets the
// first one, an answer nobody waits for is dropped.
void enmarcar_respuestas() {
  for (;;) {
    std::size_t longitud = 0;
    const Vexa_Trama_Relay trama = Vexa_Enmarcar_Respuesta_TCPIP(g_recibido, longitud);
    if (trama == Vexa_Trama_Relay::kIncompleta) return;
    if (trama == Vexa_Trama_Relay::kMala) {
      g_recibido.clear();
      if (recibida_respuesta_de_servidor == -1) recibida_respuesta_de_servidor = 0;
      return;
    }
    const std::string respuesta = g_recibido.substr(0, longitud);
    g_recibido.erase(0, longitud);
    if (recibida_respuesta_de_servidor != -1) continue;
    rta_del_servidor = respuesta;
    recibida_respuesta_de_servidor = Vexa_Respuesta_Es_Fallo(respuesta) ? 0 : 1;
  }
}

void recibir_respuesta(int conversacion) {
  char buf[kMaxLectura];
  const int leidos = tcp::read(conversacion, buf, kMaxLectura, kTiempoLecturaMs);
  if (leidos <= 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::message_popup("TCP/IP", etiqueta(TXT_NO_RESPUESTA));
    Vexa_Log_Relay("CLIENTE %d. Recibir de Servidor. Error: %s Hora: %s\n", conversacion,
                   tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
    recibida_respuesta_de_servidor = 0;
    return;
  }
  const std::string llegado(buf, static_cast<std::size_t>(leidos));
  Vexa_Log_Relay("CLIENTE %d. Recibidos %d bytes. Datos: %s Hora: %s\n", conversacion, leidos,
                 Vexa_Texto_Para_Log(llegado).c_str(), Dame_la_Hora().c_str());
  g_recibido += llegado;
  enmarcar_respuestas();
}

void servidor_desconectado(int conversacion) {
  // The request in flight fails before the program ends.
  if (recibida_respuesta_de_servidor == -1) recibida_respuesta_de_servidor = 0;
  g_recibido.clear();
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup("TCP/IP", etiqueta(TXT_SERVIDOR_DESCONECTADO));
  while (!ui::popup_stack().empty()) {
    if (ui::remove_popup(0) != ui::kOk) break;
  }
  if (conversacion == Vexa_handle_tcpip) Vexa_handle_tcpip = 0;
  Vexa_Cliente_TCPIP_desconectar(conversacion);
  ui::quit_all_user_interface(0);
}

// Waits in the event loop until the answer state changes or the bound
// passes; a timer wakes the wait at least once a second. False when the
// bound passed.
bool esperar_respuesta() {
  const double limite = Vexa_Espera_Respuesta_Relay();
  const double inicio = plat::sys::clock_now();
  const int panel = ui::new_panel(0, "", 0, 0, 10, 10);
  if (panel > 0) {
    const int reloj = ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
    ui::set_attr(panel, reloj, ui::Attr::kInterval, 1.0);
  }
  bool a_tiempo = true;
  while (recibida_respuesta_de_servidor == -1) {
    if (plat::sys::clock_now() - inicio >= limite) {
      recibida_respuesta_de_servidor = 0;
      a_tiempo = false;
      break;
    }
    ui::wait_for_event();
  }
  if (panel > 0) ui::discard_panel(panel);
  return a_tiempo;
}

// The server may still answer a request the client gave up on, and nothing
// in an answer says which request it is for: the conversation is ended and
// a new one made, so that the late answer is never taken for the next
// request's.
void reconectar() {
  if (Vexa_handle_tcpip <= 0) return;
  Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
  Vexa_handle_tcpip = 0;
  if (g_servidor.empty()) return;
  const int conversacion = Vexa_Cliente_TCPIP_conectar(g_puerto_servidor, g_servidor);
  if (conversacion > 0) Vexa_handle_tcpip = conversacion;
}

// Whether the decoded answer `bytes` answers `peticion`: a write's is six
// bytes of 1, a read's a whole frame that could answer it (no exception: the
// server sends a failure form for those).
bool responde_a(std::span<const unsigned char> peticion, const std::vector<unsigned char>& bytes) {
  if (Vexa_Es_Escritura(peticion[1])) {
    return bytes.size() == 6 && std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 1; });
  }
  return Vexa_Trama_Entera(bytes) && (bytes[1] & 0x80) == 0 && Vexa_Podria_Responder(peticion, bytes, false);
}

}  // namespace

std::uintmax_t Vexa_Limite_Log_Relay() {
  unsigned kib = 0;
  Vexa_GEN_Leer_int_REG("Servers", "LogMaxKB", kib);
  if (kib == 0) kib = kLogDefectoKB;
  return std::uintmax_t {std::max(kib, kLogMinimoKB)} * 1024;
}

int Vexa_Abrir_Log_Relay(const std::string& ruta) {
  Vexa_Cerrar_Log_Relay();
  VexaLog_FP = std::fopen(ruta.c_str(), "a");
  if (VexaLog_FP == nullptr) return -1;
  g_log = {VexaLog_FP, ruta, 0, Vexa_Limite_Log_Relay()};
  if (std::fseek(VexaLog_FP, 0, SEEK_END) == 0) {
    const long tamano = std::ftell(VexaLog_FP);
    if (tamano > 0) g_log.tamano = static_cast<std::uintmax_t>(tamano);
  }
  return 0;
}

void Vexa_Cerrar_Log_Relay() {
  if (VexaLog_FP != nullptr) std::fclose(VexaLog_FP);
  VexaLog_FP = nullptr;
  g_log = {};
}

void Vexa_Log_Relay(const char* formato_linea, ...) {
  if (VexaLog_FP == nullptr && !g_log.caido) return;
  va_list args;
  va_start(args, formato_linea);
  va_list copia;
  va_copy(copia, args);
  const int n = std::vsnprintf(nullptr, 0, formato_linea, copia);
  va_end(copia);
  std::string linea(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(linea.data(), linea.size() + 1, formato_linea, args);
  va_end(args);
  if (linea.empty()) return;
  if (VexaLog_FP != g_log.fp) g_log = {VexaLog_FP, {}, 0, Vexa_Limite_Log_Relay()};
  if (linea.size() > g_log.limite) linea.resize(static_cast<std::size_t>(g_log.limite));
  const bool lleno = g_log.caido || g_log.tamano + linea.size() > g_log.limite;
  if (lleno && !rotar_log()) return;
  if (escribir_entero(linea)) g_log.tamano += linea.size();
}

int Vexa_Cliente_TCPIP_conectar(int puerto_tcp, const std::string& servidor) {
  const int conversacion =
      tcp::connect(servidor, puerto_tcp, Vexa_Cliente_TCPIP_recibir_de_servidor, nullptr, kTiempoConexionMs);
  if (conversacion <= 0) {
    const std::string error = tcp::last_error_text();
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::message_popup("TCP/IP", etiqueta(TXT_ERROR_CONEXION_SERVIDOR));
    ui::message_popup("Error: ", error);
    Vexa_Log_Relay("CLIENTE. NO SE HA PODIDO CONECTAR AL SERVIDOR. ERROR: %s Hora: %s\n", error.c_str(),
                   Dame_la_Hora().c_str());
    return -1;
  }
  g_recibido.clear();
  g_servidor = servidor;
  g_puerto_servidor = puerto_tcp;
  Vexa_Log_Relay("CLIENTE. CONECTADO AL SERVIDOR. N_CLIENTE = %d  Hora: %s\n", conversacion, Dame_la_Hora().c_str());
  return conversacion;
}

void Vexa_Cliente_TCPIP_desconectar(int conversacion) {
  tcp::disconnect(conversacion);
  Vexa_Log_Relay("CLIENTE. DESONECTADO DEL SERVIDOR. N_CLIENTE: %d  Hora: %s\n", conversacion, Dame_la_Hora().c_str());
}

int Vexa_Cliente_TCPIP_recibir_de_servidor(int conversacion, int evento, int, void*) {
  if (evento == tcp::kDataReady) recibir_respuesta(conversacion);
  if (evento == tcp::kDisconnect) servidor_desconectado(conversacion);
  return 0;
}

double Vexa_Espera_Respuesta_Relay() {
  unsigned segundos = 0;
  Vexa_GEN_Leer_int_REG("Relay", "AnswerTimeout", segundos);
  return segundos > 0 ? segundos : kEsperaRespuestaDefecto;
}

int Vexa_Transmitir_Relay(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                          int velocidad, const std::string& telefono, int visualiza_errores) {
  Vexa_Semaforo(kLuzEnvio);
  const int numero = Vexa_Telefono_A_Numero(telefono);
  recibida_respuesta_de_servidor = -1;
  rta_del_servidor.clear();
  g_recibido.clear();
  // A request the line cannot carry is refused without being sent.
  std::string linea;
  if (longitud >= 1 && longitud <= kMaxPeticionRelay && numero >= 0) {
    linea = Vexa_Peticion_TCPIP(puerto, velocidad, numero, peticion.first(static_cast<std::size_t>(longitud)));
  }
  int escritos = -1;
  if (!linea.empty()) {
    escritos = tcp::write(Vexa_handle_tcpip, linea.data(), static_cast<int>(linea.size()), kTiempoEscrituraMs);
  }
  Vexa_Log_Relay("CLIENTE: Vexa_TransmitirDatos: %d %s  Hora: %s\n", escritos, linea.c_str(), Dame_la_Hora().c_str());
  if (linea.empty() || escritos < static_cast<int>(linea.size())) {
    recibida_respuesta_de_servidor = 0;
  } else if (!esperar_respuesta()) {
    reconectar();
  }

  std::vector<unsigned char> bytes;
  if (recibida_respuesta_de_servidor == 1) {
    bytes = texto_a_mensaje(rta_del_servidor);
    // Only an answer to this very request is taken: the server's form of a
    // write done, or a whole read answer of this function and size.
    if (!responde_a(peticion.first(static_cast<std::size_t>(longitud)), bytes)) recibida_respuesta_de_servidor = 0;
  }
  if (recibida_respuesta_de_servidor != 1) {
    Vexa_Semaforo(kLuzFallo);
    if (visualiza_errores) {
      Vexa_Visualiza_mensaje_de_error("TCP/IP", Vexa_Formato("%s\n(%i%i%i%s)", etiqueta(TXT_NO_RESPUESTA).c_str(),
                                                             puerto, peticion[0], velocidad, telefono.c_str()));
    }
    Vexa_Semaforo(kLuzReposo);
    rta_del_servidor.clear();
    return 1;
  }
  Vexa_Semaforo(kLuzRespuesta);
  std::copy_n(bytes.begin(), std::min(bytes.size(), respuesta.size()), respuesta.begin());
  rta_del_servidor.clear();
  plat::sys::delay(0.2);
  Vexa_Semaforo(kLuzReposo);
  return 0;
}
