#include "vexa/relay_servidor.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/tcp.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/textos.h"
#include "vexa/transmision.h"
#include "vexa/utilidades.h"

namespace tcp = plat::tcp;

namespace {

constexpr unsigned kTiempoLecturaMs = 500;
constexpr unsigned kTiempoEscrituraMs = 7500;
constexpr int kMaxLectura = 300;

// One client: the line it is sending, up to its NUL, and how many of its
// whole lines wait for their turn. A client is read again only once those
// are served, so that what it sends meanwhile waits with the system.
struct Conversacion {
  std::string linea;
  bool descartando = false;  // a line too long is dropped up to its NUL
  int esperando = 0;
  bool retenida = false;  // it has sent more while its lines waited
};

// A whole line waiting for its turn; `demasiado_larga` stands for a line
// that did not fit and is answered with the failure form.
struct Pendiente {
  int conversacion = 0;
  std::string linea;
  bool demasiado_larga = false;
};

std::map<int, Conversacion> g_conversaciones;
std::deque<Pendiente> g_pendientes;
bool g_sirviendo = false;

// Arrivals and departures are shown one window at a time: those that come
// while one is shown wait behind it, and a text that already waits is not
// queued again. The relay log has each of them.
std::deque<int> g_avisos;
bool g_avisando = false;

bool es_loopback(const std::string& direccion) { return direccion.rfind("127.", 0) == 0 || direccion == "::1"; }

void avisar(int texto) {
  if (std::find(g_avisos.begin(), g_avisos.end(), texto) == g_avisos.end()) g_avisos.push_back(texto);
  if (g_avisando) return;
  g_avisando = true;
  while (!g_avisos.empty()) {
    const int siguiente = g_avisos.front();
    g_avisos.pop_front();
    Vexa_Visualiza_mensaje_de_error("TCP/IP", etiqueta(siguiente));
  }
  g_avisando = false;
}

// The server forgets a client and the lines it left.
void olvidar(int conversacion) {
  g_conversaciones.erase(conversacion);
  std::erase_if(g_pendientes, [conversacion](const Pendiente& x) { return x.conversacion == conversacion; });
}

void cerrar_conversacion(int conversacion) {
  olvidar(conversacion);
  tcp::disconnect(conversacion);
  Vexa_Log_Relay("SERVIDOR %d: Cliente desconectado por el servidor. Hora: %s\n", conversacion, Dame_la_Hora().c_str());
  avisar(TXT_CLIENTE_DESCONECTADO);
}

// Cuts what came into lines at their NULs; the whole ones wait in order.
void trocear(int conversacion, const char* datos, int n) {
  Conversacion& c = g_conversaciones[conversacion];
  for (int i = 0; i < n; ++i) {
    const char b = datos[i];
    if (c.descartando) {
      if (b == '\0') c.descartando = false;
      continue;
    }
    c.linea.push_back(b);
    if (b == '\0') {
      g_pendientes.push_back({conversacion, std::move(c.linea), false});
      c.linea.clear();
      ++c.esperando;
    } else if (c.linea.size() >= kMaxLineaRelay) {
      g_pendientes.push_back({conversacion, {}, true});
      c.linea.clear();
      c.descartando = true;
      ++c.esperando;
    }
  }
}

// Runs the transaction a good line asks for; false when it failed.
bool transaccion(const Vexa_Linea_Relay& l, Vexa_Respuesta& respuesta) {
  std::string telefono = Vexa_Numero_A_Telefono(l.telefono);
  std::vector<unsigned char> peticion = l.peticion;
  peticion.resize(peticion.size() + 2);
  const int n = static_cast<int>(l.peticion.size());
  Vexa_Bloqueo bloqueo;
  return Vexa_TransmitirDatos(l.puerto, peticion, n, respuesta, l.velocidad, telefono, 0, 0, "", 0) == 0;
}

void servir(const Pendiente& pendiente) {
  const int h = pendiente.conversacion;
  datos_read = static_cast<int>(pendiente.linea.size());
  Vexa_Log_Relay("SERVIDOR %d: Recibidos: %d Mensaje: %s Hora: %s\n", h, datos_read, pendiente.linea.c_str(),
                 Dame_la_Hora().c_str());
  Vexa_Respuesta respuesta {};
  Vexa_Linea_Relay linea;
  bool fallo = true;
  if (!pendiente.demasiado_larga && Vexa_Analizar_Linea_TCPIP(pendiente.linea, linea)) {
    fallo = !transaccion(linea, respuesta);
  }
  if (fallo) std::fill_n(respuesta.begin(), 3, 0);
  p = Vexa_Respuesta_TCPIP(respuesta, fallo);
  const int longitud = static_cast<int>(p.size());
  Vexa_Log_Relay("SERVIDOR %d. Se van a enviar al CLIENTE %d bytes. Hora: %s\n", h, longitud, Dame_la_Hora().c_str());
  // The client may have left during the transaction.
  const auto c = g_conversaciones.find(h);
  if (c != g_conversaciones.end()) --c->second.esperando;
  datos_write = c != g_conversaciones.end() ? tcp::write(h, p.data(), longitud, kTiempoEscrituraMs)
                                            : static_cast<int>(tcp::kInvalidHandle);
  Vexa_Log_Relay("SERVIDOR %d. Se han enviado al CLIENTE %d DATOS: %s Longitud: %d Hora: %s\n", h, datos_write,
                 p.c_str(), longitud, Dame_la_Hora().c_str());
  // A client that does not take its answers within the time-out would read
  // the rest of this one as the start of the next: it is let go. (One that
  // has left is told as it always is.)
  if (c != g_conversaciones.end() && datos_write != longitud && datos_write != tcp::kDisconnected) {
    cerrar_conversacion(h);
  }
}

// One transaction at a time: lines that come while one runs (a dial window
// runs the event loop) wait and are served after it, in order.
void servir_pendientes() {
  if (g_sirviendo) return;
  g_sirviendo = true;
  while (!g_pendientes.empty()) {
    const Pendiente siguiente = std::move(g_pendientes.front());
    g_pendientes.pop_front();
    servir(siguiente);
  }
  g_sirviendo = false;
  // The clients held back are read again.
  for (auto& [conversacion, c] : g_conversaciones) {
    if (!c.retenida) continue;
    c.retenida = false;
    tcp::notify_pending(conversacion);
  }
}

void recibir_de_cliente(int conversacion) {
  const auto c = g_conversaciones.find(conversacion);
  if (c != g_conversaciones.end() && c->second.esperando > 0) {
    c->second.retenida = true;
    return;
  }
  std::array<char, kMaxLectura> buf {};
  datos_read = tcp::read(conversacion, buf.data(), kMaxLectura, kTiempoLecturaMs);
  Vexa_Log_Relay("SERVIDOR %d: Recibido del CLIENTE. Error: %s Hora: %s\n", conversacion,
                 tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
  // Nothing is taken from a conversation the server did not accept.
  if (datos_read <= 0 || g_conversaciones.count(conversacion) == 0) return;
  trocear(conversacion, buf.data(), datos_read);
  servir_pendientes();
}

void cliente_conectado(int conversacion) {
  const std::string direccion = tcp::peer_address(conversacion);
  if (!Vexa_Par_Permitido(direccion)) {
    Vexa_Log_Relay("SERVIDOR %d: Cliente no permitido: %s Hora: %s\n", conversacion, direccion.c_str(),
                   Dame_la_Hora().c_str());
    tcp::disconnect(conversacion);
    return;
  }
  g_conversaciones[conversacion] = {};
  Vexa_Log_Relay("SERVIDOR %d: Cliente conectado: %s Hora: %s\n", conversacion, direccion.c_str(),
                 Dame_la_Hora().c_str());
  avisar(TXT_CLIENTE_CONECTADO);
}

void cliente_desconectado(int conversacion) {
  if (g_conversaciones.count(conversacion) == 0) return;  // refused, or let go by the server
  olvidar(conversacion);
  Vexa_Log_Relay("SERVIDOR %d: Cliente desconectado. Hora: %s\n", conversacion, Dame_la_Hora().c_str());
  avisar(TXT_CLIENTE_DESCONECTADO);
}

}  // namespace

std::string Vexa_Direccion_Servidores() {
  std::string direccion;
  Vexa_GEN_Leer_char_REG("Servers", "ListenAddress", direccion);
  return direccion.empty() ? "127.0.0.1" : direccion;
}

bool Vexa_Par_Permitido(const std::string& direccion) {
  if (direccion.empty()) return false;
  std::string lista;
  Vexa_GEN_Leer_char_REG("Servers", "AllowedPeers", lista);
  if (lista.find_first_not_of(" ,;\t") == std::string::npos) return es_loopback(direccion);
  std::size_t i = 0;
  while (i < lista.size()) {
    const std::size_t inicio = lista.find_first_not_of(" ,;\t", i);
    if (inicio == std::string::npos) break;
    const std::size_t fin = std::min(lista.find_first_of(" ,;\t", inicio), lista.size());
    if (lista.compare(inicio, fin - inicio, direccion) == 0) return true;
    i = fin;
  }
  return false;
}

int Vexa_Servidor_TCPIP_conectar(int puerto_tcp, int* puerto_real) {
  int puerto = 0;
  const int rc = tcp::register_server(puerto_tcp, Vexa_Servidor_TCPIP_recibir_de_cliente, nullptr,
                                      Vexa_Direccion_Servidores(), &puerto);
  if (rc != tcp::kOk) {
    Vexa_Visualiza_mensaje_de_error("TCP/IP", etiqueta(TXT_ERROR_REGISTRO_SERVIDOR));
    return -1;
  }
  if (puerto_real != nullptr) *puerto_real = puerto;
  Vexa_Log_Relay("SERVIDOR CONECTADO. Hora: %s\n", Dame_la_Hora().c_str());
  return 0;
}

void Vexa_Servidor_TCPIP_desconectar(int puerto_tcp) {
  tcp::unregister_server(puerto_tcp);
  // Its clients go with it: nothing is served once it is gone.
  for (const auto& [conversacion, c] : g_conversaciones) tcp::disconnect(conversacion);
  g_conversaciones.clear();
  g_pendientes.clear();
  g_avisos.clear();
  Vexa_Log_Relay("SERVIDOR DESCONECTADO. Hora: %s\n", Dame_la_Hora().c_str());
}

int Vexa_Servidor_TCPIP_recibir_de_cliente(int conversacion, int evento, int, void*) {
  switch (evento) {
    case tcp::kConnect: cliente_conectado(conversacion); break;
    case tcp::kDisconnect: cliente_desconectado(conversacion); break;
    case tcp::kDataReady: recibir_de_cliente(conversacion); break;
    case tcp::kAcceptFailed:
      Vexa_Log_Relay("SERVIDOR: No se puede aceptar un cliente. Error: %s Hora: %s\n", tcp::last_error_text().c_str(),
                     Dame_la_Hora().c_str());
      break;
    default:
      Vexa_Log_Relay("SERVIDOR %d: Recibido del CLIENTE. Error: %s Hora: %s\n", conversacion,
                     tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
      break;
  }
  return 0;
}
