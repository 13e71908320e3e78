#pragma once

namespace usuarios {

// Adds the module's classes to the brokers that are the process-wide ones now (the users, the
// user-stamped movements, then their windows), or takes them out.
void registerClasses(bool Register);

} // namespace usuarios
