// Numbers of the texts of the text table (etiqueta) that the common library,
// the meter drivers and the ORB41 screens read.
// Every language section of "language.ini" carries these numbers with the
// same meaning; units, phase names and separators are added by the code.
#pragma once

// Main window buttons, screen titles and general captions.
inline constexpr int TXT_CONFIGURACION = 1;      // Configuration
inline constexpr int TXT_TOMA_DE_DATOS = 2;      // Data capture (taking readings)
inline constexpr int TXT_SALIDAS_DIGITALES = 3;  // Digital outputs
inline constexpr int TXT_SALIR = 5;              // Exit
inline constexpr int TXT_IDENTIDAD = 7;          // Identity (the meter's unit address)
inline constexpr int TXT_TIPO = 8;               // Type (the meter's device type)
inline constexpr int TXT_NUMERO_DE_SERIE = 9;    // Serial no.
inline constexpr int TXT_ACEPTAR = 10;           // Accept (OK)

// Measured quantities.
inline constexpr int TXT_TENSION = 12;     // Voltage
inline constexpr int TXT_CORRIENTE = 13;   // Current
inline constexpr int TXT_FRECUENCIA = 14;  // Frequency
inline constexpr int TXT_ENERGIA = 15;     // Energy (the energy constant)
inline constexpr int TXT_PROTOCOLO = 16;   // Protocol

// Menu bar, exit question and error titles.
inline constexpr int TXT_PUERTO = 17;            // Port
inline constexpr int TXT_INFORMACION = 18;       // Information
inline constexpr int TXT_ACERCA_DE = 19;         // About ...
inline constexpr int TXT_CONFIRMAR_SALIDA = 20;  // Are you sure you want to finish?
inline constexpr int TXT_ERROR = 21;             // Error

// Communication errors: a message holding one of these is a communication
// error (logged, and hidden while showing them is off).
inline constexpr int TXT_ERROR_PUERTO_COM = 22;        // Error in COM port (port or TCP connection)
inline constexpr int TXT_ERROR_ESCRITURA_PUERTO = 23;  // Error when writing to the port
inline constexpr int TXT_NO_RESPUESTA = 24;            // No answer
inline constexpr int TXT_ERROR_CRC = 25;               // CRC error

inline constexpr int TXT_IMPRIMIR = 44;  // Print
inline constexpr int TXT_SI = 47;        // Yes
inline constexpr int TXT_NO = 48;        // No

// Powers, power factor and alarms.
inline constexpr int TXT_POTENCIA_ACTIVA = 49;          // Active power
inline constexpr int TXT_POTENCIA_REACTIVA = 50;        // Reactive power
inline constexpr int TXT_POTENCIA_APARENTE = 51;        // Apparent power
inline constexpr int TXT_COSENO = 53;                   // Cosine (power factor)
inline constexpr int TXT_ALARMA_1 = 54;                 // Alarm (first indicator)
inline constexpr int TXT_ALARMA_2 = 55;                 // Alarm (second indicator)
inline constexpr int TXT_POTENCIA_ACTIVA_TOTAL = 64;    // Total active power
inline constexpr int TXT_POTENCIA_REACTIVA_TOTAL = 65;  // Total reactive power
inline constexpr int TXT_POTENCIA_APARENTE_TOTAL = 66;  // Total apparent power
inline constexpr int TXT_COSENO_TOTAL = 67;             // Total cosine (total power factor)

// Digital-outputs screen.
inline constexpr int TXT_VARIABLE = 58;              // Variable (the alarm's)
inline constexpr int TXT_TIPO_SALIDA = 71;           // Output type
inline constexpr int TXT_IMPULSOS = 72;              // Pulses
inline constexpr int TXT_DIGITAL = 73;               // Digital
inline constexpr int TXT_ALARMAS = 74;               // Alarms
inline constexpr int TXT_RELE = 75;                  // Relay
inline constexpr int TXT_PROGRAMACION_ALARMAS = 76;  // Alarm programming
inline constexpr int TXT_ACTIVACION = 79;            // Activation (the alarm's level)
inline constexpr int TXT_POR_MAXIMO = 80;            // By maximum
inline constexpr int TXT_POR_MINIMO = 81;            // By minimum

inline constexpr int TXT_ADVERTENCIA = 69;              // Warning
inline constexpr int TXT_VALOR = 77;                    // Value (identity menu item)
inline constexpr int TXT_PONER_A_CERO_CONTADORES = 85;  // Do you want to reset the counters?
inline constexpr int TXT_CANCELAR = 86;                 // Cancel
inline constexpr int TXT_CONSTANTE_Y_CONTADORES = 87;   // If the energy constant is changed, the counters ...
inline constexpr int TXT_TELEFONO = 108;                // Telephone
inline constexpr int TXT_BORRAR = 117;                  // Erase (clears maxima and minima)
inline constexpr int TXT_CONTADORES = 123;              // Counters (the energy counters)
inline constexpr int TXT_ELEMENTO_DUPLICADO = 136;      // Duplicate item (an identity already answered)

// Modem dialling.
inline constexpr int TXT_MODEM = 138;                    // Modem
inline constexpr int TXT_ERROR_TIEMPO_ESPERA = 139;      // Time-out error
inline constexpr int TXT_MODEM_NO_ENCONTRADO = 140;      // Modem not found
inline constexpr int TXT_BUSCANDO_MODEM = 141;           // Looking for the modem ...
inline constexpr int TXT_MODEM_ENCONTRADO = 142;         // Modem found
inline constexpr int TXT_MARCANDO = 143;                 // Dialling ...
inline constexpr int TXT_CONECTANDO = 144;               // Connecting ... (connected)
inline constexpr int TXT_NUMERO_OCUPADO = 145;           // The dialled number is busy
inline constexpr int TXT_MODEM_NO_CONTESTA = 146;        // The called modem does not answer
inline constexpr int TXT_SIN_TONO = 147;                 // No dial tone
inline constexpr int TXT_PORTADORA_NO_ENCONTRADA = 148;  // Carrier not found
inline constexpr int TXT_ERROR_MODEM = 149;              // Cannot get through by modem

inline constexpr int TXT_ERROR_BASE_DE_DATOS = 163;  // Error when connecting to the database

// User password.
inline constexpr int TXT_CONTRASENA = 211;             // Password
inline constexpr int TXT_REPETIR_CONTRASENA = 212;     // Repeat password
inline constexpr int TXT_NUEVA_CONTRASENA = 213;       // New password
inline constexpr int TXT_CONTRASENA_INCORRECTA = 214;  // Wrong password

// Modem menu and link speed.
inline constexpr int TXT_HABILITADO = 223;            // Enabled
inline constexpr int TXT_COLGAR = 224;                // Hang up
inline constexpr int TXT_BAUDIOS = 225;               // Baud (speed)
inline constexpr int TXT_VELOCIDAD_NO_POSIBLE = 226;  // Cannot work at the desired speed

// Configuration screen: settings of the meter.
inline constexpr int TXT_TENSION_PRIMARIA = 233;      // Primary voltage (PT primary)
inline constexpr int TXT_TENSION_SECUNDARIA = 234;    // Secondary voltage (PT secondary)
inline constexpr int TXT_SELECCION_NO_POSIBLE = 249;  // Selection not possible
inline constexpr int TXT_DIRECCION_BASE = 298;        // Base address (register base)
inline constexpr int TXT_CORRIENTE_PRIMARIA = 391;    // Primary current (CT primary)
inline constexpr int TXT_CORRIENTE_SECUNDARIA = 392;  // Secondary current (CT secondary)
inline constexpr int TXT_PUERTO_TCP = 393;            // TCP port (the meter's own)
inline constexpr int TXT_CUENTAHORAS = 394;           // Hour counters
inline constexpr int TXT_CONTRASTE = 395;             // Contrast (display)
inline constexpr int TXT_RETROILUMINACION = 396;      // Backlight (display)
inline constexpr int TXT_GENERADOR = 397;             // Generator (its state)

// Energy-counter and hour-counter screens.
inline constexpr int TXT_DATOS_INCORRECTOS = 97;      // Incorrect data (a value refused)
inline constexpr int TXT_INTRODUZCA_VALOR = 184;      // Enter the value
inline constexpr int TXT_EXPORTACION = 398;           // Export (hour counter)
inline constexpr int TXT_IMPORTACION = 399;           // Import (hour counter)
inline constexpr int TXT_CONTADORES_RED = 400;        // Counters of the grid
inline constexpr int TXT_CONTADORES_GENERADOR = 401;  // Counters of the generator

// Maxima, minima and maximum demand.
inline constexpr int TXT_INTERVALO = 237;          // Interval
inline constexpr int TXT_MAXIMOS_Y_MINIMOS = 250;  // Maxima and minima
inline constexpr int TXT_RESET = 253;              // Reset
inline constexpr int TXT_PUNTA = 255;              // Peak
inline constexpr int TXT_ACTUAL = 258;             // Present

// Relay client and server over TCP/IP.
inline constexpr int TXT_ERROR_REGISTRO_SERVIDOR = 272;  // Error registering the TCP/IP server
inline constexpr int TXT_ERROR_CONEXION_SERVIDOR = 273;  // Error connecting to the TCP/IP server
inline constexpr int TXT_CLIENTE_CONECTADO = 274;        // New TCP/IP client connected
inline constexpr int TXT_CLIENTE_DESCONECTADO = 275;     // TCP/IP client disconnected
inline constexpr int TXT_SERVIDOR_DESCONECTADO = 276;    // TCP/IP server disconnected

inline constexpr int TXT_CORRIENTE_NEUTRO = 318;      // Neutral current
inline constexpr int TXT_MAXIMA_DEMANDA = 319;        // Maximum demand
inline constexpr int TXT_IDIOMA = 341;                // Language
inline constexpr int TXT_BUSCAR_BASE_DE_DATOS = 367;  // Look for database

// Shown by a screen that is not built yet.
inline constexpr int TXT_PANTALLA_NO_DISPONIBLE = 428;  // This screen is not available in this version

// After a screen's printout, before the file's path or the printer's name.
inline constexpr int TXT_IMPRESION_EN_FICHERO = 429;  // The printout was saved as a PDF file:
inline constexpr int TXT_IMPRESION_FALLIDA = 430;     // The printout could not be made:

// The OK button of the programs' own dialogs.
inline constexpr int TXT_OK = 431;  // OK (the dialog button)

// At start-up, when the settings file cannot be read whole: the first text,
// the file, the second text with the line, then the third.
inline constexpr int TXT_AJUSTES_ILEGIBLES = 432;     // The settings file cannot be read:
inline constexpr int TXT_LINEA = 433;                 // line (of a file, before its number)
inline constexpr int TXT_AJUSTES_NO_GUARDADOS = 434;  // Until it is mended, the settings you change ... are not kept.

// A number setting that holds text which is no number: the first text, the
// setting as the file writes it, the second text and the file.
inline constexpr int TXT_AJUSTE_NO_NUMERO = 435;   // This number setting holds text that is no whole number ...
inline constexpr int TXT_ESCRIBA_UN_NUMERO = 436;  // Write a whole number in its place in the settings file:

// Why a printout failed, after TXT_IMPRESION_FALLIDA and where it was to go.
inline constexpr int TXT_IMPRESION_SIN_CARPETA = 437;  // The folder does not exist.
inline constexpr int TXT_IMPRESION_SIN_PERMISO = 438;  // You have no permission to write there.
inline constexpr int TXT_IMPRESION_ES_CARPETA = 439;   // That name belongs to a folder.
inline constexpr int TXT_IMPRESION_DISCO_LLENO = 440;  // The disk is full.
inline constexpr int TXT_IMPRESION_NO_ESCRITA = 441;   // The file could not be written.
inline constexpr int TXT_IMPRESION_IMPRESORA = 442;    // The printer did not accept the printout.

// ORB41QX's configuration screen: the meter's word order (register 201).
inline constexpr int TXT_ORDEN_DE_PALABRAS = 443;  // Word order

// A TCP server's setting that cannot be used: the first text, the setting
// as the file writes it, why (the second text, or the third and the value
// that is no address) and the file.
inline constexpr int TXT_AJUSTE_SERVIDOR = 444;  // The server does not start: this setting cannot be used.
inline constexpr int TXT_AJUSTE_NO_TEXTO = 445;  // It must be a text value.
inline constexpr int TXT_NO_ES_DIRECCION = 446;  // This is no IP address:
// An address well written that this machine has not, and a peer's address
// that stands for any address; the first text of a server that runs while
// one of its settings is spoilt.
inline constexpr int TXT_NO_SE_PUEDE_ESCUCHAR = 447;  // This machine cannot listen on this address:
inline constexpr int TXT_DIRECCION_CUALQUIERA = 448;  // This address stands for every address, not for one client:
inline constexpr int TXT_AJUSTE_SERVIDOR_SIN_CLIENTES =
    449;  // The server takes no client while this setting cannot be used.

// Highest text number each program reads: a language section holds every
// number from 0 up to kMaxTexto, the highest of them, without a gap (the
// relay server, run as one of the programs, reads up to it).
inline constexpr int kMaxTextoORB41 = 442;
inline constexpr int kMaxTextoORB41QX = 443;
inline constexpr int kMaxTextoELT8 = 427;
inline constexpr int kMaxTexto = 449;
