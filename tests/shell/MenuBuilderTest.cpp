/*
 * Checks how modules' entries are laid out in a menu bar. Each case describes its modules as
 * sources with a name, a count and callbacks, builds a new bar around a "Sistema" menu, and turns
 * the result into nested captions for comparison. The caption helpers and the sorted list are
 * tested by themselves.
 */
#include "shell/MenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(MenuBuilder, GroupCaptions)
{
    struct Case
    {
        QString name;
        QString caption;
    };
    // A name without a version gives no caption at all rather than the whole name.
    for (const Case &c : {Case{"Prestaciones 1.0", "Prestaciones"}, Case{"Cuentas 1.0", "Cuentas"},
                          Case{"Gestión de socios 2.1", "Gestión de socios"},
                          Case{"SinVersion", ""}, Case{"Mod.1", "Mod"}, Case{"", ""}})
        EXPECT_EQ(ModuleGroupCaption(c.name), c.caption) << c.name.toStdString();
    // Only the first ampersand goes.
    EXPECT_EQ(StripAmpersand("A&b&c"), "Ab&c");
}

// A module of entries given by caption and category; "!" as category makes its entity
// unavailable, "boom" makes naming the entry fail.
ModuleMenuSource module(const QString &name, const QList<QPair<QString, QString>> &entries,
                        std::function<QString(const QString &)> path = {})
{
    // The lambda takes its own copy of the entries, because the source is used after this
    // function's arguments are gone. Count and callback come from the same list, so each index
    // below the count is valid.
    ModuleMenuSource source;
    source.name = name;
    source.count = static_cast<int>(entries.size());
    source.setMenuAction = [entries](int index, QAction *action) {
        if (entries[index].second == "boom")
            throw std::runtime_error("boom");
        action->setText(entries[index].first);
        action->setProperty("Category", entries[index].second);
    };
    source.menuPath = std::move(path);
    return source;
}

// Writes a submenu as its caption followed by its items in brackets, level by level: X holding Y
// with two entries reads "X[Y[&a,&b]]". "&Sistema" is written bare although it is a menu too.
QStringList captions(QWidget *level)
{
    QStringList list;
    for (QAction *item : level->actions())
        list << (item->menu() && item->text() != "&Sistema"
                     ? item->text() + "[" + captions(item->menu()).join(",") + "]"
                     : item->text());
    return list;
}

TEST(MenuBuilder, Placement)
{
    struct Case
    {
        const char *name;
        QList<ModuleMenuSource> modules;
        QStringList menu;
    };
    const auto always = [](const QString &path) {
        return [path](const QString &) { return path; };
    };
    // Without a path, a module's single entry stands directly in the bar, while several go under a
    // group named after the module. That is why "Mixto 1.0" shows as "Mixto[&Tres,&Uno]" once one
    // of its three entries is dropped.
    const Case cases[] = {
        {"two single entries, sorted without regard to case",
         {module("Uno 1.0", {{"&zeta", "Z"}}), module("Dos 1.0", {{"&Alfa", "A"}})},
         {"&Alfa", "&zeta", "&Sistema"}},
        {"a group whose entries were all dropped goes",
         {module("Vacio 1.0", {{"&Uno", "!"}, {"&Dos", "!"}}), module("Otro 1.0", {{"&B", "B"}})},
         {"&B", "&Sistema"}},
        {"an emptied group takes no single entry's caption out of the running list",
         {module("Uno 1.0", {{"&Bravo", "B"}}), module("Bravo 1.0", {{"&X", "!"}, {"&Y", "!"}}),
          module("Tres 1.0", {{"&Zeta", "Z"}})},
         {"&Bravo", "&Zeta", "&Sistema"}},
        {"a dropped entry leaves the others",
         {module("Mixto 1.0", {{"&Uno", "U"}, {"&Dos", "!"}, {"&Tres", "T"}})},
         {"Mixto[&Tres,&Uno]", "&Sistema"}},
        {"a module that fails while naming an entry leaves the next module's entries",
         {module("Falla 1.0", {{"&X", "boom"}}), module("Sana 1.0", {{"&Y", "Y"}})},
         {"&Y", "&Sistema"}},
        {"a path of any other shape is the top level",
         {module("Raro 1.0", {{"&Q", "Q"}}, always("raro"))},
         {"&Q", "&Sistema"}},
        {"nested path groups are walked exactly, before Sistema",
         {module("Rutas 1.0", {{"&b", "B"}, {"&a", "A"}}, always("/X/Y/")),
          module("Raiz 1.0", {{"&Z", "Z"}}, always("/"))},
         {"X[Y[&a,&b]]", "&Z", "&Sistema"}},
    };
    for (const Case &c : cases) {
        QMenuBar bar;
        QMenu sistema("&Sistema");
        bar.addAction(sistema.menuAction());
        QObject owner;
        // The predicate stands for the check that an entity is available: it turns down category
        // "!", and the entry is then left out.
        buildModuleMenus(&bar, sistema.menuAction(), c.modules, &owner,
                         [](const QString &category) { return category != "!"; }, {});
        EXPECT_EQ(captions(&bar), c.menu) << c.name;
    }
}

TEST(MenuBuilder, SortedCaptionsKeepOneCopy)
{
    // "Alfa" takes index 0 and pushes "beta" to 1, so adding "BETA" answers 1, the place of the
    // copy already there. "gamma" landing on 2 and not 3 confirms that nothing was inserted for
    // it.
    SortedCaptions list;
    EXPECT_EQ(list.add("beta"), 0);
    EXPECT_EQ(list.add("Alfa"), 0);
    EXPECT_EQ(list.add("BETA"), 1);
    EXPECT_EQ(list.add("gamma"), 2);
}

} // namespace
