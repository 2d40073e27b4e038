// ORB41QX's Modbus master: one line held open by the communications switch
// (a serial port with RTU frames, or a TCP client with RTU frames or the
// Modbus TCP header), one attempt per request, the check codes and the
// request builders of every function the device layers use.
//
// An RTU frame carries nothing that ties it to its request. So on the serial
// line and with RTU frames over TCP the line keeps what may still come on it
// (vexa/linea_rtu.h): an answer an earlier send or a copy could have given is
// counted and never taken for this request's; where one could come, the line
// is first brought in step with a probe, and a request whose answer left
// that doubt goes out once more after one, all within the line's own
// time-out (2.0 s, 5.0 s for function 1, 10 s over TCP): a request takes no
// longer than a meter that never answers makes it. Modbus TCP tells answers
// apart by their transaction.
//
// Results of Vexa_Transmitir_Modbus:
//    1  answer received and accepted
//   -1  nothing or too little received, the request not written in full, an
//       answer or request that does not fit the caller's arrays, an answer
//       that does not answer this request: another function, a length its
//       header does not give (on Modbus TCP the header's length must be the
//       answer's exactly), a read's byte count other than asked for, a write
//       or command reply (5, 6, 14, 15, 16) that does not echo its request;
//       also when the probe that brings the line in step got only junk (no
//       answer to it is the line's no answer: -1, or -4 over TCP), or the
//       request sent once more again met an answer that could be an earlier
//       send's
//   -2  CRC error or an answer cut short (serial line, and RTU frames over
//       TCP)
//   -3  exception answer (the request's function with its top bit set), or a
//       TCP port code with an empty host (nothing is written)
//   -4  no TCP answer in time
//   -5  the server closed the connection
//   any other negative value: the TCP library's read error, passed on.
// Nothing is shown or logged; the tray light tells what happened.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Port codes from this one on are the TCP client; below it a COM port.
inline constexpr int kPuertoTCP = 99;
// Port code that selects Modbus TCP framing whatever the TCP port is.
inline constexpr int kPuertoModbusTCP = 100;
// The TCP port whose server speaks Modbus TCP (MBAP header, no CRC).
inline constexpr int kPuertoTCPEstandar = 502;

inline constexpr double kEsperaSerie = 2.0;          // answer time-out on the serial line
inline constexpr double kEsperaSerieFuncion1 = 5.0;  // the same for function 1
inline constexpr double kPausaSemaforo = 0.15;       // the light's pause after each exchange
inline constexpr int kRondasTCP = 1000;              // TCP wait: rounds of up to 0.01 s
inline constexpr int kRondasTCPLibre = 1500;         // the same for the raw transmit
// TCP_Buffer_Rx: the longest answer (260 bytes with the MBAP header) and
// what comes with it, such as a late answer before it.
inline constexpr int kTamBufferTCP = 1024;
inline constexpr int kMaxRespuestaTCP = 255;  // bytes of one RTU answer over TCP at most

// Function 14 (the maker's command function) carries guard bytes in bytes
// 2-3 (byte 2 in its six-byte form). The meter refuses a frame without
// them; tools/orb41qx_meter.py checks the same values.
inline constexpr unsigned char kGuarda0x0E[2] = {0x5A, 0xA5};
inline constexpr unsigned char kGuarda0x0E_PXR[2] = {0x50, 0x58};
inline constexpr unsigned char kGuarda0x0E_2 = 0x3C;

// Transport state, program-wide.
extern int TCP_handle;             // the TCP client conversation (0: none)
extern std::int32_t Contador_TCP;  // Modbus TCP transaction counter; 1 after each connect
// 0 nothing yet, 1 data arrived, 2 the server closed, negative: a read error.
extern int TCP_Rx_Status;
extern int TCP_Bytes_Rx;                            // bytes held in TCP_Buffer_Rx
extern unsigned char TCP_Buffer_Rx[kTamBufferTCP];  // what came since the request was sent, not yet framed

// Opens the program's line: port code >= 99 connects to `ip`:`puerto_tcp`
// (the counter restarts at 1), else opens COM `puerto` with the given frame
// and 4096-byte queues. 0, or the serial or TCP library's negative code.
int Vexa_Abrir_Puerto(int puerto, int velocidad, int bits, int paridad, int stops, int puerto_tcp,
                      const std::string& ip);
// Closes the COM port (below 99) or the TCP connection; always 0.
int Vexa_Cerrar_Puerto(int puerto);
// The TCP client's event callback: data ready and the server's close.
int Vexa_TCP_Cliente(int handle, int event, int error, void* data);

// Sends peticion[0 .. longitud-1] (no check code; the span has room for
// the two CRC bytes, written behind the frame on the RTU paths) and copies
// the answer into `respuesta` as it came (without the MBAP header on Modbus
// TCP). `longitud_respuesta` is the answer length that functions 14 and 20
// announce in no other way. `visualiza_errores` and `telefono` are carried
// and have no effect.
int Vexa_Transmitir_Modbus(int puerto, std::span<unsigned char> peticion, int longitud,
                           std::span<unsigned char> respuesta, int longitud_respuesta, int visualiza_errores,
                           const std::string& telefono, int puerto_tcp, const std::string& ip);

// Sends `datos` unchanged (no CRC, no header) on the program's line, chosen
// by the global Puerto, and collects an answer; with traza 1 it prints what
// went and came on standard output. Serial: 8 after an 8-byte answer, 0
// after three lost attempts; TCP: 1, or the codes of Vexa_Transmitir_Modbus.
int Vexa_Transmitir_Datos_Libre(int puerto, std::span<const unsigned char> datos, std::span<unsigned char> respuesta,
                                int longitud_respuesta, int traza, const std::string& telefono, int puerto_tcp,
                                const std::string& ip);

// CRC-16/MODBUS of trama[0 .. n-1], stored at trama[n] (low byte) and
// trama[n+1]; the span must hold n + 2 bytes (else nothing is written).
void Vexa_CalculoCRC_2(std::span<unsigned char> trama, int n);
// CRC-32/JAMCRC of trama[0 .. n-1] (the complement of the common CRC-32),
// stored at trama[n .. n+3] lowest byte first, and returned.
std::uint32_t Vexa_CalculoCRC32(std::span<unsigned char> trama, int n);

// Request builders: each writes its frame into `trama` (room for the frame
// and two CRC bytes behind it) and returns its length without a check code.
int Vexa_Comando_Lectura(unsigned char identidad, unsigned char funcion, int registro, int cantidad,
                         std::span<unsigned char> trama);
int Vexa_Comando_0x1(unsigned char identidad, int primera_bobina, int cantidad, std::span<unsigned char> trama);
int Vexa_Comando_0x5(unsigned char identidad, int bobina, int valor, std::span<unsigned char> trama);
// `longitud` holds the data's byte count on entry and the frame's length
// on return (data + 7).
int Vexa_Comando_16(unsigned char identidad, int registro, int cantidad, std::span<const unsigned char> datos,
                    std::span<unsigned char> trama, int& longitud);
int Vexa_Comando_0x14(unsigned char identidad, int fichero, int registro, int longitud_registro,
                      std::span<unsigned char> trama);
int Vexa_Comando_21(unsigned char identidad, int fichero, int registro, int cantidad,
                    std::span<const unsigned char> datos, std::span<unsigned char> trama);
int Vexa_Comando_0x0E(unsigned char identidad, int password, int codigo, std::span<unsigned char> trama);
int Vexa_Comando_0x0E_PXR(unsigned char identidad, int valor1, int valor2, std::span<unsigned char> trama);
int Vexa_Comando_0x0E_2(unsigned char identidad, int valor, std::span<unsigned char> trama);

// Conveniences: 1 when the transmit returned 1, else -1.
int Vexa_Escribir_Comando_6(int puerto, unsigned char identidad, int registro, int valor, int visualiza_errores,
                            const std::string& telefono, int puerto_tcp, const std::string& ip);
// Function 16 from cantidad x 2 bytes already in wire order; `funcion` is
// not read (callers pass 16).
int Vexa_EscribirRegistrosModbus(int puerto, unsigned char identidad, std::span<const unsigned char> datos, int funcion,
                                 int cantidad, int primer_registro, const std::string& telefono, int puerto_tcp,
                                 const std::string& ip);
// The float in input registers `registro`, `registro` + 1, high word first.
int Vexa_Leer_Dato_Flotante(int puerto, unsigned char identidad, int registro, float* valor,
                            const std::string& telefono, int puerto_tcp, const std::string& ip);
