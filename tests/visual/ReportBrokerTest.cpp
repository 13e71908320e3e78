/*
 * Checks how the report broker files report classes by entity and name, which one it picks for the
 * newest, the older or a chosen report, and what the real chooser window answers. A macro makes
 * small report classes that differ in name and version; made() reduces a created report to its
 * class, so that results can be compared, and frees it. In the broker tests a callback stands in
 * for the window and records what it was offered. The last test opens the window itself and
 * operates it from a timer.
 */
#include "visual/report/ReportBroker.h"

#include "tests/support/WidgetTesting.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/SelReportForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Report classes of one entity, "Socio", by name and version.
#define TEST_REPORT(Class, Name, Ver)                                                              \
    class Class : public TFRBaseReport                                                             \
    {                                                                                              \
        TOLVANA_REPORT(Class)                                                                      \
    public:                                                                                        \
        using TFRBaseReport::TFRBaseReport;                                                        \
        static QString ClaseEntidad() { return QStringLiteral("Socio"); }                          \
        static QString Nombre() { return QStringLiteral(Name); }                                   \
        static double Version() { return Ver; }                                                    \
    };                                                                                             \
    TOLVANA_REPORT_CLASS(Class)

TEST_REPORT(TRA, "A", 1.0)
TEST_REPORT(TRACopia, "A", 1.0)
TEST_REPORT(TRA11, "A", TFRBaseReport::Version() + 0.1)
TEST_REPORT(TRB, "B", 1.1)
TEST_REPORT(TRC, "C", 1.0)

// The class of the report the broker made (and frees it); none when it made none.
TDEReportClass made(TFRBaseReport *report)
{
    // Takes the report over at once, so it is freed on return, after its class has been read. A
    // null report is accepted and gives a null class.
    std::unique_ptr<TFRBaseReport> owned(report);
    return report ? report->reportClass() : nullptr;
}

class ReportBrokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback reads answer when it runs, so a test can change the reply between two
        // calls. It captures the fixture, which owns the broker and so lives as long as it does.
        broker.setChooser([this](const TReportNames &names) {
            ++chooserRuns;
            shown = names;
            return answer;
        });
    }
    QStringList shownNames() const
    {
        QStringList out;
        for (const auto &n : shown)
            out << n.first;
        return out;
    }
    TDEReportBroker broker;
    int chooserRuns = 0;
    TReportNames shown;
    TDEReportClass answer = nullptr;
};

// B has version 1.1 and A 1.0, so the newest is B and the older one A. ruSelect asks the chooser
// while no default is set.
TEST_F(ReportBrokerTest, TwoNamesOfOneEntity)
{
    broker.addClass(TRA::classRef());
    broker.addClass(TRB::classRef());
    EXPECT_EQ(broker.reportCount("Socio"), 2);
    EXPECT_EQ(broker.reportCount("socio"), 0); // names compare exactly
    EXPECT_EQ(broker.reportNames("Socio"), (QStringList{"A", "B"}));
    EXPECT_EQ(made(broker.getReport("Socio", ruNewest)), TRB::classRef());
    EXPECT_EQ(made(broker.getReport("Socio", ruOlder)), TRA::classRef());
    answer = TRB::classRef();
    EXPECT_EQ(made(broker.getReport("Socio", ruSelect)), TRB::classRef());
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(shownNames(), (QStringList{"A", "B"}));

    // The lower-case "a" finds report "A": report names are matched here without regard to case,
    // unlike the entity names above.
    broker.setDefault("Socio", "a");
    EXPECT_EQ(made(broker.getReport("Socio", ruSelect)), TRA::classRef());
    EXPECT_EQ(chooserRuns, 1); // no chooser with a preselection
    // A name that no report has leaves nothing preselected, so the next ruSelect goes back to the
    // chooser.
    broker.setDefault("Socio", "No existe");
    EXPECT_EQ(broker.preselected("Socio"), nullptr);
    answer = nullptr; // cancelled: none, and no generic listing either
    EXPECT_EQ(made(broker.getReport("Socio", ruSelect)), nullptr);
}

// A name holds one class, and a later one takes its place if its version is higher; an equal or
// lower one is dropped. In the last case four classes are added under two names, so the count is
// 2.
TEST_F(ReportBrokerTest, OneClassPerNameTheHighestVersion)
{
    struct Case
    {
        const char *what;
        QList<TDEReportClass> added;
        TDEReportClass newest;
        int count;
    } cases[] = {
        {"the same version keeps the first",
         {TRA::classRef(), TRACopia::classRef()},
         TRA::classRef(),
         1},
        {"a higher one replaces it", {TRA::classRef(), TRA11::classRef()}, TRA11::classRef(), 1},
        {"a lower one does not", {TRA11::classRef(), TRA::classRef()}, TRA11::classRef(), 1},
        {"in a list of names too",
         {TRA::classRef(), TRB::classRef(), TRACopia::classRef(), TRA11::classRef()},
         TRB::classRef(),
         2},
    };
    for (const Case &c : cases) {
        TDEReportBroker b;
        for (TDEReportClass r : c.added)
            b.addClass(r);
        EXPECT_EQ(made(b.getReport("Socio", ruNewest)), c.newest) << c.what;
        EXPECT_EQ(b.reportCount("Socio"), c.count) << c.what;
    }
    TDEReportBroker b;
    b.addClass(TRA::classRef());
    b.addClass(TRB::classRef());
    b.addClass(TRA11::classRef());
    EXPECT_EQ(made(b.getReport("Socio", ruOlder)), TRA11::classRef()); // the item keeps its place
}

// For an entity without reports the result hangs on AllwaysPrint alone: on, the base class is made
// as a generic listing; off, nothing is.
TEST_F(ReportBrokerTest, WithoutReportsTheGenericListingOnlyWhileAllwaysPrint)
{
    EXPECT_TRUE(broker.AllwaysPrint());
    EXPECT_EQ(made(broker.getReport("Nadie", ruSelect)), TFRBaseReport::classRef());
    broker.setAllwaysPrint(false);
    EXPECT_EQ(made(broker.getReport("Nadie", ruSelect)), nullptr);
}

// Reads the classes back by index and adds them to a second broker in the same order. Valid
// indexes end one before the count: with three classes, index 3 gives null, and an entity index
// past the end gives an empty name.
TEST_F(ReportBrokerTest, ClassesCopiedToAnotherBrokerGiveTheSameNames)
{
    broker.addClass(TRA::classRef());
    broker.addClass(TRB::classRef());
    broker.addClass(TRC::classRef());
    ASSERT_EQ(broker.GetCCount(), 3);
    EXPECT_EQ(broker.GetClass(3), nullptr);
    EXPECT_EQ(broker.GetECount(), 1);
    EXPECT_EQ(broker.GetREntity(0), "Socio");
    EXPECT_EQ(broker.GetREntity(1), "");
    TDEReportBroker copy;
    for (int i = 0; i < broker.GetCCount(); ++i)
        copy.addClass(broker.GetClass(i));
    EXPECT_EQ(copy.reportNames("Socio"), broker.reportNames("Socio"));
}

// A removed class must vanish from the names, the class list and the default. Removal goes by
// class and not by name: taking out TRA11 while TRA is registered as "A" leaves both reports in
// place.
TEST_F(ReportBrokerTest, RemovingAClassLeavesNoReferenceToIt)
{
    struct Case
    {
        const char *what;
        QList<TDEReportClass> added;
        QString preselect;
        TDEReportClass removed;
        QStringList names;
        TDEReportClass newest;
    } cases[] = {
        {"the newest of two",
         {TRA::classRef(), TRB::classRef()},
         "B",
         TRB::classRef(),
         {"A"},
         TRA::classRef()},
        {"the newest of three",
         {TRA::classRef(), TRB::classRef(), TRC::classRef()},
         "B",
         TRB::classRef(),
         {"A", "C"},
         TRA::classRef()},
        {"the only one", {TRA::classRef()}, "A", TRA::classRef(), {}, nullptr},
        {"another version changes nothing",
         {TRA::classRef(), TRB::classRef()},
         "",
         TRA11::classRef(),
         {"A", "B"},
         TRB::classRef()},
    };
    for (const Case &c : cases) {
        TDEReportBroker b;
        // Without this, the case that removes its single report would get the generic listing
        // instead of null.
        b.setAllwaysPrint(false);
        // Answers a class that is not expected where a single report is left, so running the
        // chooser there would fail the comparison.
        b.setChooser([](const TReportNames &) { return TRC::classRef(); });
        for (TDEReportClass r : c.added)
            b.addClass(r);
        b.setDefault("Socio", c.preselect);
        b.removeClass(c.removed);
        EXPECT_EQ(b.reportNames("Socio"), c.names) << c.what;
        EXPECT_EQ(made(b.getReport("Socio", ruNewest)), c.newest) << c.what;
        // The case with TRA11 removes nothing that was added, so there is no trace of it to look
        // for.
        if (c.removed != TRA11::classRef()) {
            EXPECT_EQ(b.preselected("Socio"), nullptr) << c.what;
            for (int i = 0; i < b.GetCCount(); ++i)
                EXPECT_NE(b.GetClass(i), c.removed) << c.what;
        }
        // A single report left is given without a choice.
        if (c.names.size() == 1) {
            EXPECT_EQ(made(b.getReport("Socio", ruSelect)), c.newest) << c.what;
        }
    }
}

TEST(SelReportForm, HeightFollowsTheNamesAndOkGivesTheChosenClass)
{
    const TReportNames names{
        {"A", TRA::classRef()}, {"B", TRB::classRef()}, {"C", TRC::classRef()}};
    struct Case
    {
        // The case with -1 and OK expects A, so the first report is the choice when nobody picks
        // one. The case with 1 and Cancel expects none even though B was clicked.
        int choose;  // radio button to pick, -1 none
        bool accept; // OK or Cancel
        TDEReportClass result;
    } cases[] = {{-1, true, TRA::classRef()}, {2, true, TRC::classRef()}, {1, false, nullptr}};
    for (const Case &c : cases) {
        TSelReportForm form;
        // Seleccionar() does not return until the window is answered, so the clicks are queued
        // beforehand and run from the event loop while it is open.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(form.height(), 100);
            EXPECT_EQ(form.windowTitle(), "Elija el informe a utilizar");
            const auto radios = form.RadioGroup1->findChildren<QRadioButton *>();
            ASSERT_EQ(radios.size(), 3);
            if (c.choose >= 0)
                radios[c.choose]->click();
            // One picture is enough, so it is taken in the case that leaves the window untouched
            // before OK.
            if (c.accept && c.choose < 0)
                form.grab().save(tolvana::test::screenshotPath("report-chooser.png"));
            (c.accept ? form.Button1 : form.Button2)->click();
        });
        EXPECT_EQ(made(form.Seleccionar(names)), c.result);
    }
}

} // namespace
