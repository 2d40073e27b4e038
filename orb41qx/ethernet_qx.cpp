// The KT11 Ethernet module screen: register 218, three addresses in
// registers 235-240 and the MAC address in 243-245. A one-shot timer reads
// the module shortly after the screen opens and after each validation.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace sys = plat::sys;

namespace {

// The panel given back on exit (the configuration panel); the module panel.
int panel_modulo = 0;
// Handle of the loaded Ethernet panel; set back to 0 when loading fails and when that panel is
// ended.
int panel_ethernet = 0;

// Pause after writing register 218, before the address block goes out.
constexpr double kPausaModo = 0.5;
constexpr double kPausaMac = 0.2;
// Image size: bytes 0-1 hold register 218, bytes 2-13 the three addresses, bytes 14-19 the MAC.
constexpr std::size_t kBytesModulo = 20;
constexpr std::size_t kByteMac = 14;
constexpr std::size_t kDigitosMac = 12;

// Each address group: its first octet control and where its two registers
// sit in the image (the written block starts at register 235, image byte 2).
struct Grupo {
  // Controls primer_control to primer_control + 3 hold the four octets, most significant first.
  int primer_control;
  std::size_t byte;
};
// Byte 2 is register 235, so group 3 sits in 235-236, group 2 in 237-238 and group 1 in 239-240.
constexpr Grupo kGrupos[] = {{ETHERNET_GRUPO1, 10}, {ETHERNET_GRUPO2, 6}, {ETHERNET_GRUPO3, 2}};

// Restarts the count before enabling, so the read waits a full interval; the tick handler turns
// the timer off again.
void activar_lectura(int panel) {
  ui::reset_timer(panel, ETHERNET_TIMER);
  ui::set_attr(panel, ETHERNET_TIMER, ui::Attr::kEnabled, 1);
}

void volver_al_modulo() {
  if (panel_modulo > 0) ui::display_panel(panel_modulo);
}

// Takes an uppercase hexadecimal digit, which escribir_mac ensures before calling; 'B' gives 11.
int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return c - 'A' + 10;
}

// Registers 243-245 from a MAC text: twelve hexadecimal digits in either
// case; anything else is not written.
void escribir_mac(std::string texto) {
  std::transform(texto.begin(), texto.end(), texto.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  // A text with separators, such as six pairs joined by colons (17 characters), fails here and
  // nothing is sent.
  if (texto.size() != kDigitosMac) return;
  if (!std::all_of(texto.begin(), texto.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return;
  }
  // Four digits per register, high byte first: "001A2B3C4D5E" sends 0x001A to 243, 0x2B3C to 244
  // and 0x4D5E to 245.
  for (std::size_t r = 0; r < 3; ++r) {
    const std::size_t i = 4 * r;
    const int alto = (valor_hex(texto[i]) * 16 + valor_hex(texto[i + 1])) & 0xFF;
    const int bajo = (valor_hex(texto[i + 2]) * 16 + valor_hex(texto[i + 3])) & 0xFF;
    if (r > 0) sys::delay(kPausaMac);
    Vexa_Escribir_Comando_6(Puerto, Identidad, 243 + static_cast<int>(r), alto << 8 | bajo, 0, "", TCP_Puerto, IP);
  }
}

}  // namespace

// Records the panel to show again on exit and gives back the address of that store.
int* SetPanelModulo(int panel) {
  panel_modulo = panel;
  return &panel_modulo;
}

void ORB41QX_Poner_Etiquetas_KT11(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_attr(panel, ETHERNET_REG218, ui::Attr::kLabelText, textos(393));
  ui::set_attr(panel, ETHERNET_GRUPO1, ui::Attr::kLabelText, "IP " + textos(412));
  ui::set_attr(panel, ETHERNET_GRUPO2, ui::Attr::kLabelText, textos(413));
  ui::set_attr(panel, ETHERNET_GRUPO3, ui::Attr::kLabelText, "IP " + textos(411));
}

void ORB41QX_Poner_Etiquetas_MODULOS(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(404));
}

// Register 218 comes from bytes 0-1; each address is a 32-bit value in the Tipoprot word order,
// split top octet first, so 0xC0A80001 shows 192, 168, 0, 1; bytes 14-19 fill the six byte fields
// and, as twelve uppercase hex digits, the MAC text.
int Vexa_ORB41QX_VisualizarConfigEthernet(int panel, std::span<const unsigned char> imagen) {
  ORB41QX_Poner_Etiquetas_KT11(panel, etiqueta);
  ui::set_ctrl_val(panel, ETHERNET_REG218, static_cast<unsigned>(ORB41QX_Registro16(imagen, 0)));
  for (const Grupo& g : kGrupos) {
    const std::uint32_t direccion = ORB41QX_Registro32(imagen, g.byte, Tipoprot);
    for (int k = 0; k < 4; ++k) {
      ui::set_ctrl_val(panel, g.primer_control + k, direccion >> (24 - 8 * k) & 0xFF);
    }
  }
  std::string mac;
  for (std::size_t k = 0; k < 6; ++k) {
    const unsigned byte = imagen[kByteMac + k];
    std::array<char, 3> digitos {};
    std::snprintf(digitos.data(), digitos.size(), "%02X", byte);
    mac += digitos.data();
    ui::set_ctrl_val(panel, ETHERNET_MAC_BYTE0 + static_cast<int>(k), byte);
  }
  ui::set_ctrl_val(panel, ETHERNET_MAC, mac);
  return 0;
}

int ORB41QX_Configurar_Ethernet(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  SetPanelModulo(panel);
  // The caller is hidden only after this load succeeds; on failure it is shown again and stays the
  // active screen.
  panel_ethernet = ui::load_panel(0, kArchivoPanelesQX, PANEL_ETHERNET_QX);
  if (panel_ethernet < 0) {
    panel_ethernet = 0;
    volver_al_modulo();
    return 0;
  }
  ui::hide_panel(panel);
  activar_lectura(panel_ethernet);
  ui::display_panel(panel_ethernet);
  return 0;
}

// One-shot: the timer is turned off on each tick and reset_timer only restarts its count, so
// nothing reads again until activar_lectura; a failed read leaves the fields as they were.
int ORB41QX_Ethernet_Timer(int panel, int control, int event, void*, int, int) {
  if (event != ui::kTimerTick) return 0;
  ui::set_attr(panel, control, ui::Attr::kEnabled, 0);
  std::array<unsigned char, kBytesModulo> imagen {};
  if (Vexa_ORB41QX_LeerConfigModuloKT11(Puerto, Identidad, imagen, Telefono, TCP_Puerto, IP) != 1) return 0;
  Vexa_ORB41QX_VisualizarConfigEthernet(panel, imagen);
  ui::reset_timer(panel, control);
  return 0;
}

int ORB41QX_Ethernet_Validar(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  unsigned modo = 0;
  ui::get_ctrl_val(panel, ETHERNET_REG218, modo);
  // Only the low 16 bits are sent: 70000 becomes 4464.
  Vexa_Escribir_Comando_6(Puerto, Identidad, 218, static_cast<int>(modo & 0xFFFF), 0, Telefono, TCP_Puerto, IP);
  sys::delay(kPausaModo);
  // Registers 235-240 are image bytes 2-13.
  std::array<unsigned char, kBytesModulo> imagen {};
  for (const Grupo& g : kGrupos) {
    std::uint32_t direccion = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned octeto = 0;
      ui::get_ctrl_val(panel, g.primer_control + k, octeto);
      // Each octet is cut to 8 bits, so 300 becomes 44, and shifted in most significant first.
      direccion = direccion << 8 | (octeto & 0xFF);
    }
    ORB41QX_Poner_Registro32(imagen, g.byte, direccion, Tipoprot);
  }
  // Only the 12 address bytes, registers 235-240, are written; register 218 went out above and the
  // MAC goes below.
  const std::span<const unsigned char> direcciones(imagen.data() + 2, 12);
  Vexa_ORB41QX_EscribirConfigModuloKT11(Puerto, Identidad, direcciones, Telefono, TCP_Puerto, IP);
  std::string mac;
  ui::get_ctrl_val(panel, ETHERNET_MAC, mac);
  // A MAC text that is not twelve hex digits is dropped without notice; the addresses are already
  // written by then.
  escribir_mac(mac);
  activar_lectura(panel);
  return 0;
}

int ORB41QX_Ethernet_Terminar(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::set_attr(panel, ETHERNET_TIMER, ui::Attr::kEnabled, 0);
  ui::discard_panel(panel);
  // Only the Ethernet panel's own handle is cleared; the module panel is shown again either way.
  if (panel == panel_ethernet) panel_ethernet = 0;
  volver_al_modulo();
  return 0;
}
