#pragma once

namespace personas {

// Adds (or takes out) the module's classes in the brokers that are the process-wide ones now,
// in the module's order: the persons, then the account movements, then the ledger's reports.
void registerClasses(bool Register);

} // namespace personas
