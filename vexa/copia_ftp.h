// The database backup to and from the FTP server: the database file packed
// into a zip archive by the archiver and sent, or fetched and unpacked over
// the database.
//
// Settings under SOFTWARE\<program>\FTP: "Host" ("name" or "name:port"; no
// default: unset, the backup says so and fails), "User" and "Password"
// (default VEXA_FTP_CUENTA), "Tls" (0 plain, 1 when the server offers it, 2
// required; default 1), "CaFile" (empty: the system's certificates),
// "Archiver" (default VEXA_FTP_ARCHIVADOR). The bounds of a download, dwords
// (0 or unset: the default): "MaxDownloadMB", the archive fetched
// (VEXA_FTP_MAX_DESCARGA_MB); "MaxUnpackedMB", each entry the archive lists
// and all of them together, which must also fit in the free space of the
// database's file system (VEXA_FTP_MAX_DESEMPAQUE_MB); "MinRate", the bytes a
// second a transfer must average over each "MinRateWindow" seconds
// (VEXA_FTP_RITMO_MINIMO, VEXA_FTP_VENTANA_RITMO_S); "MaxTransferTime", the
// seconds a transfer either way may take in all (VEXA_FTP_TIEMPO_MAXIMO_S).
// A transfer stopped by one of them says which.
#pragma once

#include <string>

inline constexpr const char* VEXA_FTP_CUENTA = "Brel_Quimhos";
inline constexpr const char* VEXA_FTP_ARCHIVADOR = "/usr/bin/7za";
inline constexpr const char* VEXA_FTP_TITULO = "FTP Service";
inline constexpr unsigned VEXA_FTP_MAX_DESCARGA_MB = 1024;
inline constexpr unsigned VEXA_FTP_MAX_DESEMPAQUE_MB = 4096;
inline constexpr unsigned VEXA_FTP_RITMO_MINIMO = 1024;
inline constexpr unsigned VEXA_FTP_VENTANA_RITMO_S = 60;
inline constexpr unsigned VEXA_FTP_TIEMPO_MAXIMO_S = 1800;

// `enviar` 1 uploads `archivo` (a plain name with a three-character
// extension) of the folder `carpeta` of the program's directory as the zip
// archive of the same name ("datos.mdb" -> "datos.zip"); 0 fetches that
// archive and unpacks `archivo` over the database. The user is asked first.
// 0 done or not wanted; -1 after a message that names the failed step, with
// the database, the server's copy and the folder as they were.
int Vexa_GEN_Enviar1_Recibir0_archivo_FTP_a_VEXA(int enviar, const std::string& archivo, const std::string& carpeta);
