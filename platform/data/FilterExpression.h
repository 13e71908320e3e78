#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace tolvana::data {

class Dataset;
class Field;
class PackedRow;

namespace filtering {
enum Option {
    CaseInsensitive = 1, // text comparisons and LIKE ignore case
};
}
using FilterOptions = int;

// The text filter of a dataset held in memory: conditions "field operator value" joined with AND
// and OR, brackets and NOT. Operators are = <> < > <= >=, LIKE with % for any run of characters,
// IS NULL and IS NOT NULL. Values are quoted text ('it''s'), numbers with a '.' decimal point, TRUE
// and FALSE, and dates as quoted 'yyyy/mm/dd' or 'yyyy/mm/dd hh:nn:ss'. Field names that are not
// plain words go in brackets: [FECHA ALTA].
//
// NULL behaves as in SQL: a comparison with it is unknown, NOT unknown is still unknown, and a row
// passes only when the whole filter is true. The text is only ever evaluated here, never sent to
// the database.
class TOLVANA_PLATFORM_EXPORT FilterExpression
{
public:
    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression &&other) noexcept;
    FilterExpression &operator=(FilterExpression &&other) noexcept;

    // Throws DataError saying what is wrong and where.
    static FilterExpression parse(const QString &text);
    QString text() const { return m_text; }
    // Blank text: every row passes.
    bool isEmpty() const { return !m_program; }

    // Finds the named fields in the dataset and turns each value into its field's type. slotOf
    // gives where a field's value is in the values matches() receives. Throws DataError for an
    // unknown field or a value its field cannot be compared with.
    void bind(const Dataset &dataset, const std::function<int(const Field *)> &slotOf,
              FilterOptions options);
    // Whether a row, given as its values, passes the bound filter.
    bool matches(const std::vector<QVariant> &values) const;
    bool matches(const PackedRow &values) const;
    // The fields named, once bound.
    std::vector<const Field *> fields() const;

    struct Program;

private:
    QString m_text;
    std::unique_ptr<Program> m_program;
};

} // namespace tolvana::data
