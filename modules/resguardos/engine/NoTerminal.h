#pragma once

namespace tolvana::resguardos {

// Makes sure nothing in this process can wait for an answer typed on a terminal: standard input
// reads from /dev/null, and the process gives up its controlling terminal. The embedded database
// engine restores inside this process, and for a backup file that ends early it asks on the
// terminal (or on standard input) for the next volume, then waits there for good. Safe to call
// more than once; the program calls it at start-up, before any thread.
void leaveTerminal();

} // namespace tolvana::resguardos
