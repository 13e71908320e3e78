#pragma once

#include "entity/quorel_global.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class TDataEntity;

namespace tolvana::data {
class DatasetModel;
class Field;
} // namespace tolvana::data

namespace tolvana::ui {
class Action;
}

// The browse grid of an entity: read only, one row per record of the entity's Source, the
// record cursor in step with the current row.
//
// - Columns: the designed ones (setColumns), or else every visible field of the entity's data
//   set. A designed column names a field of the main data set or, failing that, of the entity's
//   lookup data set; a lookup field is a one-row detail of the current record, so it shows on
//   the current row only. A column is shown exactly when its field exists and is visible; it
//   takes its designed width or its field's display width, and is never narrower than its title.
// - A click on the title of a field of the current sort group reverses that field's direction
//   and sorts again; other titles sort nothing. Sorted titles carry a triangle (pointing down
//   for ascending, up for descending), and a column too narrow for its title and triangle is
//   widened when the grid is bound or the sort changes.
// - The grid's action runs on a double click on a row and on Ctrl+Enter (either Enter key);
//   never on a single click or on Enter alone, which goes on to the window.
// - TotalWidth: what the widths of its visible columns add up to now, in pixels (their figures,
//   titles and sort marks included, and a width the user gave a column by hand).
class QUOREL_EXPORT TDEGrid : public QTableView
{
    Q_OBJECT
public:
    struct Column
    {
        QString FieldName;
        QString Title; // empty: the field's display name
        int Width = 0; // in pixels; 0: what the field's display width needs
        bool operator==(const Column &) const = default;
    };

    explicit TDEGrid(QWidget *parent = nullptr);
    ~TDEGrid() override;

    TDataEntity *DataEntity() const { return FDataEntity; }
    void SetDataEntity(TDataEntity *Value);
    int TotalWidth() const { return FMaxWidth; }
    // The width the grid asks for to show its columns whole as they are now: TotalWidth and the
    // indicator column, the frame and the vertical scroll bar beside them; 0 without columns.
    int NeededWidth() const;

    // Designed columns; empty: the data set's visible fields, in field order.
    QList<Column> Columns() const { return FColumns; }
    void setColumns(const QList<Column> &Columns);
    // The field behind a column now (nullptr when it has none).
    tolvana::data::Field *columnField(int column) const;

    // Whether the grid is switched on and off with the controls of the entity's `Source` (on by
    // default). An entity window switches its grid itself: locked while a record is edited, when
    // the field controls are live.
    bool followsControls() const { return FFollowsControls; }
    void setFollowsControls(bool Value) { FFollowsControls = Value; }

    tolvana::ui::Action *action() const { return FAction; }
    void setAction(tolvana::ui::Action *action);

    // Scrolls so that the current record is the first visible row.
    void CurrentToFirstVisible();

    // Brings the cell into view. The columns stay where they are while the cell's start shows
    // (a click on a cell wider than the grid, a move up or down): the first columns never go out
    // of view for it. A move left or right with the keys brings the whole cell into view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The width a sorted column's title needs for its caption and triangle.
    int sortTitleWidth(int column) const;

    tolvana::data::DatasetModel *datasetModel() const { return FModel; }

signals:
    // A column's title was clicked (before any sorting).
    void titleClicked(int column);
    // TotalWidth changed: the columns were laid out again, or the user resized one.
    void totalWidthChanged();

protected:
    virtual void TitleClick(int Column);

    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class TDEGridTitles;
    friend class TDEGridIndicator;

    void bindSources();
    void bindColumns();
    void applyLayout();
    void reserveSortWidths();
    void countWidths();
    int defaultColumnWidth(int column) const;
    int designedWidth(int column) const;
    void paintSortMark(QPainter *painter, const QRect &rect, int column) const;
    void paintIndicator(QPainter *painter, const QRect &rect, int row) const;
    void runAction();

    QPointer<TDataEntity> FDataEntity;
    int FMaxWidth = 0;
    bool FFollowsControls = true;
    QList<Column> FColumns;
    QPointer<tolvana::ui::Action> FAction;
    tolvana::data::DatasetModel *FModel;
    QList<QMetaObject::Connection> FSourceConnections;
    QList<QMetaObject::Connection> FDatasetConnections;
    // What each column was bound to when its width was last set: a column keeps the width the
    // user gave it until it shows something else.
    QStringList FLaidOut;
    bool FBinding = false;
    bool FDoubleClicked = false;
    bool FSideways = false; // a key moves the current cell to another column
};
