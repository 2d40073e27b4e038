// The program's user password, asked before every write to a meter when
// one is stored, and the windows that set, change and remove it.
//
// Stored under SOFTWARE\<program name>, string value "Main"; only a missing
// or empty value means no password. A store that cannot be read, or a "Main"
// of another type, is never taken for "none": the check, set, change and
// removal refuse (-1) with the wrong-password message. A password set here is
// stored as
//   pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>
// (PBKDF2-HMAC-SHA-256, a random 16-byte salt, a 32-byte hash, lower-case
// hex). The work factor is the DWORD "Iterations" under
// SOFTWARE\<program name>\Password: 200000 when missing, kept within
// 10000..10000000; a stored hash that asks for fewer (too weak) or more (a
// check must stay bounded) matches nothing, as does any stored value of
// neither form: the check asks and then refuses it as a wrong password.
//
// A value of decimal digits and minus signs only is the older form, still
// accepted when checking: per typed byte, from the last to the first, its
// code as a signed byte minus its position (0 at the first), in at least
// three digits ("abc" is "097097097").
//
// Nothing here logs or shows a password or a stored value.
#pragma once

#include <string>

// Controls of the password window, set by BuildPASSWORD.
extern int PASSWORD_ACEPTAR;
extern int PASSWORD_SALIR;

// 0 = go on (right password, or none stored, without asking); -1 = refused
// (wrong password or unreadable store, after a message, or cancelled,
// without one).
int Vexa_GEN_Verificar_Password();
// 1 when "Main" can be read and is not empty, else 0.
int Vexa_GEN_Existe_Password();
// 1 = stored; 0 = cancelled, entries empty or different (after a message),
// or the store could not be written; -1 = a password is already stored, or
// the store cannot be read (after a message).
int Vexa_GEN_Annadir_Password();
// 1 = changed; 0 = none stored; -1 = cancelled, refused or the store cannot
// be read (after a message), or the store could not be written.
int Vexa_GEN_Modificar_Password();
// 1 = removed; 0 = none stored; -1 = cancelled, wrong password or the store
// cannot be read (after a message), or the store could not be written.
int Vexa_GEN_Eliminar_Password();
// The password window inside `padre` (0 = top level), 300 x 300, scaled to
// the screen and centred, with its accept and exit buttons; the panel, or
// the first failure's negative code.
int BuildPASSWORD(int padre);

// The work factor in force.
unsigned Vexa_GEN_Password_Iteraciones();
// The stored form of a new password; 0, or -1 when no random salt or hash
// could be made.
int Vexa_GEN_Password_Cifrar(const std::string& password, std::string& almacenado);
// True when the entry matches a stored value of either form.
bool Vexa_GEN_Password_Coincide(const std::string& entrada, const std::string& almacenado);
// The older form of a password; empty for one of more than 99 characters,
// which the older form cannot hold.
std::string Vexa_GEN_Password_Forma_Antigua(const std::string& password);
