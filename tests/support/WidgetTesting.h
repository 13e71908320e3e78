#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tolvana::test {

// Runs the steps with message boxes shown (the silence of the tests lifted), then lets what they
// queued run; every box is answered as soon as it opens. Gives the boxes' texts, in order.
QStringList messageBoxesShownBy(const std::function<void()> &steps);

// Where a test keeps the picture of a window it showed: build/test-output/screenshots/<name>.
QString screenshotPath(const QString &fileName);

} // namespace tolvana::test
