#pragma once

// What an X display shows as the pointer's cursor, read through a connection of the test's own,
// apart from the program's. Each one is used by one thread at a time.
#include <QRgb>
#include <QtGlobal>
#include <memory>

namespace tolvana::test {

class DisplayCursor
{
public:
    // Connects to the display the environment names (DISPLAY).
    DisplayCursor();
    ~DisplayCursor();

    DisplayCursor(const DisplayCursor &) = delete;
    DisplayCursor &operator=(const DisplayCursor &) = delete;

    bool isOpen() const;
    // Waits, up to Milliseconds, for the X window to be mapped, then moves the pointer to its
    // middle. False when it was not mapped in that time.
    bool pointAt(quint64 Window, int Milliseconds);
    // The colour in the middle of the cursor that shows now; 0 when none can be read.
    QRgb middleColour();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace tolvana::test
