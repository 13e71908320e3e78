/*
 * Prepares a small database for report tests and turns a prepared report into plain strings that
 * they can compare. SetUp creates and fills the tables and registers both classes before
 * connecting the broker; after that, openBoth uses make to build the entities, ties the movements
 * to the persons and opens them. The fixture owns both entities and releases them before the base
 * class tears down what they were given. bodyTexts is static and needs none of this state.
 */
#pragma once

#include "platform/report/Report.h"
#include "platform/report/RichDocument.h"
#include "tests/entity/EntityFixture.h"
#include "tests/visual/ReportEntities.h"

#include <QTextDocument>

namespace tolvana::test {

// Persons 1 García, 2 Gómez, 3 O'Brien; movements 10 and 11 of García, 20 of Gómez; the broker
// knows both classes (persons are the movements' lookup).
class EntityReportFixture : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        QStringList create;
        TRpPersona::getCreateSQL(create);
        TRpMovimiento::getCreateSQL(create);
        // The definitions end in a semicolon that is stripped before execution. remove(';') takes
        // out every semicolon, so none may appear inside a definition, and it works on a copy
        // because the list is read as const.
        for (const QString &sql : create)
            exec(QString(sql).remove(';'));
        // The new tables are committed before the inserts that depend on them.
        transaction().commitRetaining();
        exec("INSERT INTO RpPersona VALUES (1,'García')");
        exec("INSERT INTO RpPersona VALUES (2,'Gómez')");
        exec("INSERT INTO RpPersona VALUES (3,'O''Brien')");
        // The three movements cover notes as RTF, as plain text and as NULL.
        exec("INSERT INTO RpMovimiento VALUES (10,1,'2024-03-01',12.5,'{\\rtf1 Cuota de "
             "{\\b marzo}}')");
        exec("INSERT INTO RpMovimiento VALUES (11,1,'2024-04-01',-3,'Ajuste')");
        exec("INSERT INTO RpMovimiento VALUES (20,2,'2024-03-02',7,NULL)");
        transaction().commitRetaining();
        broker->addClass(TRpPersona::classRef());
        broker->addClass(TRpMovimiento::classRef());
        connectBroker();
    }
    void TearDown() override
    {
        // Movements go first because they were given a raw pointer to the persons as their filter
        // parent.
        movimientos.reset();
        personas.reset();
        EntityFixture::TearDown();
    }
    template <typename T> std::unique_ptr<T> make()
    {
        // The entity is created without an owner, so the unique_ptr alone deletes it. The cast
        // relies on T::classRef() creating a T.
        std::unique_ptr<T> e(static_cast<T *>(T::classRef().Create(nullptr)));
        e->SetDataBase(&database(), &transaction());
        e->SetLookupData();
        return e;
    }
    // Persons and their movements, open on person 1.
    void openBoth()
    {
        personas = make<TRpPersona>();
        movimientos = make<TRpMovimiento>();
        // The parent is set before either opens, and persons open first so that there is a current
        // person to filter by: person 1 gives movements 10 and 11.
        movimientos->SetFilterParent(personas.get());
        personas->Open();
        movimientos->Open();
    }
    // The text items of every page, in reading order, without the page's header and footer;
    // rich items as their plain text.
    static QStringList bodyTexts(const report::PreparedReport &prepared)
    {
        QStringList out;
        for (const report::PreparedPage &page : prepared.pages) {
            QList<const report::PreparedItem *> items;
            // Both bounds are exclusive and look only at an item's top edge, so an item at exactly
            // 76 is left out.
            for (const report::PreparedItem &item : page.items)
                if ((item.kind == report::ItemKind::Text || item.kind == report::ItemKind::Rich) &&
                    item.rect.top() > 76 && item.rect.top() < 1000)
                    items << &item;
            // Only the height is compared; the stable sort keeps items with the same top in the
            // order the page lists them.
            std::stable_sort(items.begin(), items.end(), [](const auto *a, const auto *b) {
                return a->rect.top() < b->rect.top();
            });
            for (const auto *item : items) {
                if (item->kind == report::ItemKind::Text) {
                    out << item->text;
                    continue;
                }
                // The prefix lets a test tell a rich item from a text item with the same words.
                out << "rich: " + report::richDocument(item->image)->toPlainText();
            }
        }
        return out;
    }

    std::unique_ptr<TRpPersona> personas;
    std::unique_ptr<TRpMovimiento> movimientos;
};

} // namespace tolvana::test
