// The database backup to and from the FTP server: the database file packed
// into a zip archive by the archiver and sent, or fetched and unpacked over
// the database.
//
// Settings under SOFTWARE\<program>\FTP: "Host" ("name" or "name:port"; no
// default: unset, the backup says so and fails), "User" and "Password"
// (default VEXA_FTP_CUENTA), "Tls" (0 plain, 1 when the server offers it, 2
// required; default 1), "CaFile" (empty: the system's certificates),
// "Archiver" (default VEXA_FTP_ARCHIVADOR).
#pragma once

#include <string>

inline constexpr const char* VEXA_FTP_CUENTA = "Brel_Quimhos";
inline constexpr const char* VEXA_FTP_ARCHIVADOR = "/usr/bin/7za";
inline constexpr const char* VEXA_FTP_TITULO = "FTP Service";

// `enviar` 1 uploads `archivo` (a plain name with a three-character
// extension) of the folder `carpeta` of the program's directory as the zip
// archive of the same name ("datos.mdb" -> "datos.zip"); 0 fetches that
// archive and unpacks `archivo` over the database. The user is asked first.
// 0 done or not wanted; -1 after a message that names the failed step, with
// the database, the server's copy and the folder as they were.
int Vexa_GEN_Enviar1_Recibir0_archivo_FTP_a_VEXA(int enviar, const std::string& archivo, const std::string& carpeta);
