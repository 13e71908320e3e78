/*
 * Puts a real query, a data source and a link in a chain and checks what the link reports as each
 * part changes. The fixture wires the chain while the query is still closed, so a test opens it
 * when it needs a field. The link's update handler copies a shared string into the field, so a
 * test plays the control by setting that string and marking the link modified. Signal spies count
 * what a control would be told.
 */
#include "platform/data/DataLink.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "tests/support/DatabaseFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

using namespace tolvana;
using namespace tolvana::data;

namespace {

class DataLinkTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE PERSONA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))");
        transaction().commitRetaining();
        exec("INSERT INTO PERSONA VALUES (1, 'Ana')");
        exec("INSERT INTO PERSONA VALUES (2, 'Luis')");
        transaction().commitRetaining();
        // The query stays closed here: the link learns its source and field name before there is a
        // field to find.
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, NOMBRE FROM PERSONA ORDER BY NUMERO");
        source.setDataset(&query);
        link.setDataSource(&source);
        link.setFieldName("NOMBRE");
        // What a control would hold: the text it shows, written into the field on request.
        link.onUpdateData = [this](Field &field) { field.setText(typed); };
    }

    // Members are destroyed in reverse order, so the link goes before the source and the source
    // before the query it points at.
    Query query;
    DataSource source;
    DataLink link;
    // Read when the handler runs, not when the link is marked modified, so it may be set at any
    // time before the post.
    QString typed;
};

TEST_F(DataLinkTest, FindsItsFieldEachTimeTheDatasetOpens)
{
    QSignalSpy active(&link, &DataLink::activeChanged);
    EXPECT_EQ(link.field(), nullptr);
    query.open();
    EXPECT_EQ(link.field(), query.fieldByName("NOMBRE"));
    query.close();
    EXPECT_EQ(link.field(), nullptr); // the fields made from the result are gone
    query.open();
    query.refresh();
    EXPECT_EQ(link.field(), query.fieldByName("NOMBRE"));
    // Open, close and open make three; the refresh adds its close and open: 3 + 2 = 5.
    EXPECT_EQ(active.count(), 5); // a refresh closes and opens again
    // A disabled source forwards nothing, and held notifications say nothing until the end; the
    // field goes with the close all the same.
    source.setEnabled(false);
    query.disableControls();
    query.close();
    EXPECT_EQ(link.field(), nullptr);
    query.open();
    query.enableControls();
    source.setEnabled(true);
    link.setFieldName("NUMERO");
    EXPECT_EQ(link.field(), query.fieldByName("NUMERO"));
    // A name the result lacks gives a null field and no exception.
    link.setFieldName("FALTA");
    EXPECT_EQ(link.field(), nullptr);
    EXPECT_FALSE(link.edit());
}

TEST_F(DataLinkTest, EditsOnlyWhenTheSourceAllowsItAndTheFieldIsWritable)
{
    struct Case
    {
        const char *name;
        bool autoEdit;
        bool fieldReadOnly;
        bool datasetReadOnly;
        bool editing;
        // canModify() speaks of now, while edit() may first put the dataset into edit. With
        // auto-edit while browsing, the first is false, edit() answers true, and canModify() is
        // true afterwards.
        bool canModifyBefore;
        bool editAnswer;
        DatasetState after;
    } cases[] = {
        {"browsing", false, false, false, false, false, false, DatasetState::Browse},
        {"browsing, auto-edit", true, false, false, false, false, true, DatasetState::Edit},
        {"read-only field, auto-edit", true, true, false, false, false, false,
         DatasetState::Browse},
        {"read-only dataset, auto-edit", true, false, true, false, false, false,
         DatasetState::Browse},
        {"editing", false, false, false, true, true, true, DatasetState::Edit},
        {"editing a read-only field", false, true, false, true, false, false, DatasetState::Edit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        query.close();
        query.setReadOnly(c.datasetReadOnly);
        query.open();
        source.setAutoEdit(c.autoEdit);
        // Set after the open, because closing drops the field objects and the flag with them.
        link.field()->setReadOnly(c.fieldReadOnly);
        QSignalSpy editing(&link, &DataLink::editingChanged);
        if (c.editing)
            query.edit();
        EXPECT_EQ(link.canModify(), c.canModifyBefore);
        EXPECT_EQ(link.edit(), c.editAnswer);
        EXPECT_EQ(link.canModify(), c.editAnswer);
        EXPECT_EQ(query.state(), c.after);
        // The signal follows what the link may do, not the dataset's state: with a read-only field
        // the dataset is in Edit and the count is still 0.
        EXPECT_EQ(editing.count(), c.editAnswer ? 1 : 0);
    }
}

TEST_F(DataLinkTest, APendingValueIsWrittenBeforeThePost)
{
    QWidget window;
    auto *control = new QLineEdit(&window);
    auto *elsewhere = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus starts on the other widget, so the later hasFocus() check shows that the refused post
    // moved it.
    elsewhere->setFocus();
    link.setControl(control);
    query.open();
    EXPECT_EQ(query.fieldByName("NOMBRE")->focusControl(), control);
    query.edit();
    typed = "Anabel";
    link.setModified();
    query.post();
    EXPECT_FALSE(link.isModified());
    EXPECT_EQ(query.fieldByName("NOMBRE")->asString(), "Anabel");

    // Refused: the post stops, the record stays in edit and the value stays pending.
    link.setFieldName("NUMERO");
    query.edit();
    typed = "dos";
    link.setModified();
    EXPECT_THROW(query.post(), DataError);
    EXPECT_EQ(query.state(), DatasetState::Edit);
    EXPECT_TRUE(link.isModified());
    EXPECT_TRUE(control->hasFocus()); // where the refused value was typed
    QSignalSpy reread(&link, &DataLink::dataChanged);
    link.reset();
    EXPECT_FALSE(link.isModified());
    EXPECT_EQ(reread.count(), 1);
    // The string still holds "dos", but with nothing pending the handler has no part in this post
    // and NUMERO keeps 1.
    query.post();
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 1);
}

TEST_F(DataLinkTest, TellsTheControlToReadAgainForItsFieldOrTheRecordOnly)
{
    query.open();
    QSignalSpy reread(&link, &DataLink::dataChanged);
    query.edit();
    link.setModified();
    query.fieldByName("NUMERO")->setValue(9);
    EXPECT_EQ(reread.count(), 0);
    EXPECT_TRUE(link.isModified()); // another field's change keeps what the user typed
    query.fieldByName("NOMBRE")->setValue("Otra");
    EXPECT_EQ(reread.count(), 1);
    EXPECT_FALSE(link.isModified());
    query.cancel();
    query.next();
    // One came from the field; the cancel and the move must add at least two between them.
    EXPECT_GE(reread.count(), 3);
}

TEST_F(DataLinkTest, FollowsTheSourcesControlsSwitch)
{
    QSignalSpy enabled(&link, &DataLink::controlsEnabledChanged);
    source.setControlsEnabled(false);
    source.setControlsEnabled(true);
    ASSERT_EQ(enabled.count(), 2);
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(enabled.at(1).at(0).toBool());
}

TEST_F(DataLinkTest, OutlivesItsSourceAndItsDataset)
{
    for (const bool datasetFirst : {true, false}) {
        SCOPED_TRACE(datasetFirst ? "dataset first" : "source first");
        auto *ownQuery = new Query;
        ownQuery->setDatabase(&database(), &transaction());
        ownQuery->setSqlText("SELECT NOMBRE FROM PERSONA");
        ownQuery->open();
        auto *ownSource = new DataSource;
        ownSource->setDataset(ownQuery);
        DataLink own;
        own.setDataSource(ownSource);
        own.setFieldName("NOMBRE");
        own.onUpdateData = [](Field &field) { field.setText("x"); };
        ownQuery->edit();
        // The link holds a pending value on a record in edit when one end of the chain is deleted.
        own.setModified();
        if (datasetFirst)
            delete ownQuery;
        else
            delete ownSource;
        EXPECT_EQ(own.field(), nullptr);
        EXPECT_FALSE(own.isActive());
        EXPECT_FALSE(own.canModify());
        EXPECT_FALSE(own.edit());
        // With no field left this must return without running the handler, which needs a field to
        // refer to.
        own.updateRecord();
        if (datasetFirst)
            delete ownSource;
        else
            delete ownQuery;
    }
}

} // namespace
