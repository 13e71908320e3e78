/*
 * Implements the data layer's exceptions and turns whichever one is being handled into something
 * to show the user, or into silence.
 */
#include "platform/data/DataError.h"

namespace tolvana::data {

const char *Abort::what() const noexcept
{
    return "operation aborted";
}

RowCountError::RowCountError(const QString &message, qint64 rows) : DataError(message), m_rows(rows)
{}

Refusal currentRefusal(const QString &unknown)
{
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this ends the
        // program.
        throw;
    } catch (const Abort &) {
        return {true, QString()};
    } catch (const sys::Error &e) {
        return {false, e.message()};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, unknown};
    }
}

} // namespace tolvana::data
