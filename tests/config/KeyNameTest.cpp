/*
 * Tests the escaping that lets a name with slashes serve as one element of a path, and the way
 * back. A slash becomes %2F and a percent sign %25, so "a%25/b" turns into "a%2525%2Fb" and
 * returns unchanged.
 */
#include "platform/config/KeyName.h"

#include <gtest/gtest.h>

using namespace tolvana::config;

namespace {

struct EscapeCase
{
    QString name;
    QString escaped;
};

void PrintTo(const EscapeCase &c, std::ostream *os)
{
    *os << "«" << c.name.toStdString() << "»";
}

class KeyNameEscape : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(KeyNameEscape, EscapesToOneElementAndBack)
{
    const EscapeCase &c = GetParam();
    EXPECT_EQ(escapeKeyName(c.name), c.escaped);
    EXPECT_FALSE(escapeKeyName(c.name).contains(u'/'));
    EXPECT_EQ(unescapeKeyName(c.escaped), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KeyNameEscape,
    ::testing::Values(EscapeCase{"Principal", "Principal"}, EscapeCase{"", ""},
                      EscapeCase{"host:/srv/db.fdb", "host:%2Fsrv%2Fdb.fdb"},
                      EscapeCase{"100%", "100%25"},
                      // An already escaped-looking name must not be taken for an escape.
                      EscapeCase{"%2F", "%252F"}, EscapeCase{"a%25/b", "a%2525%2Fb"},
                      EscapeCase{"/", "%2F"}, EscapeCase{"Ñandú/€", "Ñandú%2F€"}));

TEST(KeyName, UnescapeAcceptsLowerCaseAndLeavesOtherPercentsAlone)
{
    EXPECT_EQ(unescapeKeyName("a%2fb"), "a/b");
    // In "50%zz%2" the first percent sign has no hex digits after it and the last has only one, so
    // neither is an escape.
    EXPECT_EQ(unescapeKeyName("50%zz%2"), "50%zz%2");
}

} // namespace
