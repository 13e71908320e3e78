#pragma once

#include "visual/tarsine_global.h"

// The user the program runs for: one value for the whole process, written by the users module's
// login and read by every class that stamps or checks who made a change. Without the users
// module it stays "not identified", and no rule about users applies.

// The persona number of the identified user, or one of the values below.
constexpr int kUsuarioNoIdentificado = -129;
constexpr int kSinUsuarios = -1;   // the system has no users: everything is allowed
constexpr int kFalloUsuarios = -2; // the check of the users failed

TARSINE_EXPORT int usuarioActual();
TARSINE_EXPORT bool esAdministrador();
TARSINE_EXPORT void setUsuarioActual(int Usuario);
TARSINE_EXPORT void setEsAdministrador(bool Administrador);

// Whether the rules that restrict users apply now: an identified user who is not an
// administrator.
TARSINE_EXPORT bool usuarioRestringido();
