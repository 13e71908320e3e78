#pragma once

#include <QString>

namespace tolvana::shell {

// The download rate as the help download window shows it: "N bytes/seg." up to 1024 bytes a
// second, then kilobytes and megabytes with up to two decimals ("12,5 Kbytes/seg."). Throws
// std::domain_error when no time has passed, since no rate can be told yet.
QString UpdateTransferRate(double seconds, qint64 bytes);

} // namespace tolvana::shell
