#pragma once

namespace cuentas {

// Adds (or takes out, in the same order) the module's classes in the brokers that are the
// process-wide ones now.
void registerClasses(bool Register);

} // namespace cuentas
