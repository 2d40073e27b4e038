#include "orb41/servidor_tcp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "drivers/modbus.h"
#include "platform/tcp.h"
#include "platform/ui/ui.h"
#include "vexa/intercambio_rtu.h"
#include "vexa/mensajes.h"
#include "vexa/relay.h"
#include "vexa/relay_servidor.h"
#include "vexa/trama.h"
#include "vexa/transmision.h"

namespace tcp = plat::tcp;

int valor_negativo_1 = 0;
int valor_negativo_2 = 0;
int cliente_conectado = 0;
int error_tcp = 0;
std::string direccion_cliente;
std::string nombre_cliente;

namespace {

constexpr unsigned kLecturaServidorMs = 1000;
constexpr int kMaxLecturaServidor = 255;

// One read of function 4 and its answer in `respuesta`: the line's own
// exchange, so that the answer is this read's, whole, from `identidad`,
// with the byte count asked for and a CRC that holds.
bool pedir(int conversacion, unsigned char identidad, int direccion, int cuenta,
           std::array<unsigned char, 96>& respuesta) {
  std::array<unsigned char, 8> trama = {
      identidad, 0x04, Vexa_Alto(direccion), Vexa_Bajo(direccion), 0, static_cast<unsigned char>(cuenta), 0, 0};
  Vexa_CalculoCRC(trama, 6);
  Vexa_Via_Tcp via(conversacion, kVexa_Espera_Tcp_Ms);
  // What may still come on it is the peer's meter line's.
  Vexa_Intercambio_Rtu x(via, Vexa_Linea_Rtu::de_tcp(tcp::peer_address(conversacion), tcp::peer_port(conversacion)),
                         trama, kVexa_Espera_Tcp_Ms / 1000.0);
  const Vexa_Intercambio_Rtu::Intento i = x.intentar(false);
  if (i.fin != Vexa_Intercambio_Rtu::Fin::kRespuesta || (i.trama.bytes[1] & 0x80) != 0 ||
      static_cast<std::size_t>(i.trama.n) > respuesta.size()) {
    return false;
  }
  std::copy_n(i.trama.bytes.begin(), i.trama.n, respuesta.begin());
  return true;
}

}  // namespace

int leer_datos_orb41_por_tcp(int conversacion, unsigned char identidad, int, int, int, int dir_base) {
  std::array<unsigned char, 96> respuesta {};
  if (dir_base == -1) {
    if (!pedir(conversacion, identidad, 0, 1, respuesta)) return -1;
    dir_base = respuesta[3] * 256 + respuesta[4];
  }
  struct Bloque {
    int registro;
    int cuenta;
  };
  static constexpr Bloque kBloques[] = {{210, 1}, {316, 2}, {202, 1}, {300, 4}, {226, 2},
                                        {2, 28},  {60, 2},  {66, 1},  {180, 4}};
  for (const Bloque& b : kBloques) {
    std::array<unsigned char, 6> direccion {};
    Vexa_MODBUS_Convierte_direccion(b.registro, dir_base, direccion);
    if (!pedir(conversacion, identidad, direccion[2] * 256 + direccion[3], b.cuenta, respuesta)) return -1;
    if (b.registro == 2) valor_negativo_1 = valor_negativo_2 = 0;
    if (b.registro == 180) {
      valor_negativo_1 = respuesta[3] == 0xFF ? 1 : 0;
      valor_negativo_2 = respuesta[7] == 0xFF ? 1 : 0;
    }
  }
  return 0;
}

void muestra_error_tcp() {
  if (error_tcp >= 0) return;
  char texto[600];
  std::snprintf(texto, sizeof texto, "TCP library error message: %s\nSystem error message: %s",
                tcp::error_text(error_tcp).c_str(), tcp::last_error_text().c_str());
  plat::ui::message_popup("Error", texto);
}

namespace {

// Notes a TCP call's result; false (after the message) when it failed.
bool resultado_tcp(int rc) {
  error_tcp = rc;
  if (rc >= 0) return true;
  muestra_error_tcp();
  return false;
}

void nuevo_cliente(int conversacion) {
  const std::string direccion = tcp::peer_address(conversacion);
  if (!Vexa_Par_Permitido(direccion)) {
    Vexa_Log_Relay("Servidor de respuestas %d: cliente no permitido: %s Hora: %s\n", conversacion, direccion.c_str(),
                   Dame_la_Hora().c_str());
    tcp::disconnect(conversacion);
    return;
  }
  if (cliente_conectado == 0) {
    cliente_conectado = conversacion;
    // The conversation ends when the peer closes it.
    if (!resultado_tcp(direccion.empty() ? static_cast<int>(tcp::kInvalidHandle) : 0)) return;
    direccion_cliente = direccion;
    nombre_cliente = direccion;
    return;
  }
  if (!resultado_tcp(direccion.empty() ? static_cast<int>(tcp::kInvalidHandle) : 0)) return;
  resultado_tcp(tcp::disconnect(conversacion));
}

}  // namespace

int servidor_tcp_respuestas(int conversacion, int evento, int, void*) {
  switch (evento) {
    case tcp::kConnect: nuevo_cliente(conversacion); break;
    case tcp::kDisconnect:
      if (conversacion == cliente_conectado) cliente_conectado = 0;
      break;
    case tcp::kDataReady: {
      // Read and dropped: no answer is built or sent.
      std::array<char, kMaxLecturaServidor + 1> buf {};
      const int n = tcp::read(cliente_conectado, buf.data(), kMaxLecturaServidor, kLecturaServidorMs);
      buf[static_cast<std::size_t>(n > 0 ? n : 0)] = '\0';
      break;
    }
    case tcp::kAcceptFailed:
      // No window: the server takes clients again by itself once it can.
      error_tcp = tcp::kCannotAccept;
      Vexa_Log_Relay("Servidor de respuestas: no se puede aceptar un cliente. Error: %s Hora: %s\n",
                     tcp::last_error_text().c_str(), Dame_la_Hora().c_str());
      break;
    default: break;
  }
  return 0;
}

int control_sin_accion(int, int, int, void*, int, int) { return 0; }

int ORB41_Registrar_Servidor_Respuestas(int puerto, int* puerto_real) {
  // Settings it cannot use, or an address this machine has not, keep it
  // from starting with the relay server's message.
  bool ajuste = false;
  const int rc = Vexa_Registrar_Servidor(puerto, servidor_tcp_respuestas, puerto_real, ajuste);
  if (ajuste) {
    error_tcp = rc;
    return -1;
  }
  return resultado_tcp(rc) ? 0 : -1;
}

void ORB41_Quitar_Servidor_Respuestas(int puerto) {
  tcp::unregister_server(puerto);
  if (cliente_conectado != 0) tcp::disconnect(cliente_conectado);
  cliente_conectado = 0;
}
