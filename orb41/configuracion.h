// The configuration screen: the meter's settings read, shown in a panel built
// in code, validated and written back, and the values the main window takes
// back when it closes. The screen's entry is in orb41/pantallas.h.
#pragma once

#include <cstdint>
#include <string>

// The panel's controls, in the order they are created.
extern int ORB41_CONF_IDENTIDAD, ORB41_CONF_BASE, ORB41_CONF_NUMERO_DE_SERIE, ORB41_CONF_VOLTIOS, ORB41_CONF_TIPO;
extern int ORB41_CONF_VOLTIOS_SEC, ORB41_CONF_AMPERIOS, ORB41_CONF_AMPERIOS_SEC, ORB41_CONF_WATIOSHORA;
extern int ORB41_CONF_BAUDIOS, ORB41_CONF_PASSWORD, ORB41_CONF_CONTADORES;
extern int ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA;
extern int ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA;
extern int ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY;
extern int ORB41_CONF_PUERTO_TCP, ORB41_CONF_TEXTMSG_7, ORB41_CONF_TEXTMSG_8, ORB41_CONF_TEXTMSG_9;
extern int ORB41_CONF_VALIDAR, ORB41_CONF_SALIR, ORB41_CONF_TEXTMSG, ORB41_CONF_PROTOCOLO;
extern int ORB41_CONF_TEXTMSG_4, ORB41_CONF_TEXTMSG_2, ORB41_CONF_TEXTMSG_3, ORB41_CONF_TEXTMSG_5, ORB41_CONF_TEXTMSG_6;
extern int ORB41_CONF_COM, ORB41_CONF_ID, ORB41_CONF_VELOCIDAD, ORB41_CONF_TELEFONO;
extern int ORB41_CONF_GENERADOR, ORB41_CONF_CUENTAHORAS, ORB41_CONF_BACKLIGHT, ORB41_CONF_CONTRAST;

// The open screen's panel (valid while it is shown).
extern int panel_configuracion;
// The meter's gateway, mask and own address as read when the screen opened
// (Ethernet model only), "%d.%d.%d.%d", and its TCP port; a validation
// writes a field again while it differs from them.
extern std::string texto_gateway_inicial;
extern std::string texto_mascara_inicial;
extern std::string texto_ip_propia_inicial;
extern int puerto_tcp_inicial;

// The panel with every control; its handle, or the platform's negative code
// of the first call that failed (written to standard output too). The
// variant does not change what is built.
int Vexa_ORB41_CONFIG_Crear_pantalla(int padre, int variante);
// Header lines and title from ORB41_Sesion; the Ethernet group hidden unless
// the variant is the Ethernet model's.
void Vexa_ORB41_CONFIG_Etiquetas();

// Callbacks (panel, control, event, data, data1, data2) -> 0.
int Vexa_ORB41_visualiza_mensaje_advertencia(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_CONFIG_salir(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_CONFIG_validar(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_CONFIG_visualiza_pantalla_de_contadores(int panel, int control, int event, void* data, int data1,
                                                       int data2);
int Vexa_ORB41_CONFIG_visualiza_pantalla_de_cuentahoras(int panel, int control, int event, void* data, int data1,
                                                        int data2);

// A 32-bit address, octet 1 in the top byte, as "%d.%d.%d.%d".
std::string ORB41_CONF_Texto_IP(std::uint32_t direccion);
// The address that four octet fields of the panel hold, octet 1 on top.
std::uint32_t ORB41_CONF_Leer_IP(int ip1, int ip2, int ip3, int ip4);
// The baud rate of a speed code 1..5; 0 for any other code.
int ORB41_CONF_Baudios_De_Codigo(int codigo);
// Puts `valor` into the numeric field `control` of panel_configuracion. A
// value outside the field's range (or its data type) widens them first, so
// that a meter's value shows as it was read and a validation with nothing
// changed writes it back unchanged. The platform's code, or 0.
int ORB41_CONF_Mostrar_Valor(int control, double valor);
