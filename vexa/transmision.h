// The transmit engine: one Modbus RTU request and its answer over a COM
// port, a dialled modem line or a TCP connection that carries RTU frames,
// with CRC, retries, failure messages and the tray light.
#pragma once

#include <span>
#include <string>

#include "vexa/trama.h"

// Sends peticion[0 .. longitud-1] with its CRC appended at peticion[longitud]
// and [longitud+1] (the span must have room for them) and fills `respuesta`.
// A non-empty host selects TCP; else a telephone number (cut at its first
// blank, in the caller's text) selects the modem line; else the COM port.
// 0 success, 1 failure (reported through the message window when
// visualiza_errores is non-zero).
int Vexa_TransmitirDatos(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                         int velocidad, std::string& telefono, int visualiza_errores, int tiempo_extra,
                         const std::string& direccion_tcp, int puerto_tcp);
// 1 when the last Vexa_TransmitirDatos failed because the last answer it
// read was a whole exception answer from the unit it asked (its function
// with the top bit set, a code, a CRC that holds), else 0. Such an answer
// is still a failure; it tells a caller that probes an address that a
// device is there.
int Vexa_Ultima_Fue_Excepcion();

// Fixed-length exchange at 300 baud on the COM port, echo always read.
int Vexa_TransmitirDatos_ASCII(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                               int visualiza_errores, int longitud_respuesta);

int Vexa_Leer_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                    unsigned char registro_alto, unsigned char registro_bajo, float& valor, int protocolo,
                    const std::string& direccion_tcp, int puerto_tcp);
int Vexa_Escribir_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                        unsigned char registro_alto, unsigned char registro_bajo, float valor, int protocolo,
                        const std::string& direccion_tcp, int puerto_tcp);

// Reads up to n bytes, waiting at most the time-out for each further byte;
// returns how many came.
int Vexa_ClientTCPRead(int conversacion, unsigned char* buf, int n, unsigned tiempo_ms);
// Drops what arrives within 200 ms (up to 100 bytes).
void Flush_TCP_Conn(int conversacion);
int Vexa_Cliente_TCPIP_recibir_de_servidor2(int conversacion, int evento, int error, void* datos);
int Vexa_Abrir_Puerto_TCPIP();
int Vexa_Cerrar_Puerto_TCPIP();

// The answer time-out of a TCP line that carries RTU frames, in ms; the
// extra time adds 2 s.
inline constexpr unsigned kVexa_Espera_Tcp_Ms = 10000;

// The answer time-out of a serial line at 300 baud, the slowest, and of a
// speed the table below does not name.
inline constexpr double kVexa_Espera_Lenta = 5.5;

// The answer time-out of a meter's serial line by its speed, from 0.5 s at
// 19200 baud to 5.5 s at 300; 0 for another speed, which each caller fills
// in its own way.
double Vexa_Espera_De_Velocidad(int velocidad);
// What a line adds to any answer time-out, in seconds: a modem's extra time
// when a number is dialled (a mobile number's from the registry, read once
// per run) and 5 s above COM 3.
double Vexa_Espera_Extra_Linea(const std::string& telefono_sin_cortar, int puerto);
// The serial answer time-out for a request, in seconds (see the engine).
double Vexa_Tiempo_Espera_Serie(int velocidad, const std::string& telefono_sin_cortar, int puerto, int tiempo_extra);
// Forgets the extra time of mobile numbers read from the registry, as at
// the start of a run (tests start runs this way).
void Vexa_Reiniciar_Extra_GSM();
