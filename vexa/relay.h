// The relay: a program without a line of its own to the meters sends each
// request over a TCP conversation to a relay server, the library in another
// program that owns the COM port or the modem, runs the transaction there and
// sends the answer back. The client side is the transmit engine in
// relay-client mode (VEXA_CLIENTE); the server side is
// vexa/relay_servidor.h; the text forms are vexa/relay_formato.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "vexa/relay_formato.h"
#include "vexa/trama.h"

// The conversation with the relay server (0 = none); the program stores the
// handle Vexa_Cliente_TCPIP_conectar returns.
extern int Vexa_handle_tcpip;
// The answer state of the request in flight: -1 waiting, 0 failed,
// 1 received.
extern int recibida_respuesta_de_servidor;
// The answer text of the request in flight (at most 300 characters),
// cleared after each use.
extern std::string rta_del_servidor;
// Byte counts of the server's last read and write, and its last answer text.
extern int datos_read;
extern int datos_write;
extern std::string p;

// The relay log: lines go there while one is open and are dropped while
// none is.
extern std::FILE* VexaLog_FP;
// Opens (appending) the relay log at `ruta`, closing one already open; 0 or
// -1. The log holds at most Vexa_Limite_Log_Relay() bytes: a line that
// would pass it first moves the file to `ruta`.1 (replacing the copy there)
// and starts it afresh, so the two never hold more than twice the limit.
// When the new file cannot be opened, standard error says so once and the
// lines are dropped; each line that comes tries the rotation again. A line
// that cannot be written (a full disk, a file-size limit) is cut off again,
// so that the files hold whole lines; standard error says so once, and
// again once a line is written.
int Vexa_Abrir_Log_Relay(const std::string& ruta);
void Vexa_Cerrar_Log_Relay();
void Vexa_Log_Relay(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// The size limit of the relay log in bytes, read when it is opened: the
// setting LogMaxKB (KiB, under the program's key "Servers"; 8192 when unset
// or 0, at least 4).
std::uintmax_t Vexa_Limite_Log_Relay();

// Connects to a relay server within 5000 ms; returns the conversation handle
// (> 0), or -1 after the popups "TCP/IP" / text 273 and "Error: " / the
// platform's words.
int Vexa_Cliente_TCPIP_conectar(int puerto_tcp, const std::string& servidor);
void Vexa_Cliente_TCPIP_desconectar(int conversacion);
// The client conversation's events: answers, and the server's leaving,
// which fails a request in flight, shows text 276 and ends the program.
int Vexa_Cliente_TCPIP_recibir_de_servidor(int conversacion, int evento, int error, void* datos);

// The engine's relay branch: one request through Vexa_handle_tcpip, waiting
// in the event loop for its answer, at most the setting AnswerTimeout
// (seconds, under the program's key "Relay"; 330 by default). 0 success,
// 1 failure (text 24 titled "TCP/IP" when visualiza_errores). When the wait
// runs out, the conversation is ended and a new one made to the same server
// (Vexa_handle_tcpip changes; 0 when that connect fails).
int Vexa_Transmitir_Relay(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                          int velocidad, const std::string& telefono, int visualiza_errores);
// The bound of the wait for an answer, in seconds.
double Vexa_Espera_Respuesta_Relay();
