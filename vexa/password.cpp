#include "vexa/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

int PASSWORD_ACEPTAR = 0;
int PASSWORD_SALIR = 0;

namespace {

constexpr const char* kEsquema = "pbkdf2-sha256";
constexpr unsigned kIteracionesPorDefecto = 200000;
constexpr unsigned kIteracionesMinimas = 10000;
// Also the most a stored value may ask for, so that a check stays bounded.
constexpr unsigned kIteracionesMaximas = 10000000;
constexpr std::size_t kSal = 16;
constexpr std::size_t kHash = 32;
constexpr std::size_t kMaxSal = 128;
constexpr std::size_t kMaxAntigua = 99;  // characters the older form can stand for
constexpr int kMaxEntrada = 255;

std::string clave() { return "SOFTWARE\\" + NOMBRE_PROGRAMA; }

// Wipes a text that held a password.
void borrar(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// Wipes the entries however the operation ends.
class Entradas {
 public:
  explicit Entradas(std::size_t n) : textos_(n) {}
  ~Entradas() {
    for (auto& t : textos_) borrar(t);
  }
  Entradas(const Entradas&) = delete;
  Entradas& operator=(const Entradas&) = delete;
  std::string& operator[](std::size_t i) { return textos_[i]; }

 private:
  std::vector<std::string> textos_;
};

// What "Main" holds. Only a missing or empty value means no password: a
// store that cannot be read, or a "Main" of another type, may hide one.
enum class Almacenado { kNinguno, kGuardado, kIlegible };

Almacenado leer_almacenado(std::string& valor) {
  valor.clear();
  const int rc = plat::registry::read_string(clave(), "Main", valor);
  if (rc == plat::registry::kMissing) return Almacenado::kNinguno;
  if (rc != plat::registry::kOk) return Almacenado::kIlegible;
  return valor.empty() ? Almacenado::kNinguno : Almacenado::kGuardado;
}

bool es_forma_antigua(const std::string& valor) {
  return !valor.empty() && valor.find_first_not_of("0123456789-") == std::string::npos;
}

bool iguales(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string a_hex(const unsigned char* datos, std::size_t n) {
  static const char kDigitos[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    hex += kDigitos[datos[i] >> 4];
    hex += kDigitos[datos[i] & 0x0F];
  }
  return hex;
}

int digito_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool de_hex(const std::string& hex, std::vector<unsigned char>& datos) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  datos.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int alto = digito_hex(hex[i]);
    const int bajo = digito_hex(hex[i + 1]);
    if (alto < 0 || bajo < 0) return false;
    datos.push_back(static_cast<unsigned char>(alto * 16 + bajo));
  }
  return true;
}

bool derivar(const std::string& password, const unsigned char* sal, std::size_t n_sal, unsigned iteraciones,
             std::array<unsigned char, kHash>& hash) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), sal, static_cast<int>(n_sal),
                           static_cast<int>(iteraciones), EVP_sha256(), static_cast<int>(hash.size()),
                           hash.data()) == 1;
}

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"; anything else, or a
// work factor out of bounds (too weak, or too costly to check), matches
// nothing.
bool verificar_hash(const std::string& entrada, const std::string& almacenado) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t fin = almacenado.find('$', inicio);
    partes.push_back(almacenado.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
    if (fin == std::string::npos || partes.size() > 4) break;
    inicio = fin + 1;
  }
  if (partes.size() != 4 || partes[0] != kEsquema) return false;
  const std::string& cifras = partes[1];
  if (cifras.empty() || cifras.size() > 8 || cifras.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned iteraciones = 0;
  for (char c : cifras) iteraciones = iteraciones * 10 + static_cast<unsigned>(c - '0');
  if (iteraciones < kIteracionesMinimas || iteraciones > kIteracionesMaximas) return false;
  std::vector<unsigned char> sal;
  std::vector<unsigned char> esperado;
  if (!de_hex(partes[2], sal) || sal.size() > kMaxSal || !de_hex(partes[3], esperado) || esperado.size() != kHash) {
    return false;
  }
  std::array<unsigned char, kHash> hash {};
  const bool ok = derivar(entrada, sal.data(), sal.size(), iteraciones, hash) &&
                  CRYPTO_memcmp(hash.data(), esperado.data(), kHash) == 0;
  OPENSSL_cleanse(hash.data(), hash.size());
  return ok;
}

void mal_password() {
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(etiqueta(TXT_ERROR), etiqueta(TXT_CONTRASENA_INCORRECTA));
}

// One open password window and the commits it has seen, in order.
struct Ventana {
  int panel = 0;
  int aceptar = 0;
  int salir = 0;
  std::vector<int> campos;
  std::vector<int> commits;
};

int registrar(int, int control, int event, void* data, int, int) {
  if (event == ui::kCommit && data != nullptr) static_cast<Ventana*>(data)->commits.push_back(control);
  return 0;
}

// The window with the fields of `etiquetas` at top 30, 80, 130 and the given
// height. Without the accept button a commit in the (only) field confirms.
// The panel, or the first failure's code.
int abrir(Ventana& v, const std::vector<int>& etiquetas, bool con_aceptar, int alto) {
  v.panel = BuildPASSWORD(0);
  if (v.panel < 0) return v.panel;
  v.aceptar = PASSWORD_ACEPTAR;
  v.salir = PASSWORD_SALIR;
  const int panel = v.panel;
  const auto falla = [&v, panel](int rc) {
    ui::discard_panel(panel);
    v.panel = rc;
    return rc;
  };
  int rc = ui::set_panel_attr(panel, ui::Attr::kHeight, alto);
  if (rc < 0) return falla(rc);
  if (!con_aceptar && (rc = ui::discard_ctrl(panel, v.aceptar)) < 0) return falla(rc);
  int arriba = 30;
  for (int n : etiquetas) {
    const int campo = ui::new_ctrl(panel, ui::CtrlKind::kString, etiqueta(n), arriba, 30);
    if (campo < 0) return falla(campo);
    rc = ui::set_attr(panel, campo, ui::Attr::kWidth, 100);
    if (rc >= 0) rc = ui::set_attr(panel, campo, ui::Attr::kPasswordMode, 1);
    if (rc >= 0) rc = ui::set_attr(panel, campo, ui::Attr::kMaxEntryLength, kMaxEntrada);
    if (rc >= 0 && !con_aceptar) rc = ui::install_ctrl_callback(panel, campo, registrar, &v);
    if (rc < 0) return falla(rc);
    v.campos.push_back(campo);
    arriba += 50;
  }
  if (con_aceptar && (rc = ui::install_ctrl_callback(panel, v.aceptar, registrar, &v)) < 0) return falla(rc);
  if ((rc = ui::install_ctrl_callback(panel, v.salir, registrar, &v)) < 0) return falla(rc);
  ui::centre_panel(panel);
  ui::install_popup(panel);
  ui::set_active_ctrl(panel, v.campos.front());
  return panel;
}

void cerrar(const Ventana& v) {
  if (!ui::panel_exists(v.panel)) return;
  ui::remove_popup(v.panel);
  ui::discard_panel(v.panel);
}

// Waits for the first commit; a window gone meanwhile counts as exit.
void esperar(Ventana& v) {
  while (v.commits.empty() && ui::panel_exists(v.panel)) ui::wait_for_event();
  if (v.commits.empty()) v.commits.push_back(v.salir);
}

// The one-field window of the check and the removal. True with the entry;
// false when the user left it (exit, also right after a commit in the field,
// as leaving the field for the exit button makes one).
bool pedir_password(std::string& entrada) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  Ventana v;
  const bool abierta = abrir(v, {TXT_CONTRASENA}, false, 80) > 0;
  ui::set_mouse_cursor(ui::kCursorDefault);
  if (!abierta) return false;
  esperar(v);
  if (ui::panel_exists(v.panel)) ui::get_ctrl_val(v.panel, v.campos[0], entrada);
  ui::process_system_events();
  cerrar(v);
  const bool salir = v.commits[0] == v.salir || (v.commits.size() > 1 && v.commits[1] == v.salir);
  if (salir) borrar(entrada);
  return !salir;
}

// A window with accept: true when accept ended it, with the fields' texts.
bool pedir_campos(const std::vector<int>& etiquetas, int alto, Entradas& entradas) {
  Ventana v;
  if (abrir(v, etiquetas, true, alto) < 0) return false;
  ui::set_mouse_cursor(ui::kCursorDefault);
  esperar(v);
  for (std::size_t i = 0; i < v.campos.size() && ui::panel_exists(v.panel); ++i) {
    ui::get_ctrl_val(v.panel, v.campos[i], entradas[i]);
  }
  cerrar(v);
  return v.commits[0] == v.aceptar;
}

// Stores a new password; a failed write is a failure.
bool guardar(const std::string& password) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  std::string almacenado;
  const bool ok = Vexa_GEN_Password_Cifrar(password, almacenado) == 0 &&
                  plat::registry::write_string(clave(), "Main", almacenado) == plat::registry::kOk;
  ui::set_mouse_cursor(ui::kCursorDefault);
  return ok;
}

bool coincide_con_almacenado(const std::string& entrada) {
  std::string almacenado;
  // A value that cannot be read makes every entry wrong.
  return leer_almacenado(almacenado) == Almacenado::kGuardado && Vexa_GEN_Password_Coincide(entrada, almacenado);
}

}  // namespace

unsigned Vexa_GEN_Password_Iteraciones() {
  std::uint32_t n = 0;
  if (plat::registry::read_dword(clave() + "\\Password", "Iterations", n) != plat::registry::kOk) {
    return kIteracionesPorDefecto;
  }
  return std::clamp<unsigned>(n, kIteracionesMinimas, kIteracionesMaximas);
}

int Vexa_GEN_Password_Cifrar(const std::string& password, std::string& almacenado) {
  almacenado.clear();
  const unsigned iteraciones = Vexa_GEN_Password_Iteraciones();
  std::array<unsigned char, kSal> sal {};
  std::array<unsigned char, kHash> hash {};
  if (RAND_bytes(sal.data(), static_cast<int>(sal.size())) != 1) return -1;
  if (!derivar(password, sal.data(), sal.size(), iteraciones, hash)) return -1;
  almacenado = std::string(kEsquema) + "$" + std::to_string(iteraciones) + "$" + a_hex(sal.data(), sal.size()) + "$" +
               a_hex(hash.data(), hash.size());
  OPENSSL_cleanse(hash.data(), hash.size());
  return 0;
}

std::string Vexa_GEN_Password_Forma_Antigua(const std::string& password) {
  if (password.size() > kMaxAntigua) return {};
  std::string forma;
  for (std::size_t i = password.size(); i-- > 0;) {
    const int numero = static_cast<signed char>(password[i]) - static_cast<int>(i);
    char cifras[16];
    std::snprintf(cifras, sizeof cifras, "%03d", numero);
    forma += cifras;
  }
  return forma;
}

bool Vexa_GEN_Password_Coincide(const std::string& entrada, const std::string& almacenado) {
  if (almacenado.empty()) return false;
  if (!es_forma_antigua(almacenado)) return verificar_hash(entrada, almacenado);
  std::string forma = Vexa_GEN_Password_Forma_Antigua(entrada);
  const bool ok = !forma.empty() && iguales(forma, almacenado);
  borrar(forma);
  return ok;
}

int BuildPASSWORD(int padre) {
  int alto = 300;
  int ancho = 300;
  int arriba = 31;
  int izquierda = 119;
  int p = ui::resolution_percent();
  if (p == -1) p = 0;
  if (p != 0) {
    int pantalla_ancho = 0;
    int pantalla_alto = 0;
    const int rc = ui::screen_size(pantalla_ancho, pantalla_alto);
    if (rc < 0) return rc;
    const double fy = 1.0 + p / 100.0 * (pantalla_alto / 572.0 - 1.0);
    const double fx = 1.0 + p / 100.0 * (pantalla_ancho / 800.0 - 1.0);
    alto = static_cast<int>(alto * fy);
    arriba = static_cast<int>(arriba * fy);
    ancho = static_cast<int>(ancho * fx);
    izquierda = static_cast<int>(izquierda * fx);
  }
  const int panel = Vexa_Ventana_Dialogo(padre, etiqueta(TXT_CONTRASENA), arriba, izquierda, alto, ancho, -1);
  if (panel < 0) return panel;
  const auto falla = [panel](int rc) {
    ui::discard_panel(panel);
    return rc;
  };
  int rc = 0;
  const struct {
    int& control;
    int texto;
    int arriba;
  } botones[] = {{PASSWORD_ACEPTAR, TXT_ACEPTAR, 70}, {PASSWORD_SALIR, TXT_SALIR, 25}};
  for (const auto& b : botones) {
    b.control = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(b.texto), b.arriba, 200);
    if (b.control < 0) return falla(b.control);
    rc = ui::set_attr(panel, b.control, ui::Attr::kWidth, 75);
    if (rc >= 0) rc = ui::set_attr(panel, b.control, ui::Attr::kHeight, 30);
    if (rc < 0) return falla(rc);
  }
  if ((rc = ui::set_panel_attr(panel, ui::Attr::kCloseCtrl, PASSWORD_SALIR)) < 0) return falla(rc);
  if ((rc = ui::centre_panel(panel)) < 0) return falla(rc);
  return panel;
}

int Vexa_GEN_Existe_Password() {
  std::string almacenado;
  return leer_almacenado(almacenado) == Almacenado::kGuardado ? 1 : 0;
}

namespace {

// Whether a password is stored. An unreadable store gets the message and
// counts as neither: nothing may go on without asking, nothing be stored.
Almacenado consultar() {
  std::string almacenado;
  const Almacenado estado = leer_almacenado(almacenado);
  if (estado == Almacenado::kIlegible) mal_password();
  return estado;
}

// Asks for the stored password: 0 when none is stored, 1 when the right one
// was typed, -1 when the window was left, a wrong one typed or the store
// cannot be read (said).
int pedir_y_comprobar() {
  const Almacenado estado = consultar();
  if (estado != Almacenado::kGuardado) return estado == Almacenado::kNinguno ? 0 : -1;
  Entradas entrada(1);
  if (!pedir_password(entrada[0])) return -1;
  ui::set_mouse_cursor(ui::kCursorBusy);
  const bool ok = coincide_con_almacenado(entrada[0]);
  ui::set_mouse_cursor(ui::kCursorDefault);
  if (ok) return 1;
  mal_password();
  return -1;
}

}  // namespace

int Vexa_GEN_Verificar_Password() {
  const int r = pedir_y_comprobar();
  return r == 1 ? 0 : r;
}

int Vexa_GEN_Annadir_Password() {
  if (consultar() != Almacenado::kNinguno) return -1;
  Entradas e(2);
  if (!pedir_campos({TXT_CONTRASENA, TXT_REPETIR_CONTRASENA}, 130, e)) return 0;
  if (e[0].empty() || !iguales(e[0], e[1])) {
    mal_password();
    return 0;
  }
  return guardar(e[0]) ? 1 : 0;
}

int Vexa_GEN_Modificar_Password() {
  const Almacenado estado = consultar();
  if (estado != Almacenado::kGuardado) return estado == Almacenado::kNinguno ? 0 : -1;
  Entradas e(3);  // current, new, repeated
  if (!pedir_campos({TXT_CONTRASENA, TXT_NUEVA_CONTRASENA, TXT_REPETIR_CONTRASENA}, 180, e)) return -1;
  ui::set_mouse_cursor(ui::kCursorBusy);
  const bool ok = !e[1].empty() && iguales(e[1], e[2]) && coincide_con_almacenado(e[0]);
  ui::set_mouse_cursor(ui::kCursorDefault);
  if (!ok) {
    mal_password();
    return -1;
  }
  return guardar(e[1]) ? 1 : -1;
}

int Vexa_GEN_Eliminar_Password() {
  const int r = pedir_y_comprobar();
  if (r != 1) return r;
  return plat::registry::write_string(clave(), "Main", "") == plat::registry::kOk ? 1 : -1;
}
