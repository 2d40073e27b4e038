// The two AT-command writers of DIALSET and their INI files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dialset/dialset.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"

namespace ui = plat::ui;
namespace serial = plat::serial;

namespace {

constexpr const char* kTitulo = "Modem setup";
constexpr int kIntentosApertura = 60;
constexpr double kPausaApertura = 0.02;
constexpr double kTimeout = 5.0;
constexpr int kCola = 512;
// The check's reply keeps its newest bytes.
constexpr std::size_t kMaxRespuesta = 999;
// A longer "Settings" value would be cut: it is skipped instead.
constexpr std::size_t kMaxAjuste = 49;
constexpr int kMaxCadenas = 99;
constexpr int kMaxTecleado = 50;

struct Escritor {
  const char* archivo;
  const char* info1;
  const char* info2;
  serial::Format formato;
};

std::string ruta_ini(const char* archivo) {
  const std::string dir = DIALSET_Directorio_INI.empty() ? plat::sys::executable_dir() : DIALSET_Directorio_INI;
  return dir + "/" + archivo;
}

// Why the ini layer's last read or write of `ruta` failed.
std::string razon(const std::string& ruta) {
  std::string texto = plat::ini::last_error_text();
  if (texto.rfind(ruta + ": ", 0) == 0) texto.erase(0, ruta.size() + 2);
  return texto;
}

// The file with its notes and five "AT" strings, when it is missing. An
// existing file is left as it is.
void crear_ini(const std::string& ruta, const Escritor& e) {
  if (plat::sys::file_exists(ruta)) return;
  plat::ini::File f(true);
  f.put_string("INFO", "INFO1", e.info1);
  f.put_string("INFO", "INFO2", e.info2);
  f.put_string("INFO", "INFO3", "REPLACE STRINGS OR ADD NEW ONES WITH");
  f.put_string("INFO", "INFO4", "DIFFERENT NUMBERS IN ORDER.");
  for (const char* item : {"STRING01", "STRING02", "STRING03", "STRING04", "STRING05"}) {
    f.put_string("STRINGS", item, "AT");
  }
  if (f.write(ruta) != plat::ini::kOk) {
    ui::message_popup("Error",
                      "The file " + ruta + " cannot be created (" + razon(ruta) + "); no strings of it are sent.");
  }
}

std::string nombre_cadena(int n) {
  char nombre[24];
  std::snprintf(nombre, sizeof nombre, "STRING%02d", n);
  return nombre;
}

// The STRINGS of the file, STRING01 on up to the first missing number. A
// file that cannot be read, lines the reader skipped and strings after a
// gap are reported; the file is never touched.
std::vector<std::string> cadenas_ini(const std::string& ruta) {
  std::vector<std::string> cadenas;
  // Not created: already reported.
  if (!plat::sys::file_exists(ruta)) return cadenas;
  plat::ini::File f;
  if (f.read(ruta) != plat::ini::kOk) {
    ui::message_popup("Error",
                      "The file " + ruta + " cannot be read (" + razon(ruta) + "); no strings of it are sent.");
    return cadenas;
  }
  if (!f.rejected().empty()) {
    // A file that is no INI file at all would fill the screen.
    constexpr std::size_t kMaxLineas = 10;
    std::string lineas;
    for (std::size_t i = 0; i < f.rejected().size() && i < kMaxLineas; ++i) {
      const auto& r = f.rejected()[i];
      lineas += "\nline " + std::to_string(r.line) + ": " + r.text.substr(0, 80);
    }
    if (f.rejected().size() > kMaxLineas) {
      lineas += "\nand " + std::to_string(f.rejected().size() - kMaxLineas) + " more";
    }
    ui::message_popup("Error", "These lines of the file " + ruta + " cannot be read and are left out:" + lineas);
  }
  int n = 1;
  for (std::string valor; n <= kMaxCadenas && f.get_raw("STRINGS", nombre_cadena(n), valor) == plat::ini::kOk; ++n) {
    cadenas.push_back(valor);
  }
  std::string tras_hueco;
  for (int m = n + 1; m <= kMaxCadenas; ++m) {
    if (f.item_exists("STRINGS", nombre_cadena(m))) tras_hueco += (tras_hueco.empty() ? "" : ", ") + nombre_cadena(m);
  }
  if (!tras_hueco.empty()) {
    ui::message_popup("Error", "In the file " + ruta + " " + nombre_cadena(n) + " is missing, so " + tras_hueco +
                                   (tras_hueco.find(',') == std::string::npos ? " is" : " are") + " not sent.");
  }
  return cadenas;
}

// One command: once the last one has left the port, both queues cleared,
// the line written with its carriage return, then the pause.
void enviar(const std::string& comando, double pausa) {
  serial::wait_sent(puerto);
  serial::flush_input(puerto);
  serial::flush_output(puerto);
  serial::write_text(puerto, comando + "\r");
  plat::sys::delay(pausa);
}

// "AT", then "OK" anywhere in the reply within 5.0 s, looked for every
// 0.5 s.
bool modem_presente() {
  enviar("AT", 0.0);
  std::string respuesta;
  const double inicio = plat::sys::clock_now();
  for (;;) {
    plat::sys::delay(0.5);
    const int esperan = serial::in_queue_length(puerto);
    for (int leidos = 0; leidos < esperan;) {
      char trozo[kCola];
      const int n = serial::read(puerto, trozo, std::min<int>(esperan - leidos, kCola));
      if (n <= 0) break;
      leidos += n;
      respuesta.append(trozo, static_cast<std::size_t>(n));
    }
    // Looked for before the oldest bytes go, so that an "OK" across the
    // cut is found.
    if (respuesta.find("OK") != std::string::npos) return true;
    if (respuesta.size() > kMaxRespuesta) respuesta.erase(0, respuesta.size() - kMaxRespuesta);
    if (plat::sys::clock_now() - inicio >= kTimeout) return false;
  }
}

std::string linea_ms(int baudios) {
  const int modulacion = baudios == 300 ? 0 : baudios == 1200 ? 1 : 11;
  const std::string r = std::to_string(baudios);
  return "AT+MS=" + std::to_string(modulacion) + ",0," + r + "," + r + ",0,0," + r;
}

// The fixed sequence of the calling (false) or answering (true) modem.
std::vector<std::pair<std::string, double>> secuencia_fija(bool receptor) {
  std::vector<std::pair<std::string, double>> s = {{"ATZ0", 2.0}, {"AT&F", 0.2}, {"ATQ0", 0.2},
                                                   {"ATV1", 0.2}, {"ATX4", 0.2}, {"ATE1", 0.2}};
  if (volumen != -1) s.emplace_back("ATL" + std::to_string(volumen), 0.2);
  if (modo_altavoz != -1) s.emplace_back("ATM" + std::to_string(modo_altavoz), 0.2);
  if (!receptor) {
    s.emplace_back("ATS0=0", 1.0);
    return s;
  }
  s.emplace_back(VORM_TIPO3 != 0 ? "ATS0=0" : "ATS0=2", 0.2);
  s.emplace_back("AT&D0", 0.2);
  s.emplace_back(linea_ms(velocidad), 0.2);
  s.emplace_back("ATE0", 0.2);
  if (VORM_ANTIGUO == 0 && VORM_TIPO3 == 0) s.emplace_back("ATQ1", 0.2);
  return s;
}

// The chosen modem's own "off" commands from its "Settings" key.
void ajustes_del_modem() {
  if (numero_modem == -1) return;
  char indice[16];
  std::snprintf(indice, sizeof indice, "%04d", numero_modem);
  const std::string clave = DIALSET_Clave_Modems(sistema_operativo) + indice + "\\Settings";
  for (const char* nombre : {"Compression_Off", "ErrorControl_Off", "FlowControl_Off"}) {
    std::string valor;
    if (plat::registry::read_string(clave, nombre, valor) != plat::registry::kOk) continue;
    if (valor.size() > kMaxAjuste) continue;
    enviar("AT" + valor, 0.2);
  }
}

// The characters of `texto` a modem cannot take in a command (anything but
// printable ASCII), each once, in order: a character past ASCII as typed, a
// control character by its code.
std::string fuera_de_ascii(const std::string& texto) {
  std::vector<std::string> vistos;
  for (std::size_t i = 0; i < texto.size();) {
    const auto c = static_cast<unsigned char>(texto[i]);
    std::size_t largo = 1;
    while (c >= 0x80 && i + largo < texto.size() && (static_cast<unsigned char>(texto[i + largo]) & 0xC0) == 0x80) {
      ++largo;
    }
    std::string caracter = texto.substr(i, largo);
    i += largo;
    if (c >= 0x20 && c < 0x7F) continue;
    if (c < 0x20 || c == 0x7F) {
      char codigo[8];
      std::snprintf(codigo, sizeof codigo, "U+%04X", c);
      caracter = codigo;
    }
    if (std::find(vistos.begin(), vistos.end(), caracter) == vistos.end()) vistos.push_back(caracter);
  }
  std::string lista;
  for (const std::string& v : vistos) lista += (lista.empty() ? "" : " ") + v;
  return lista;
}

// Commands typed by the user, each sent as its field shows it: ASCII, so at
// most the field's 50 characters in as many bytes. One holding a character
// the modem cannot take is refused with a message and not sent.
void comandos_tecleados() {
  for (;;) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    std::string texto;
    const int boton = ui::generic_message_popup(kTitulo, "Additional AT command", "Enter", "Cancel", "", &texto,
                                                kMaxTecleado, ui::kFocusInput, 1, 2);
    if (boton != 1) break;
    if (const std::string malos = fuera_de_ascii(texto); !malos.empty()) {
      ui::message_popup("Error",
                        "A modem command holds only ASCII letters, digits, signs and blanks; this one "
                        "is not sent. It holds: " +
                            malos);
      continue;
    }
    enviar(texto, 1.0);
    ui::set_mouse_cursor(ui::kCursorBusy);
  }
  ui::set_mouse_cursor(ui::kCursorBusy);
}

void grabar(bool receptor, const Escritor& e) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  const std::string ruta = ruta_ini(e.archivo);
  crear_ini(ruta, e);

  serial::close(puerto);
  const serial::Format& f = e.formato;
  if (serial::open_with_retries(puerto, f.baud, f.parity, f.data_bits, f.stop_bits, kCola, kCola, kIntentosApertura,
                                kPausaApertura) != serial::kOk) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::message_popup("Error", "Impossible to open selected COM port !!");
    return;
  }
  serial::set_timeout(puerto, kTimeout);
  for (const char* comando : {"ATQ0\r", "ATV1\r", "ATX4\r"}) serial::write_text(puerto, comando);
  plat::sys::delay(1.0);

  if (!modem_presente()) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::message_popup("Error", "Modem not found !!");
    return;
  }
  for (const auto& [comando, pausa] : secuencia_fija(receptor)) enviar(comando, pausa);
  ajustes_del_modem();
  for (const std::string& cadena : cadenas_ini(ruta)) enviar(cadena, 0.2);
  comandos_tecleados();
  enviar("AT&Y0", 0.2);
  enviar("AT&W0", 1.0);
  enviar("AT&W1", 1.0);
  enviar("ATZ0", 0.0);

  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(kTitulo, "Modem setup finished !!");
}

}  // namespace

void Graba_solo_volumen() {
  grabar(false, Escritor {"txdlset.ini", "ADDITIONAL STRINGS TO STORE AT THE LOCAL", "MODEM CONNECTED TO PC.",
                          serial::Format {9600, serial::kParityNone, 8, 1}});
}

void Graba_receptor_terminales() {
  grabar(true, Escritor {"rxdlset.ini", "ADDITIONAL STRINGS TO STORE AT THE REMOTE", "MODEM CONNECTED TO TERMINALS.",
                         serial::Format {velocidad, paridad, bits_de_datos, bits_de_stop}});
}
