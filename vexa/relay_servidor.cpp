#include "vexa/relay_servidor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/textos.h"
#include "vexa/transmision.h"
#include "vexa/utilidades.h"

namespace tcp = plat::tcp;
namespace ui = plat::ui;

namespace {

// How long a client may take none of its answers before it is let go.
constexpr unsigned kTiempoEscrituraMs = 7500;
// How often at most the log counts a client's refused input.
constexpr double kResumenRechazosS = 1.0;
// Arrivals a second from one address that each have their own lines in the
// log; past them the address is summarised.
constexpr int kLlegadasPorSegundo = 5;
// How often at most the log sums up a summarised address.
constexpr double kResumenOrigenS = 1.0;

// One client: the line it is sending, up to its NUL. Its bytes are taken a
// line at a time, and each line is answered as soon as it is whole, so that
// nothing of one client waits in the server; after each line the other
// clients go first.
struct Conversacion {
  std::string direccion;  // the client's address
  // It came while its address was summarised: nothing of it has a line of
  // its own in the log, its address's summary counts it.
  bool resumida = false;
  std::string linea;
  bool descartando = false;  // a line too long is dropped up to its NUL
  bool cede = false;         // it was just served: its next line waits a turn
  bool retenida = false;     // it sent while another client's transaction ran
  // Refused input (a line that is no request, the rest of a line too long):
  // the first refused line goes into the log in full, the rest is counted.
  bool rechazo_anotado = false;
  long long lineas_rechazadas = 0;  // counted since the log last said so
  long long bytes_rechazados = 0;
  double rechazos_desde = 0;  // when the log last said so
};

std::map<int, Conversacion> g_conversaciones;

// What a summary line of an address counts.
struct Cuenta {
  long long conexiones = 0;
  long long no_permitidas = 0;  // of those, refused for their address
  long long servidas = 0;       // lines served
  long long rechazadas = 0;     // lines refused
  long long bytes = 0;          // bytes refused
};

// The arrivals of one client address. One that comes more than a few times
// a second (a client that opens conversation after conversation) is summed
// up in the log, a line at most once a second with what came, how much and
// when, so that it cannot push the other clients' lines out of the log;
// after a second of a few arrivals at most its conversations have their own
// lines again.
struct Origen {
  double ventana = -std::numeric_limits<double>::infinity();  // its current second began
  int llegadas = 0;                                           // arrivals in it
  int abiertas = 0;                                           // its conversations open now
  bool resumiendo = false;
  Cuenta cuenta;       // counted since its last summary line
  std::string desde;   // the time of the first thing counted, empty for none
  std::string hasta;   // and of the last
  double escrito = 0;  // its last summary line
};
std::map<std::string, Origen> g_origenes;
double g_barrido = -std::numeric_limits<double>::infinity();
// The timer that writes the summaries due (none without a user interface:
// the next thing counted writes them then).
int g_panel_resumenes = 0;
int g_reloj_resumenes = 0;
bool g_reloj_activo = false;
// A transaction runs: one at a time, also while a dial window runs the event
// loop.
bool g_en_transaccion = false;

// Arrivals and departures are shown one window at a time: those that come
// while one is shown wait behind it, and a text that already waits is not
// queued again. The relay log has each of them.
std::deque<int> g_avisos;
bool g_avisando = false;

bool es_loopback(const std::string& direccion) { return direccion.rfind("127.", 0) == 0 || direccion == "::1"; }

// The words of a setting's text, between blanks, commas and semicolons.
std::vector<std::string> palabras(const std::string& texto) {
  constexpr const char* kSeparadores = " ,;\t";
  std::vector<std::string> v;
  for (std::size_t fin = 0;;) {
    const std::size_t inicio = texto.find_first_not_of(kSeparadores, fin);
    if (inicio == std::string::npos) return v;
    fin = std::min(texto.find_first_of(kSeparadores, inicio), texto.size());
    v.push_back(texto.substr(inicio, fin - inicio));
  }
}

void avisar(int texto) {
  // Without windows the relay log has each arrival and departure.
  if (!Vexa_Con_Ventanas()) return;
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

// The client stays while the server owes it something: bytes it left to
// take later, or the answer to the line being served. A client that stopped
// sending after a whole line still gets its answer.
void retener(int conversacion, const Conversacion& c) { tcp::hold(conversacion, c.cede || c.retenida); }

// The time text without its line feed.
std::string hora_en_linea() {
  std::string hora = Dame_la_Hora();
  if (!hora.empty() && hora.back() == '\n') hora.pop_back();
  return hora;
}

void activar_reloj(bool activo) {
  if (g_reloj_resumenes <= 0 || activo == g_reloj_activo) return;
  g_reloj_activo = activo;
  ui::set_attr(g_panel_resumenes, g_reloj_resumenes, ui::Attr::kEnabled, activo ? 1 : 0);
}

void escribir_resumen(const std::string& direccion, Origen& o) {
  if (o.desde.empty()) return;
  const Cuenta& c = o.cuenta;
  Vexa_Log_Relay(
      "SERVIDOR: Resumen de %s: %lld conexiones, %lld no permitidas, %lld lineas servidas, %lld lineas rechazadas, "
      "%lld bytes rechazados, desde %s hasta %s Hora: %s\n",
      direccion.c_str(), c.conexiones, c.no_permitidas, c.servidas, c.rechazadas, c.bytes, o.desde.c_str(),
      o.hasta.c_str(), Dame_la_Hora().c_str());
  o.cuenta = {};
  o.desde.clear();
  o.hasta.clear();
  o.escrito = plat::sys::clock_now();
}

// A new second of arrivals begins once one has passed; an address stops
// being summarised after a second of a few arrivals at most, its summary
// written first.
void avanzar_ventana(const std::string& direccion, Origen& o, double ahora) {
  if (ahora - o.ventana < 1.0) return;
  if (o.resumiendo && (o.llegadas <= kLlegadasPorSegundo || ahora - o.ventana >= 2.0)) {
    escribir_resumen(direccion, o);
    o.resumiendo = false;
  }
  o.ventana = ahora;
  o.llegadas = 0;
}

// Counts what a summarised conversation of `direccion` did.
void contar(const std::string& direccion, const Cuenta& cuenta) {
  Origen& o = g_origenes[direccion];
  o.cuenta.conexiones += cuenta.conexiones;
  o.cuenta.no_permitidas += cuenta.no_permitidas;
  o.cuenta.servidas += cuenta.servidas;
  o.cuenta.rechazadas += cuenta.rechazadas;
  o.cuenta.bytes += cuenta.bytes;
  o.hasta = hora_en_linea();
  if (o.desde.empty()) o.desde = o.hasta;
  if (g_reloj_resumenes > 0) {
    activar_reloj(true);
  } else if (plat::sys::clock_now() - o.escrito >= kResumenOrigenS) {
    escribir_resumen(direccion, o);
  }
}

// Addresses with nothing open, counted or summarised are forgotten once
// their second is over; looked for at most once a second.
void barrer(double ahora) {
  if (ahora - g_barrido < 1.0) return;
  g_barrido = ahora;
  std::erase_if(g_origenes, [ahora](const auto& par) {
    const Origen& o = par.second;
    return o.abiertas == 0 && !o.resumiendo && o.desde.empty() && ahora - o.ventana >= 1.0;
  });
}

// An arrival from `direccion`: true when it is summarised.
bool llegada(const std::string& direccion) {
  const double ahora = plat::sys::clock_now();
  barrer(ahora);
  Origen& o = g_origenes[direccion];
  avanzar_ventana(direccion, o, ahora);
  if (++o.llegadas > kLlegadasPorSegundo && !o.resumiendo) {
    o.resumiendo = true;
    o.escrito = ahora;
  }
  return o.resumiendo;
}

// Each second: the summaries due, and the addresses that stopped coming.
int tic_resumenes(int, int, int evento, void*, int, int) {
  if (evento != ui::kTimerTick) return 0;
  const double ahora = plat::sys::clock_now();
  bool queda = false;
  for (auto& [direccion, o] : g_origenes) {
    avanzar_ventana(direccion, o, ahora);
    escribir_resumen(direccion, o);
    queda = queda || o.resumiendo;
  }
  barrer(ahora);
  if (!queda) activar_reloj(false);
  return 0;
}

void crear_reloj() {
  if (g_panel_resumenes > 0) return;
  const int panel = ui::new_panel(0, "", 0, 0, 10, 10);
  if (panel <= 0) return;
  const int reloj = ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
  if (reloj <= 0 || ui::set_attr(panel, reloj, ui::Attr::kInterval, kResumenOrigenS) != ui::kOk ||
      ui::set_attr(panel, reloj, ui::Attr::kEnabled, 0) != ui::kOk ||
      ui::install_ctrl_callback(panel, reloj, tic_resumenes, nullptr) != ui::kOk) {
    ui::discard_panel(panel);
    return;
  }
  g_panel_resumenes = panel;
  g_reloj_resumenes = reloj;
  g_reloj_activo = false;
}

void cerrar_resumenes() {
  for (auto& [direccion, o] : g_origenes) escribir_resumen(direccion, o);
  g_origenes.clear();
  if (g_panel_resumenes > 0) ui::discard_panel(g_panel_resumenes);
  g_panel_resumenes = 0;
  g_reloj_resumenes = 0;
  g_reloj_activo = false;
}

// The count of a client's refused input goes into the log, if there is one.
void resumir_rechazos(int h, Conversacion& c) {
  if (c.lineas_rechazadas == 0 && c.bytes_rechazados == 0) return;
  Vexa_Log_Relay("SERVIDOR %d: Rechazados: %lld lineas, %lld bytes de %s Hora: %s\n", h, c.lineas_rechazadas,
                 c.bytes_rechazados, c.direccion.c_str(), Dame_la_Hora().c_str());
  c.lineas_rechazadas = 0;
  c.bytes_rechazados = 0;
  c.rechazos_desde = plat::sys::clock_now();
}

// Counts refused input (a whole line, or bytes dropped after one), so that
// what a client sends never makes the log grow with it: only the client's
// first refused line goes into the log in full; the count of the rest goes
// there at most once a second, before the client's next line that is
// logged, and when it leaves. True for the line that is logged in full.
// A summarised conversation's refusals go to its address's summary.
bool contar_rechazo(int h, Conversacion& c, std::size_t bytes, bool linea) {
  if (c.resumida) {
    contar(c.direccion, {.rechazadas = linea ? 1 : 0, .bytes = static_cast<long long>(bytes)});
    return false;
  }
  if (linea && !c.rechazo_anotado) {
    c.rechazo_anotado = true;
    c.rechazos_desde = plat::sys::clock_now();
    return true;
  }
  if (linea) ++c.lineas_rechazadas;
  c.bytes_rechazados += static_cast<long long>(bytes);
  if (plat::sys::clock_now() - c.rechazos_desde >= kResumenRechazosS) resumir_rechazos(h, c);
  return false;
}

// Runs the transaction a good line asks for; false when it failed.
bool transaccion(const Vexa_Linea_Relay& l, Vexa_Respuesta& respuesta) {
  std::string telefono = Vexa_Numero_A_Telefono(l.telefono);
  std::vector<unsigned char> peticion = l.peticion;
  peticion.resize(peticion.size() + 2);
  const int n = static_cast<int>(l.peticion.size());
  Vexa_Bloqueo bloqueo;
  g_en_transaccion = true;
  const bool bien = Vexa_TransmitirDatos(l.puerto, peticion, n, respuesta, l.velocidad, telefono, 0, 0, "", 0) == 0;
  g_en_transaccion = false;
  return bien;
}

// Clients that sent while the transaction ran are read again.
void reanudar_retenidas() {
  for (auto& [conversacion, c] : g_conversaciones) {
    if (!c.retenida) continue;
    c.retenida = false;
    retener(conversacion, c);
    tcp::notify_pending(conversacion);
  }
}

// Answers a whole line of client `h` (`demasiado_larga`: one that did not
// fit, answered with the failure form), and logs it with its read unless it
// is a refusal that is only counted, or the conversation is summarised. The
// line is logged escaped, on its own line whatever it holds. The answer is
// queued: a client that does not take its answers is let go by the
// connection, never waited for.
void servir(int h, Conversacion& conversacion, const std::string& linea, bool demasiado_larga) {
  const std::string error_lectura = tcp::last_error_text();
  Vexa_Linea_Relay analizada;
  const bool valida = !demasiado_larga && Vexa_Analizar_Linea_TCPIP(linea, analizada);
  if (valida && conversacion.resumida) contar(conversacion.direccion, {.servidas = 1});
  const bool anotar = valida ? !conversacion.resumida : contar_rechazo(h, conversacion, linea.size(), true);
  if (valida) resumir_rechazos(h, conversacion);
  datos_read = static_cast<int>(linea.size());
  if (anotar) {
    // The line without its NUL.
    const std::string_view texto(linea.data(), linea.size() - (!linea.empty() && linea.back() == '\0' ? 1 : 0));
    Vexa_Log_Relay("SERVIDOR %d: Recibido del CLIENTE. Error: %s Hora: %s\n", h, error_lectura.c_str(),
                   Dame_la_Hora().c_str());
    Vexa_Log_Relay("SERVIDOR %d: Recibidos: %d Mensaje: %s Hora: %s\n", h, datos_read,
                   Vexa_Texto_Para_Log(texto).c_str(), Dame_la_Hora().c_str());
  }
  Vexa_Respuesta respuesta {};
  bool fallo = true;
  if (valida) {
    tcp::hold(h, true);
    fallo = !transaccion(analizada, respuesta);
    reanudar_retenidas();
  }
  if (fallo) std::fill_n(respuesta.begin(), 3, 0);
  p = Vexa_Respuesta_TCPIP(respuesta, fallo);
  const int longitud = static_cast<int>(p.size());
  if (anotar) {
    Vexa_Log_Relay("SERVIDOR %d. Se van a enviar al CLIENTE %d bytes. Hora: %s\n", h, longitud, Dame_la_Hora().c_str());
  }
  // The client may have been let go during the transaction.
  const auto c = g_conversaciones.find(h);
  datos_write = c != g_conversaciones.end() ? tcp::queue_write(h, p.data(), longitud, kTiempoEscrituraMs)
                                            : static_cast<int>(tcp::kInvalidHandle);
  if (anotar) {
    Vexa_Log_Relay("SERVIDOR %d. Se han enviado al CLIENTE %d DATOS: %s Longitud: %d Hora: %s\n", h, datos_write,
                   p.c_str(), longitud, Dame_la_Hora().c_str());
  }
  if (c == g_conversaciones.end()) return;
  // Its next line, if one has come, waits for the others' turn.
  c->second.cede = datos_write == longitud && tcp::bytes_available(h) > 0;
  retener(h, c->second);
}

void recibir_de_cliente(int conversacion) {
  // Nothing is taken from a conversation the server did not accept.
  const auto it = g_conversaciones.find(conversacion);
  if (it == g_conversaciones.end()) return;
  Conversacion& c = it->second;
  if (g_en_transaccion) {
    c.retenida = true;
    retener(conversacion, c);
    return;
  }
  if (c.cede) {
    // Left for now; told again from the event loop, after the others.
    c.cede = false;
    tcp::notify_pending(conversacion);
    return;
  }
  std::array<char, kMaxLineaRelay> buf {};
  const int cabe = c.descartando ? static_cast<int>(buf.size()) : static_cast<int>(kMaxLineaRelay - c.linea.size());
  datos_read = tcp::take_until(conversacion, buf.data(), cabe, '\0');
  if (datos_read <= 0) {
    if (c.resumida) return;
    Vexa_Log_Relay("SERVIDOR %d: Recibido del CLIENTE. Error: %s Hora: %s\n", conversacion,
                   tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
    return;
  }
  // What it left to take later has been taken: a client that leaves now, in
  // the middle of a line, is let go.
  retener(conversacion, c);
  const bool entera = buf[static_cast<std::size_t>(datos_read - 1)] == '\0';
  if (c.descartando) {
    c.descartando = !entera;
    contar_rechazo(conversacion, c, static_cast<std::size_t>(datos_read), false);
    return;
  }
  // A line's read is logged with the line, once it is whole.
  c.linea.append(buf.data(), static_cast<std::size_t>(datos_read));
  if (!entera && c.linea.size() < kMaxLineaRelay) return;
  const std::string linea = std::move(c.linea);
  c.linea.clear();
  c.descartando = !entera;
  servir(conversacion, c, linea, !entera);
}

void cliente_conectado(int conversacion) {
  const std::string direccion = tcp::peer_address(conversacion);
  const bool resumida = llegada(direccion);
  if (!Vexa_Par_Permitido(direccion)) {
    if (resumida) {
      contar(direccion, {.conexiones = 1, .no_permitidas = 1});
    } else {
      Vexa_Log_Relay("SERVIDOR %d: Cliente no permitido: %s Hora: %s\n", conversacion, direccion.c_str(),
                     Dame_la_Hora().c_str());
    }
    tcp::disconnect(conversacion);
    return;
  }
  Conversacion& c = g_conversaciones[conversacion];
  c = {};
  c.direccion = direccion;
  c.resumida = resumida;
  ++g_origenes[direccion].abiertas;
  if (resumida) {
    contar(direccion, {.conexiones = 1});
  } else {
    Vexa_Log_Relay("SERVIDOR %d: Cliente conectado: %s Hora: %s\n", conversacion, direccion.c_str(),
                   Dame_la_Hora().c_str());
  }
  avisar(TXT_CLIENTE_CONECTADO);
}

void cliente_desconectado(int conversacion, int error) {
  const auto it = g_conversaciones.find(conversacion);
  if (it == g_conversaciones.end()) return;  // refused at its arrival
  resumir_rechazos(conversacion, it->second);
  const bool resumida = it->second.resumida;
  const auto origen = g_origenes.find(it->second.direccion);
  if (origen != g_origenes.end()) --origen->second.abiertas;
  g_conversaciones.erase(it);
  if (resumida) {
    avisar(TXT_CLIENTE_DESCONECTADO);
    return;
  }
  if (error != 0) {
    // Let go for not taking its answers.
    Vexa_Log_Relay("SERVIDOR %d: Cliente desconectado por el servidor. Error: %s Hora: %s\n", conversacion,
                   tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
  } else {
    Vexa_Log_Relay("SERVIDOR %d: Cliente desconectado. Hora: %s\n", conversacion, Dame_la_Hora().c_str());
  }
  avisar(TXT_CLIENTE_DESCONECTADO);
}

// `texto` as a message shows it: printable ASCII as it is, a backslash
// doubled, every other byte as \xHH (a NUL, a line end, a blank one cannot
// see, a byte that is no UTF-8: none of them belongs in an address), at
// most 60 characters, "..." after a text cut.
std::string mostrado(std::string_view texto) {
  constexpr std::size_t kMaxMostrado = 60;
  std::string m;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const std::string byte = Vexa_Texto_Para_Log(texto.substr(i, 1));
    if (m.size() + byte.size() > kMaxMostrado) return m + "...";
    m += byte;
  }
  return m;
}

// The setting `nombre` (its value `valor`, when it is text) cannot be used
// for `razon`: named as the file writes it, so that it can be found there.
std::string ajuste_que_no_vale(const char* nombre, const std::string* valor, const std::string& razon) {
  std::string escrito = "\"" + std::string(nombre) + "\"";
  if (valor != nullptr) escrito += "=\"" + mostrado(*valor) + "\"";
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Servers]\n" + escrito + "\n" + razon + "\n" +
         plat::registry::store_path();
}

// The servers' settings as last read, and when: they are read again only
// once the store has changed (or the program's key), so that a client's
// arrival costs the same whatever the lists' length.
struct Vigentes {
  bool leidos = false;
  std::uint64_t generacion = 0;
  std::string programa;
  Vexa_Ajustes_Servidores ajustes;
  std::uint64_t lecturas = 0;
  std::string dicho;  // the spoilt settings last said on standard error
};

Vigentes& vigentes() {
  static Vigentes v;
  return v;
}

const Vexa_Ajustes_Servidores& ajustes_vigentes() {
  Vigentes& v = vigentes();
  const std::uint64_t generacion = plat::registry::generation();
  if (v.leidos && generacion == v.generacion && v.programa == NOMBRE_PROGRAMA) return v.ajustes;
  v.ajustes = Vexa_Leer_Ajustes_Servidores();
  v.generacion = generacion;
  v.programa = NOMBRE_PROGRAMA;
  v.leidos = true;
  ++v.lecturas;
  // Mended: a value spoilt again is said again.
  if (v.ajustes.error.empty()) v.dicho.clear();
  return v.ajustes;
}

}  // namespace

Vexa_Ajustes_Servidores Vexa_Leer_Ajustes_Servidores() {
  Vexa_Ajustes_Servidores a;
  auto no_vale = [&a](const char* nombre, int rc, const std::string& valor, const std::string& razon) {
    a.error = ajuste_que_no_vale(nombre, rc == plat::registry::kOk ? &valor : nullptr, razon);
    a.pares.clear();
    return a;
  };
  auto no_es_direccion = [](const std::string& texto) { return etiqueta(TXT_NO_ES_DIRECCION) + " " + mostrado(texto); };
  // Each setting is unset, or text of addresses separated by blanks, commas
  // or semicolons.
  std::string escucha;
  std::string pares;
  for (auto [nombre, valor] : {std::pair {"ListenAddress", &escucha}, std::pair {"AllowedPeers", &pares}}) {
    const int rc = Vexa_GEN_Leer_texto_REG("Servers", nombre, *valor);
    if (rc == plat::registry::kOk || rc == plat::registry::kMissing) continue;
    return no_vale(
        nombre, rc, *valor,
        rc == plat::registry::kWrongType ? etiqueta(TXT_AJUSTE_NO_TEXTO) : plat::registry::last_error_text());
  }
  const std::vector<std::string> direcciones = palabras(escucha);
  if (direcciones.size() > 1) return no_vale("ListenAddress", plat::registry::kOk, escucha, no_es_direccion(escucha));
  if (direcciones.size() == 1) {
    if (tcp::address_form(direcciones[0]).empty()) {
      return no_vale("ListenAddress", plat::registry::kOk, escucha, no_es_direccion(direcciones[0]));
    }
    a.direccion = direcciones[0];
  }
  for (const std::string& par : palabras(pares)) {
    std::string forma = tcp::address_form(par);
    if (forma.empty()) return no_vale("AllowedPeers", plat::registry::kOk, pares, no_es_direccion(par));
    // The any-address is no peer's: a list of it would admit nobody.
    if (forma == "0.0.0.0" || forma == "::") {
      return no_vale("AllowedPeers", plat::registry::kOk, pares,
                     etiqueta(TXT_DIRECCION_CUALQUIERA) + " " + mostrado(par));
    }
    a.pares.insert(std::move(forma));
  }
  return a;
}

std::uint64_t Vexa_Lecturas_Ajustes_Servidores() { return vigentes().lecturas; }

bool Vexa_Par_Permitido(const std::string& direccion) {
  const Vexa_Ajustes_Servidores& a = ajustes_vigentes();
  if (!a.error.empty()) {
    // A server that runs while a setting is spoilt admits nobody: said once
    // for each spoilt value, where the operator of a server without windows
    // looks.
    Vigentes& v = vigentes();
    if (v.dicho != a.error) {
      std::fprintf(stderr, "TCP/IP: %s\n%s\n", etiqueta(TXT_AJUSTE_SERVIDOR_SIN_CLIENTES).c_str(), a.error.c_str());
      std::fflush(stderr);
      v.dicho = a.error;
    }
    return false;
  }
  const std::string forma = tcp::address_form(direccion);
  if (forma.empty()) return false;
  if (a.pares.empty()) return es_loopback(forma);
  return a.pares.contains(forma);
}

int Vexa_Registrar_Servidor(int puerto, plat::tcp::Callback callback, int* puerto_real, bool& ajuste) {
  ajuste = false;
  const Vexa_Ajustes_Servidores& a = ajustes_vigentes();
  if (!a.error.empty()) {
    ajuste = true;
    vigentes().dicho = a.error;
    Vexa_Visualiza_aviso("TCP/IP", etiqueta(TXT_AJUSTE_SERVIDOR) + "\n" + a.error);
    return tcp::kInvalidArgument;
  }
  const std::string direccion = a.direccion;
  const int rc = tcp::register_server(puerto, callback, nullptr, direccion, puerto_real);
  if (rc == tcp::kCannotUseAddress) {
    // The address is well written but none of this machine's: the setting
    // to mend, the address and the system's words.
    ajuste = true;
    std::string valor;
    const bool escrita = Vexa_GEN_Leer_texto_REG("Servers", "ListenAddress", valor) == plat::registry::kOk;
    Vexa_Visualiza_aviso("TCP/IP", etiqueta(TXT_AJUSTE_SERVIDOR) + "\n" +
                                       ajuste_que_no_vale("ListenAddress", escrita ? &valor : nullptr,
                                                          etiqueta(TXT_NO_SE_PUEDE_ESCUCHAR) + " " + direccion + " (" +
                                                              tcp::last_system_error() + ")"));
  }
  return rc;
}

int Vexa_Servidor_TCPIP_conectar(int puerto_tcp, int* puerto_real, bool* por_ajuste) {
  int puerto = 0;
  bool ajuste = false;
  const int rc = Vexa_Registrar_Servidor(puerto_tcp, Vexa_Servidor_TCPIP_recibir_de_cliente, &puerto, ajuste);
  if (por_ajuste != nullptr) *por_ajuste = ajuste;
  if (rc != tcp::kOk) {
    if (!ajuste) Vexa_Visualiza_mensaje_de_error("TCP/IP", etiqueta(TXT_ERROR_REGISTRO_SERVIDOR));
    return -1;
  }
  if (puerto_real != nullptr) *puerto_real = puerto;
  crear_reloj();
  Vexa_Log_Relay("SERVIDOR CONECTADO. Hora: %s\n", Dame_la_Hora().c_str());
  return 0;
}

void Vexa_Servidor_TCPIP_desconectar(int puerto_tcp) {
  tcp::unregister_server(puerto_tcp);
  // Its clients go with it: nothing is served once it is gone.
  for (auto& [conversacion, c] : g_conversaciones) {
    resumir_rechazos(conversacion, c);
    tcp::disconnect(conversacion);
  }
  g_conversaciones.clear();
  g_avisos.clear();
  cerrar_resumenes();
  Vexa_Log_Relay("SERVIDOR DESCONECTADO. Hora: %s\n", Dame_la_Hora().c_str());
}

int Vexa_Servidor_TCPIP_recibir_de_cliente(int conversacion, int evento, int error, void*) {
  switch (evento) {
    case tcp::kConnect: cliente_conectado(conversacion); break;
    case tcp::kDisconnect: cliente_desconectado(conversacion, error); break;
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
