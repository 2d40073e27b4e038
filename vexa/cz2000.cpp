#include "vexa/cz2000.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace serial = plat::serial;
namespace ui = plat::ui;

namespace {

constexpr int kVelocidad = 2400;
constexpr int kColas = 512;
constexpr int kIntentosApertura = 60;
constexpr double kPausaApertura = 0.02;
constexpr double kEspera = 3.0;
constexpr char kStx = 0x02;
constexpr char kEot = 0x04;
constexpr int kMaxRespuesta = 1800;
constexpr int kMinRespuesta = 5;
constexpr std::size_t kMaxTrama = 207;
constexpr std::size_t kRegistro = 32;
constexpr int kPaginas = 8;
// The stores the answers are kept in, as texts with their end.
constexpr std::size_t kAlmacenLogin = 256;
constexpr std::size_t kAlmacenPagina = 2000;
constexpr std::size_t kAlmacenBus = 12999;
// The log-in field: characters 7 to 11 of the log-in answer.
constexpr std::size_t kInicioCampo = 7;
constexpr std::size_t kLargoCampo = 5;
constexpr const char* kCodigoConfigurado = "2QPV7K519";

// The whole answer comes at line speed: 11 bits a byte at its most.
double limite_de_respuesta() { return kEspera + kMaxRespuesta * 11.0 / kVelocidad; }

std::string con_numero(int texto, const char* antes, int numero) {
  return etiqueta(texto) + "\n(" + antes + std::to_string(numero) + ")";
}

// The text a store holds: up to its first zero byte, within its size.
std::string texto_de(const std::string& bytes, std::size_t almacen) {
  std::string t = bytes.substr(0, bytes.find('\0'));
  if (t.size() >= almacen) t.resize(almacen - 1);
  return t;
}

// The leading number of a field, as the standard text-to-integer conversion
// reads it: blanks, a sign, then digits up to the first other character.
int entero(const std::string& campo) {
  std::size_t i = 0;
  while (i < campo.size() && std::isspace(static_cast<unsigned char>(campo[i]))) ++i;
  bool negativo = false;
  if (i < campo.size() && (campo[i] == '+' || campo[i] == '-')) negativo = campo[i++] == '-';
  long valor = 0;  // at most 9 digits: no overflow
  for (; i < campo.size() && std::isdigit(static_cast<unsigned char>(campo[i])); ++i)
    valor = valor * 10 + (campo[i] - '0');
  return static_cast<int>(negativo ? -valor : valor);
}

// A modem line on other terms than this port's direct line at 2400 baud is
// hung up, and the line remembered as this one.
void tomar_linea(int puerto) {
  if (Vexa_Linea_Modem.telefono_linea.empty() && Vexa_Linea_Modem.puerto_linea == puerto &&
      Vexa_Linea_Modem.velocidad_linea == kVelocidad) {
    return;
  }
  Vexa_Colgar_Modem();
  Vexa_Linea_Modem.telefono_linea.clear();
  Vexa_Linea_Modem.puerto_linea = puerto;
  Vexa_Linea_Modem.velocidad_linea = kVelocidad;
}

// The readers' own messages, titled with text 21 alone; the cursor is the
// ordinary one while a message is up.
void avisar_lector(bool avisos, int texto) {
  if (!avisos) return;
  ui::set_mouse_cursor(ui::kCursorDefault);
  Vexa_Visualiza_mensaje_de_error(etiqueta(TXT_ERROR), etiqueta(texto));
}

// A command sent without waiting for its answer.
void enviar(int puerto, const std::string& comando, int visualiza_errores) {
  std::string mensaje = comando;
  std::string nada;
  CZ_TransmitirDatos(puerto, mensaje, nada, 0, visualiza_errores);
}

// A command and its answer, the answer cut at its store's size; 0 or 1.
int preguntar(int puerto, const std::string& comando, std::string& respuesta, std::size_t almacen,
              int visualiza_errores) {
  std::string mensaje = comando;
  const int r = CZ_TransmitirDatos(puerto, mensaje, respuesta, 1, visualiza_errores);
  respuesta = texto_de(respuesta, almacen);
  return r;
}

// Closes the port (hanging up a modem line on it first, whose hang-up would
// otherwise close the port once the reader has opened it) and opens it
// again for the counter. 0 open, 1 not.
int abrir(int puerto, bool avisos) {
  if (Vexa_Linea_Modem.modem_conectado == 1 && Vexa_Linea_Modem.puerto_linea == puerto) Vexa_Colgar_Modem();
  serial::close(puerto);
  plat::sys::delay(2.0);
  if (serial::open_with_retries(puerto, kVelocidad, serial::kParityNone, 8, 1, kColas, kColas, kIntentosApertura,
                                kPausaApertura) == serial::kOk) {
    return 0;
  }
  avisar_lector(avisos, TXT_ERROR_PUERTO_COM);
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 1;
}

// "FC", then the log-in with the access code. The log-in field, or empty
// when the log-in failed (no answer, or one too short to hold the field).
std::string entrar(int puerto, int visualiza_errores) {
  enviar(puerto, "FC", visualiza_errores);
  plat::sys::delay(0.5);
  std::string login;
  if (preguntar(puerto, "FB" + CZ_Codigo_Acceso(), login, kAlmacenLogin, visualiza_errores) != 0 ||
      login.size() < kInicioCampo + kLargoCampo) {
    return {};
  }
  enviar(puerto, "FF", visualiza_errores);
  plat::sys::delay(0.5);
  enviar(puerto, "FF", visualiza_errores);
  plat::sys::delay(0.1);
  return login.substr(kInicioCampo, kLargoCampo);
}

std::string comando_pagina(int pagina, const std::string& campo) { return "FD" + std::to_string(pagina) + campo; }

// "FE" and the port closed; the cursor stays the busy one until the end.
void salir(int puerto, int visualiza_errores) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  enviar(puerto, "FE", visualiza_errores);
  serial::close(puerto);
  plat::sys::delay(2.0);
}

int leer_contador(int puerto, int pagina, int identificador, int& valor, bool avisos) {
  const int visualiza_errores = avisos ? 1 : 0;
  valor = 0;
  std::string respuesta;
  if (abrir(puerto, avisos) != 0) return 1;
  const std::string campo = entrar(puerto, visualiza_errores);
  if (!campo.empty()) preguntar(puerto, comando_pagina(pagina, campo), respuesta, kAlmacenPagina, visualiza_errores);
  ui::set_mouse_cursor(ui::kCursorBusy);
  enviar(puerto, "FC", visualiza_errores);
  plat::sys::delay(0.1);
  salir(puerto, visualiza_errores);

  int resultado = -1;
  int texto = TXT_NO_RESPUESTA;
  for (const CZ_Registro& r : CZ_Separar_Registros(respuesta)) {
    if (r.contador != identificador) continue;
    // The record nearest the end decides.
    if (r.crc_bueno) {
      valor = r.lectura;
      resultado = 0;
    } else {
      texto = TXT_ERROR_CRC;
    }
    break;
  }
  if (resultado != 0) avisar_lector(avisos, texto);
  ui::set_mouse_cursor(ui::kCursorDefault);
  return resultado;
}

}  // namespace

void CZ_CalculoCRC(std::string& mensaje) {
  std::uint16_t crc = 0;
  for (char& c : mensaje) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 7);
    std::uint16_t dato = static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool alto = ((dato ^ crc) & 0x8000) != 0;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (alto) crc ^= 0x1021;
      dato = static_cast<std::uint16_t>(dato << 1);
    }
  }
  for (int desplazamiento = 12; desplazamiento >= 0; desplazamiento -= 4) {
    mensaje.push_back(static_cast<char>(0x30 | ((crc >> desplazamiento) & 0x0F)));
  }
}

int CZ_TransmitirDatos(int puerto, std::string& mensaje, std::string& respuesta, int esperar_respuesta,
                       int visualiza_errores) {
  respuesta.clear();
  // STX, the text, four check digits, EOT.
  if (mensaje.size() + 6 > kMaxTrama) return 1;
  plat::sys::WaitScope espera;
  tomar_linea(puerto);
  Vexa_Semaforo(kLuzEnvio);
  serial::flush_queues(puerto);
  CZ_CalculoCRC(mensaje);
  mensaje = kStx + mensaje + kEot;
  auto fallar = [&](const std::string& texto) {
    Vexa_Semaforo(kLuzFallo);
    serial::flush_queues(puerto);
    Vexa_Visualiza_fallo_enlace(visualiza_errores, texto);
    Vexa_Semaforo(kLuzReposo);
    return 1;
  };
  int escrituras = 0;
  int lecturas = 0;
  std::string buf(kMaxRespuesta, '\0');
  for (;;) {
    Vexa_Semaforo(kLuzEnvio);
    serial::flush_queues(puerto);
    serial::set_timeout(puerto, kEspera);
    const int total = static_cast<int>(mensaje.size());
    if (serial::write(puerto, mensaje.data(), total) < total) {
      if (++escrituras >= 2) return fallar(con_numero(TXT_ERROR_ESCRITURA_PUERTO, "", puerto));
      Vexa_Semaforo(kLuzFallo);
      serial::flush_queues(puerto);
      continue;
    }
    if (!esperar_respuesta) {
      Vexa_Semaforo(kLuzReposo);
      return 0;
    }
    const int n = serial::read_until_paced(puerto, buf.data(), kMaxRespuesta, static_cast<std::uint8_t>(kEot),
                                           limite_de_respuesta());
    if (n < kMinRespuesta) {
      if (++lecturas >= 2) return fallar(con_numero(TXT_NO_RESPUESTA, "CONTAZARA ", puerto));
      Vexa_Semaforo(kLuzFallo);
      serial::flush_queues(puerto);
      continue;
    }
    respuesta.assign(buf, 0, static_cast<std::size_t>(n));
    Vexa_Semaforo(kLuzRespuesta);
    serial::flush_queues(puerto);
    Vexa_Semaforo(kLuzReposo);
    return 0;
  }
}

std::string CZ_Codigo_Acceso() {
  std::string codigo;
  if (Vexa_GEN_Leer_char_REG("CZ2000", "AccessCode", codigo) != 0 || codigo.empty()) return kCodigoConfigurado;
  return codigo;
}

void CZ_Anadir_Pagina(std::string& almacen, const std::string& pagina) {
  almacen += texto_de(pagina, kAlmacenPagina);
  if (almacen.size() > kAlmacenBus) almacen.resize(kAlmacenBus);
}

std::vector<CZ_Registro> CZ_Separar_Registros(const std::string& texto) {
  std::vector<CZ_Registro> registros;
  for (std::size_t p = texto.size(); p >= kRegistro; p -= kRegistro) {
    const std::size_t inicio = p - kRegistro;
    std::string registro = texto.substr(inicio, kRegistro - 4);
    // Converted to the counter's digit form as its check digits are taken.
    CZ_CalculoCRC(registro);
    CZ_Registro r;
    r.crc_bueno = registro.compare(kRegistro - 4, 4, texto, p - 4, 4) == 0;
    r.contador = entero(registro.substr(10, 8));
    r.lectura = entero(registro.substr(0, 9));
    registros.push_back(r);
  }
  return registros;
}

int CZ_CZ2000_LeerContador(int puerto, int pagina, int identificador, int& valor) {
  return leer_contador(puerto, pagina, identificador, valor, true);
}

int CZ_CZ2000_LeerContadorCont(int puerto, int pagina, int identificador, int& valor) {
  return leer_contador(puerto, pagina, identificador, valor, false);
}

int CZ_CZ2000_LeerBUS(int puerto, std::array<int, kCZMaxRegistros>& identificadores,
                      std::array<int, kCZMaxRegistros>& valores) {
  identificadores.fill(0);
  valores.fill(0);
  if (abrir(puerto, true) != 0) return 1;
  std::string almacen;
  const std::string campo = entrar(puerto, 0);
  for (int pagina = 0; !campo.empty() && pagina < kPaginas; ++pagina) {
    std::string respuesta;
    preguntar(puerto, comando_pagina(pagina, campo), respuesta, kAlmacenPagina, 0);
    ui::set_mouse_cursor(ui::kCursorBusy);
    enviar(puerto, "FC", 0);
    plat::sys::delay(0.1);
    CZ_Anadir_Pagina(almacen, respuesta);
  }
  salir(puerto, 0);
  if (almacen.size() < kRegistro) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }
  std::size_t m = 0;
  bool saltado = false;
  for (const CZ_Registro& r : CZ_Separar_Registros(almacen)) {
    if (!r.crc_bueno) {
      saltado = true;
      continue;
    }
    if (m >= identificadores.size()) continue;
    identificadores[m] = r.contador;
    valores[m] = r.lectura;
    ++m;
  }
  if (saltado) avisar_lector(true, TXT_ERROR_CRC);
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}
