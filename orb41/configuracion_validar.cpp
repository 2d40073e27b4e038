// Validation of the configuration screen: the settings written to the meter
// in one fixed order, behind the user password, with ORB41_Sesion kept in
// step with what the meter now holds.
#include <cstdint>
#include <functional>
#include <string>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/zen41.h"
#include "orb41/configuracion.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/aparato_generico.h"
#include "vexa/catalogo.h"
#include "vexa/kurb.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/transmision.h"

namespace ui = plat::ui;

namespace {

constexpr int kVarianteEthernet = 3;

// What the panel holds.
float campo_float(int control) {
  float v = 0.0F;
  ui::get_ctrl_val(panel_configuracion, control, v);
  return v;
}

int campo_int(int control) {
  int v = 0;
  ui::get_ctrl_val(panel_configuracion, control, v);
  return v;
}

unsigned campo_unsigned(int control) {
  unsigned v = 0;
  ui::get_ctrl_val(panel_configuracion, control, v);
  return v;
}

// A row of four octet fields as "%d.%d.%d.%d" and as the value written.
struct Direccion {
  std::uint32_t valor;
  std::string texto;
};

Direccion direccion(int ip1, int ip2, int ip3, int ip4) {
  const std::uint32_t valor = ORB41_CONF_Leer_IP(ip1, ip2, ip3, ip4);
  return {valor, ORB41_CONF_Texto_IP(valor)};
}

// The base goes to absolute register 0; every later request adds the new one.
bool escribir_base() {
  auto& s = ORB41_Sesion;
  const int base = static_cast<int>(campo_unsigned(ORB41_CONF_BASE));
  if (Vexa_MODBUS_Escribir_Dir_Base(s.puerto, s.identidad, base, s.velocidad, s.telefono, 1, s.direccion_tcp,
                                    s.puerto_tcp) != 0) {
    return false;
  }
  s.dir_base = base;
  return true;
}

bool escribir_constante(float constante) {
  auto& s = ORB41_Sesion;
  return Vexa_ORB41_EscribirConstEner(s.puerto, s.identidad, constante, s.velocidad, s.telefono, s.dir_base, 1,
                                      s.protocolo, s.direccion_tcp, s.puerto_tcp) == 0;
}

bool poner_contadores_a_cero() {
  auto& s = ORB41_Sesion;
  return Vexa_ORB41_EscribirContImp(s.puerto, s.identidad, 0, 0, 0, 0, s.velocidad, s.telefono, s.dir_base, 1,
                                    s.protocolo, s.direccion_tcp, s.puerto_tcp) == 0;
}

// The counters question's buttons: the focus on the first, Enter for the
// second, Escape for the third.
enum Respuesta : int { kSi = 1, kNo = 2, kCancelar = 3 };

// A new constant makes the counters meaningless: the user says whether they
// go back to zero.
int preguntar_por_contadores() {
  ui::set_mouse_cursor(ui::kCursorDefault);
  const std::string texto = etiqueta(TXT_CONSTANTE_Y_CONTADORES) + "\n" + etiqueta(TXT_PONER_A_CERO_CONTADORES);
  return ui::generic_message_popup(etiqueta(TXT_ADVERTENCIA), texto, etiqueta(TXT_SI), etiqueta(TXT_NO),
                                   etiqueta(TXT_CANCELAR), nullptr, 0, kSi, kNo, kCancelar);
}

// The constant is written only when it differs from the meter's, and after
// the question.
bool constante_de_energia() {
  auto& s = ORB41_Sesion;
  float en_medidor = 0.0F;
  if (Vexa_ORB41_LeerConstEnergia(s.puerto, s.identidad, en_medidor, s.velocidad, s.telefono, s.dir_base, 1,
                                  s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
    return false;
  }
  const float nueva = campo_float(ORB41_CONF_WATIOSHORA);
  if (nueva == en_medidor) return true;
  const int respuesta = preguntar_por_contadores();
  if (respuesta != kSi && respuesta != kNo) {
    // Nothing written: the field shows what the meter holds, and the
    // validation goes on.
    ORB41_CONF_Mostrar_Valor(ORB41_CONF_WATIOSHORA, en_medidor);
    return true;
  }
  ui::set_mouse_cursor(ui::kCursorBusy);
  if (respuesta == kSi && !poner_contadores_a_cero()) return false;
  return escribir_constante(nueva);
}

bool relaciones_de_transformacion() {
  using Escritor = int (*)(int, unsigned char, float, int, std::string&, int, int, int, const std::string&, int);
  const struct {
    const int& control;
    Escritor escribir;
  } relaciones[] = {
      {ORB41_CONF_VOLTIOS, Vexa_ORB41_EscribirTenAjuste},
      {ORB41_CONF_VOLTIOS_SEC, Vexa_ORB41_EscribirTenAjusteSec},
      {ORB41_CONF_AMPERIOS, Vexa_ORB41_EscribirCorAjuste},
      {ORB41_CONF_AMPERIOS_SEC, Vexa_ORB41_EscribirCorAjusteSec},
  };
  auto& s = ORB41_Sesion;
  for (const auto& r : relaciones) {
    if (r.escribir(s.puerto, s.identidad, campo_float(r.control), s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                   s.direccion_tcp, s.puerto_tcp) != 0) {
      return false;
    }
  }
  return true;
}

// Written on every link; a modem or TCP link's ring holds the meter's own
// code.
bool velocidad() {
  auto& s = ORB41_Sesion;
  const int codigo = campo_int(ORB41_CONF_BAUDIOS);
  if (Vexa_ORB41_EscribirVelocidad(s.puerto, s.identidad, static_cast<unsigned char>(codigo), s.velocidad, s.telefono,
                                   s.dir_base, 1, s.direccion_tcp, s.puerto_tcp) != 0) {
    return false;
  }
  if (const int baudios = ORB41_CONF_Baudios_De_Codigo(codigo); baudios != 0) s.velocidad = baudios;
  return true;
}

bool password_del_medidor() {
  auto& s = ORB41_Sesion;
  int en_medidor = 0;
  if (Vexa_ORB41_LeerPassword(s.puerto, s.identidad, en_medidor, s.velocidad, s.telefono, s.dir_base, 1,
                              s.direccion_tcp, s.puerto_tcp) != 0) {
    return false;
  }
  const int nuevo = campo_int(ORB41_CONF_PASSWORD);
  if (nuevo == en_medidor) return true;
  return Vexa_ORB41_EscribirPassword(s.puerto, s.identidad, nuevo, s.velocidad, s.telefono, s.dir_base, 1,
                                     s.direccion_tcp, s.puerto_tcp) == 0;
}

// Whether a device answers at `identidad` on the session's link: four
// silent reads, each family's own, all of them made. An exception answer
// counts: a device is there, only without that register.
bool identidad_ocupada(unsigned char identidad) {
  auto& s = ORB41_Sesion;
  int base = 0;
  std::string tipo;
  const std::function<int()> lecturas[] = {
      [&] {
        return Vexa_MODBUS_Leer_Dir_Base(s.puerto, identidad, base, s.velocidad, s.telefono, 0, s.direccion_tcp,
                                         s.puerto_tcp);
      },
      [&] {
        return Vexa_LeerTipoAparato(s.puerto, identidad, tipo, s.velocidad, s.telefono, 0, s.direccion_tcp,
                                    s.puerto_tcp);
      },
      [&] {
        return Vexa_KURB_LeerTipoAparato(s.puerto, identidad, tipo, s.velocidad, s.telefono, 0, s.direccion_tcp,
                                         s.puerto_tcp);
      },
      [&] {
        return Vexa_ZEN41_LeerTipoAparato(s.puerto, identidad, tipo, s.velocidad, s.telefono, 0, 0, s.direccion_tcp,
                                          s.puerto_tcp);
      },
  };
  bool ocupada = false;
  for (const auto& leer : lecturas) {
    if (leer() == 0 || Vexa_Ultima_Fue_Excepcion() != 0) ocupada = true;
  }
  return ocupada;
}

void identidad() {
  auto& s = ORB41_Sesion;
  const auto nueva = static_cast<unsigned char>(campo_unsigned(ORB41_CONF_IDENTIDAD));
  if (nueva == s.identidad) return;
  if (identidad_ocupada(nueva)) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::message_popup(etiqueta(TXT_IDENTIDAD), etiqueta(TXT_ELEMENTO_DUPLICADO));
    ORB41_CONF_Mostrar_Valor(ORB41_CONF_IDENTIDAD, s.identidad);
    ui::set_mouse_cursor(ui::kCursorBusy);
    return;
  }
  if (Vexa_ORB41_EscribirIdentidad(s.puerto, s.identidad, nueva, s.velocidad, s.telefono, s.dir_base, 1,
                                   s.direccion_tcp, s.puerto_tcp) != 0) {
    ORB41_CONF_Mostrar_Valor(ORB41_CONF_IDENTIDAD, s.identidad);
    return;
  }
  s.identidad = nueva;
  Vexa_ORB41_CONFIG_Etiquetas();
}

// Neither result stops the validation.
void pantalla_del_medidor() {
  auto& s = ORB41_Sesion;
  Vexa_ORB41_EscribirContraste(s.puerto, s.identidad, campo_int(ORB41_CONF_CONTRAST), s.velocidad, s.telefono,
                               s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
  // The meter needs the pause between the two display settings.
  plat::sys::delay(2.0);
  Vexa_ORB41_EscribirBacklight(s.puerto, s.identidad, campo_int(ORB41_CONF_BACKLIGHT), s.velocidad, s.telefono,
                               s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
}

// The port and the own address are written, and the link moved to them,
// only when the user changed them from what the meter reported at opening:
// a link that reaches the meter through a gateway, a port forward or a name
// differs from them and stays as it is. A new TCP port is taken over only
// where the link used one.
void puerto_tcp() {
  auto& s = ORB41_Sesion;
  const int nuevo = static_cast<int>(campo_unsigned(ORB41_CONF_PUERTO_TCP));
  if (nuevo == puerto_tcp_inicial) return;
  if (Vexa_ORB41_EscribirPuertoTcp(s.puerto, s.identidad, nuevo, s.velocidad, s.telefono, s.dir_base, 1,
                                   s.direccion_tcp, s.puerto_tcp) != 0) {
    // The field shows what the meter still holds.
    ORB41_CONF_Mostrar_Valor(ORB41_CONF_PUERTO_TCP, puerto_tcp_inicial);
    return;
  }
  if (s.puerto_tcp != 0) s.puerto_tcp = nuevo;
  Vexa_ORB41_CONFIG_Etiquetas();
}

// The host follows the address whatever the write's result: the meter may
// move before it answers.
void ip_propia() {
  auto& s = ORB41_Sesion;
  const Direccion d =
      direccion(ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA);
  if (d.texto == texto_ip_propia_inicial) return;
  Vexa_ORB41_EscribirIPPropia(s.puerto, s.identidad, d.valor, s.velocidad, s.telefono, s.dir_base, 1, s.direccion_tcp,
                              s.puerto_tcp);
  if (!s.direccion_tcp.empty()) s.direccion_tcp = d.texto;
  Vexa_ORB41_CONFIG_Etiquetas();
}

// Compared with what the screen read when it opened, so a change is written
// again at every validation.
void gateway_y_mascara() {
  auto& s = ORB41_Sesion;
  const Direccion gateway =
      direccion(ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY);
  if (gateway.texto != texto_gateway_inicial) {
    Vexa_ORB41_EscribirIPGateway(s.puerto, s.identidad, gateway.valor, s.velocidad, s.telefono, s.dir_base, 1,
                                 s.direccion_tcp, s.puerto_tcp);
  }
  const Direccion mascara =
      direccion(ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA);
  if (mascara.texto != texto_mascara_inicial) {
    Vexa_ORB41_EscribirIPMascara(s.puerto, s.identidad, mascara.valor, s.velocidad, s.telefono, s.dir_base, 1,
                                 s.direccion_tcp, s.puerto_tcp);
  }
}

// The settings whose failure ends the validation, in order.
bool ajustes_que_paran() {
  return escribir_base() && constante_de_energia() && relaciones_de_transformacion() && velocidad() &&
         password_del_medidor();
}

void validar() {
  if (!ajustes_que_paran()) return;
  Vexa_ORB41_CONFIG_Etiquetas();
  identidad();
  pantalla_del_medidor();
  if (ORB41_Sesion.variante == kVarianteEthernet) {
    puerto_tcp();
    ip_propia();
    gateway_y_mascara();
  }
}

}  // namespace

int Vexa_ORB41_CONFIG_validar(int /*panel*/, int /*control*/, int event, void* /*data*/, int /*data1*/, int /*data2*/) {
  const Vexa_Bloqueo bloqueo;
  if (event != ui::kCommit) return 0;
  if (Vexa_GEN_Verificar_Password() != 0) return 0;
  ui::set_mouse_cursor(ui::kCursorBusy);
  validar();
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}
