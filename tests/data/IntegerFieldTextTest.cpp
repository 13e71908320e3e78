/*
 * Runs a table of typed texts through textToValue of three integer fields, once under each of
 * three separator settings, and compares the number read or the refusal message. The fixture
 * builds the dataset with SMALLINT, INTEGER and BIGINT fields but adds no rows, since only the
 * conversion is exercised. The separators live in the shared formatSettings(), which the test
 * changes as it goes and TearDown puts back.
 */
#include "platform/data/DataError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/MemoryDataset.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tolvana;
using namespace tolvana::data;
using db::FieldType;

namespace {

// What a whole-number field makes of typed text under the program's formats ('.' for thousands,
// ',' for decimals) and under formats the other way round.
class IntegerFieldTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.addField("SERIE", FieldType::SmallInt);
        ds.addField("CANTIDAD", FieldType::Integer);
        ds.addField("TOTAL", FieldType::BigInt);
        ds.createDataset();
    }

    // formatSettings() outlives the fixture, so separators left behind could reach later tests in
    // the same process.
    void TearDown() override { formatSettings().setValues(FormatValues()); }

    MemoryDataset ds;
};

TEST_F(IntegerFieldTextTest, DecimalsAreRefusedAndThousandsGoInWholeGroups)
{
    FormatValues english;
    english.decimalSeparator = u'.';
    english.thousandsSeparator = u',';
    FormatValues ungrouped;
    // A null QChar stands for no separator at all, so under this setting neither '.' nor ',' can
    // group digits.
    ungrouped.thousandsSeparator = QChar();
    const struct
    {
        const char *name;
        FormatValues values;
    } settings[] = {
        {"'.' for thousands, ',' for decimals", FormatValues()},
        {"',' for thousands, '.' for decimals", english},
        {"',' for decimals, no thousands separator", ungrouped},
    };

    using Value = std::optional<qint64>;
    const Value refused;
    // A separator counts only between whole groups: the first has one to three digits, the others
    // exactly three. So 1.500 can read as 1500, while 1500.000 and 1.50.000 are refused
    // everywhere. Ranges are tried at the edge: 32.767 fits SERIE and 32.768 is one too many.
    const struct
    {
        const char *field;
        const char *text;
        Value read[3]; // under each of the settings above, in order
    } cases[] = {
        {"CANTIDAD", "1500", {1500, 1500, 1500}},
        {"CANTIDAD", " -42 ", {-42, -42, -42}},
        {"CANTIDAD", "+7", {7, 7, 7}},
        {"CANTIDAD", "1.5", {refused, refused, refused}},
        {"CANTIDAD", "1,5", {refused, refused, refused}},
        {"CANTIDAD", "1.2.3", {refused, refused, refused}},
        {"CANTIDAD", "12.34", {refused, refused, refused}},
        {"CANTIDAD", "1.500", {1500, refused, refused}},
        {"CANTIDAD", "1,500", {refused, 1500, refused}},
        {"CANTIDAD", "-1.234.567", {-1234567, refused, refused}},
        {"CANTIDAD", "1,234,567", {refused, 1234567, refused}},
        {"CANTIDAD", "1.500,0", {refused, refused, refused}},
        {"CANTIDAD", "1,500.0", {refused, refused, refused}},
        {"CANTIDAD", "1500.000", {refused, refused, refused}},
        {"CANTIDAD", "1.50.000", {refused, refused, refused}},
        {"CANTIDAD", ".500", {refused, refused, refused}},
        {"CANTIDAD", "1.", {refused, refused, refused}},
        {"CANTIDAD", "1e3", {refused, refused, refused}},
        {"CANTIDAD", "doce", {refused, refused, refused}},
        {"CANTIDAD", "2.147.483.648", {refused, refused, refused}},
        {"SERIE", "32.767", {32767, refused, refused}},
        {"SERIE", "32.768", {refused, refused, refused}},
        {"TOTAL", "9.223.372.036.854.775.807", {INT64_MAX, refused, refused}},
        {"TOTAL", "9,223,372,036,854,775,807", {refused, INT64_MAX, refused}},
    };
    for (size_t s = 0; s < std::size(settings); ++s) {
        formatSettings().setValues(settings[s].values);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.field << " «" << c.text << "», " << settings[s].name);
            // Stays empty when textToValue throws, as the assignment is then never reached; that
            // makes a refusal compare equal to the `refused` entries.
            Value read;
            QString refusal;
            try {
                read = ds.fieldByName(c.field)->textToValue(QString::fromUtf8(c.text)).toLongLong();
            } catch (const DataError &e) {
                refusal = e.message();
            }
            EXPECT_EQ(read, c.read[s]);
            if (!c.read[s]) {
                // The message must quote the text as typed, separators included, and name the
                // field.
                EXPECT_EQ(refusal, QStringLiteral("«%1» no es un valor válido para el campo «%2»")
                                       .arg(QString::fromUtf8(c.text), c.field));
            }
        }
    }
}

} // namespace
