#pragma once

// Adds the register's entity and window classes to the current brokers, or takes them out.
namespace tolvana::resguardos {
void registerClasses(bool Register);
// While the program runs work of this module (a backup, a restore), closing it asks first; yes
// stops the work and waits for it. Answers whether the program may close.
bool mayClose();
} // namespace tolvana::resguardos
