#include "entity/DEGrid.h"

#include "entity/DataEntity.h"
#include "platform/data/DatasetModel.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataControl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>
#include <utility>

using namespace tolvana;
using data::Dataset;
using data::DatasetColumn;

namespace {

const QString gridHint = QStringLiteral("Registros que cumplen los criterios de búsqueda");

Dataset *mainDataset(const TDataEntity *entity)
{
    return entity && entity->Source ? entity->Source->dataset() : nullptr;
}

// The entity's lookup data set, when it is another than the main one.
Dataset *lookupDataset(const TDataEntity *entity)
{
    Dataset *lookup = entity && entity->LookupSource ? entity->LookupSource->dataset() : nullptr;
    return lookup != mainDataset(entity) ? lookup : nullptr;
}

bool sameBindings(const QList<DatasetColumn> &a, const QList<DatasetColumn> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fieldName != b[i].fieldName || a[i].dataset != b[i].dataset ||
            a[i].title != b[i].title)
            return false;
    return true;
}

// The width a column's title needs to show whole.
int titleWidth(const QTableView &grid, int column)
{
    const QString caption =
        grid.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return QFontMetrics(grid.horizontalHeader()->font()).horizontalAdvance(caption) +
           2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid.horizontalHeader());
}

} // namespace

// The title row: the sort triangles over the usual titles.
class TDEGridTitles : public QHeaderView
{
public:
    explicit TDEGridTitles(TDEGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        m_grid->paintSortMark(painter, rect, logicalIndex);
    }

private:
    TDEGrid *m_grid;
};

// The indicator column: a narrow strip that marks the current record and its state.
class TDEGridIndicator : public QHeaderView
{
public:
    explicit TDEGridIndicator(TDEGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.setWidth(qMax(12, fontMetrics().height() * 3 / 4));
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        m_grid->paintIndicator(painter, rect, logicalIndex);
    }

private:
    TDEGrid *m_grid;
};

TDEGrid::TDEGrid(QWidget *parent) : QTableView(parent), FModel(new data::DatasetModel(this))
{
    setHorizontalHeader(new TDEGridTitles(this));
    setVerticalHeader(new TDEGridIndicator(this));
    setModel(FModel);
    FModel->bindSelection(selectionModel());

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setToolTip(gridHint);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        emit titleClicked(section);
        TitleClick(section);
    });
    // After the views have taken the new shape in: columns shown, widths, sort widths.
    connect(FModel, &QAbstractItemModel::modelReset, this, &TDEGrid::applyLayout);
    // A column widened or narrowed by hand counts as it is now.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { countWidths(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, verticalHeader()->viewport(),
            qOverload<>(&QWidget::update));
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { FDoubleClicked = true; });
}

TDEGrid::~TDEGrid()
{
    // The model must not call back into a grid half torn down.
    FModel->disconnect(this);
    for (const auto &c : FSourceConnections)
        disconnect(c);
    for (const auto &c : FDatasetConnections)
        disconnect(c);
}

// ---------------------------------------------------------------- binding

void TDEGrid::SetDataEntity(TDataEntity *Value)
{
    // Unbinding always runs: the entity may have gone, and the grid with its data sets.
    if (Value && Value == FDataEntity)
        return;
    for (const auto &c : FSourceConnections)
        disconnect(c);
    FSourceConnections.clear();
    FDataEntity = Value;
    if (Value) {
        FSourceConnections << connect(Value->Source, &data::DataSource::datasetChanged, this,
                                      &TDEGrid::bindSources);
        FSourceConnections << connect(Value->LookupSource, &data::DataSource::datasetChanged, this,
                                      &TDEGrid::bindSources);
        FSourceConnections << connect(Value->Source, &data::DataSource::controlsEnabledChanged,
                                      this, [this](bool enabled) {
                                          if (FFollowsControls)
                                              setEnabled(enabled);
                                      });
        FSourceConnections << connect(Value->Source, &data::DataSource::stateChanged,
                                      verticalHeader()->viewport(), qOverload<>(&QWidget::update));
        // Gone before the grid: the grid lets go of its data sets before they go too.
        FSourceConnections << connect(Value, &QObject::destroyed, this,
                                      [this] { SetDataEntity(nullptr); });
    }
    bindSources();
}

void TDEGrid::bindSources()
{
    for (const auto &c : FDatasetConnections)
        disconnect(c);
    FDatasetConnections.clear();
    Dataset *main = mainDataset(FDataEntity);
    Dataset *lookup = lookupDataset(FDataEntity);
    // Fields made when a data set opens, and lost when it closes, come and go with its state.
    for (Dataset *ds : {main, lookup})
        if (ds)
            FDatasetConnections << connect(ds, &Dataset::stateChanged, this, &TDEGrid::bindColumns);
    if (main != FModel->dataset()) {
        FModel->setColumns({});
        FModel->setDataset(main);
    }
    bindColumns();
}

void TDEGrid::setColumns(const QList<Column> &Columns)
{
    FColumns = Columns;
    bindColumns();
}

void TDEGrid::bindColumns()
{
    if (FBinding)
        return;
    QScopedValueRollback<bool> busy(FBinding, true);
    Dataset *main = mainDataset(FDataEntity);
    Dataset *lookup = lookupDataset(FDataEntity);
    const QList<DatasetColumn> before = FModel->columns();
    QList<DatasetColumn> bindings;
    if (!FDataEntity) {
        // Nothing to show.
    } else if (FColumns.isEmpty()) {
        if (main)
            for (const data::Field *f : main->fields())
                bindings << DatasetColumn{f->fieldName(), nullptr, QString()};
    } else {
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            const Column &c = FColumns[i];
            // The main data set first; a lookup data set closed with its fields gone keeps the
            // columns it had, so they come back where they were when it opens again.
            const bool inMain = main && main->findField(c.FieldName);
            const bool inLookup = !inMain && lookup &&
                                  (lookup->findField(c.FieldName) ||
                                   (i < before.size() && before[i].fieldName == c.FieldName &&
                                    before[i].dataset == lookup));
            bindings << DatasetColumn{c.FieldName, inLookup ? lookup : nullptr, c.Title};
        }
    }
    if (!sameBindings(bindings, before))
        FModel->setColumns(bindings); // the reset lays the columns out
    else
        applyLayout();
}

data::Field *TDEGrid::columnField(int column) const
{
    const QList<DatasetColumn> columns = FModel->columns();
    if (column < 0 || column >= columns.size())
        return nullptr;
    Dataset *ds = columns[column].dataset ? columns[column].dataset : FModel->dataset();
    return ds ? ds->findField(columns[column].fieldName) : nullptr;
}

// ---------------------------------------------------------------- widths

void TDEGrid::applyLayout()
{
    const QList<DatasetColumn> columns = FModel->columns();
    const int count = FModel->columnCount();
    // A header whose section count changed has given its sections new sizes.
    const bool all = count != FLaidOut.size();
    QStringList laidOut;
    int total = 0;
    for (int c = 0; c < count; ++c) {
        const data::Field *f = columnField(c);
        const bool visible = f && f->isVisible();
        setColumnHidden(c, !visible);
        QString shows;
        if (visible) {
            shows = f->fieldName() + (c < columns.size() && columns[c].dataset ? "|lookup" : "");
            if (all || FLaidOut.value(c) != shows)
                setColumnWidth(c, defaultColumnWidth(c));
        }
        laidOut << shows;
    }
    FLaidOut = laidOut;
    reserveSortWidths();
}

int TDEGrid::designedWidth(int column) const
{
    return column >= 0 && column < FColumns.size() ? FColumns[column].Width : 0;
}

int TDEGrid::defaultColumnWidth(int column) const
{
    // A designed width is the least a column takes: its title always shows whole.
    if (const int designed = designedWidth(column); designed > 0)
        return qMax(designed, titleWidth(*this, column));
    const data::Field *f = columnField(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // Figures are wider than the average letter: a date, a time or an amount counts its
    // characters as the widest digit, so the whole of it shows.
    const QFontMetrics metrics(font());
    int character = metrics.averageCharWidth();
    if (f->isNumeric() || f->isDateTime())
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            character = qMax(character, metrics.horizontalAdvance(QChar(digit)));
    const int cells = f->displayWidth() * character + margin;
    return qMax(cells, titleWidth(*this, column));
}

int TDEGrid::sortTitleWidth(int column) const
{
    const int h = horizontalHeader()->sizeHint().height() / 4;
    const QString caption = FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return QFontMetrics(horizontalHeader()->font()).horizontalAdvance(caption) + logicalDpiX() / 3 +
           4 * h;
}

void TDEGrid::countWidths()
{
    // What the columns take as shown (figures, titles and sort marks), not a count of letters: a
    // window that shares its width by this total gives the grid room for them.
    int total = 0;
    if (FDataEntity)
        for (int c = 0; c < FModel->columnCount(); ++c)
            if (!isColumnHidden(c))
                total += columnWidth(c);
    if (std::exchange(FMaxWidth, total) != total)
        emit totalWidthChanged();
}

int TDEGrid::NeededWidth() const
{
    if (FMaxWidth <= 0)
        return 0;
    int width = FMaxWidth + 2 * frameWidth();
    if (!verticalHeader()->isHidden())
        width += qMax(verticalHeader()->minimumWidth(), verticalHeader()->sizeHint().width());
    // Room for the vertical scroll bar whether it shows now or not: rows added, or a lower
    // window, bring it in without a resize of the grid's that would make room for it.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += verticalScrollBar()->sizeHint().width();
    return width;
}

void TDEGrid::reserveSortWidths()
{
    const auto total = qScopeGuard([this] { countWidths(); });
    if (!FDataEntity)
        return;
    // Here and not while painting: a width changed by the painting asks for another painting.
    for (int c = 0; c < FModel->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        data::Field *f = columnField(c);
        if (!f || FDataEntity->FieldInSort(f) == 0)
            continue;
        const int needed = sortTitleWidth(c);
        if (columnWidth(c) < needed)
            setColumnWidth(c, needed);
    }
}

// ---------------------------------------------------------------- painting

void TDEGrid::paintSortMark(QPainter *painter, const QRect &rect, int column) const
{
    if (!FDataEntity)
        return;
    data::Field *f = columnField(column);
    const int direction = f ? FDataEntity->FieldInSort(f) : 0;
    if (direction == 0)
        return;
    const int h = rect.height() / 4;
    const QString caption = FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const int needed = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(caption) +
                       logicalDpiX() / 3 + 4 * h;
    const int x = rect.left() + needed - h;
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    const QPen light(palette().color(QPalette::Light), 1);
    const QPen shadow(palette().color(QPalette::Dark), 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setClipRect(rect);
    if (direction > 0) {
        // Ascending: pointing down.
        painter->setPen(light);
        painter->drawLine(x - 2 * h, top + h, x, top + h);
        painter->drawLine(x - 2 * h, top + h, x - h, bottom - h);
        painter->setPen(shadow);
        painter->drawLine(x, top + h, x - h, bottom - h);
    } else {
        painter->setPen(light);
        painter->drawLine(x - 2 * h, bottom - h, x, bottom - h);
        painter->drawLine(x - 2 * h, bottom - h, x - h, top + h);
        painter->setPen(shadow);
        painter->drawLine(x, bottom - h, x - h, top + h);
    }
    painter->restore();
}

void TDEGrid::paintIndicator(QPainter *painter, const QRect &rect, int row) const
{
    const Dataset *ds = FModel->dataset();
    if (!ds || !ds->isActive() || row != ds->currentRow())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = palette().color(QPalette::WindowText);
    if (ds->state() == data::DatasetState::Browse) {
        const int h = qMax(2, qMin(rect.width(), rect.height()) / 4);
        const QPoint c = rect.center();
        const QPolygon arrow({QPoint(c.x() - h / 2, c.y() - h), QPoint(c.x() - h / 2, c.y() + h),
                              QPoint(c.x() + h / 2 + 1, c.y())});
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawPolygon(arrow);
    } else {
        painter->setPen(ink);
        const QString mark =
            ds->state() == data::DatasetState::Insert ? QStringLiteral("*") : QStringLiteral("I");
        painter->drawText(rect, Qt::AlignCenter, mark);
    }
    painter->restore();
}

// ---------------------------------------------------------------- sorting

void TDEGrid::TitleClick(int Column)
{
    if (!FDataEntity)
        return;
    data::Field *f = columnField(Column);
    if (!f)
        return;
    QPointer<TDataEntity> entity = FDataEntity;
    ui::runReportingErrors(window(), [&] {
        if (entity->ChangeFieldSort(f))
            entity->UpdateSort();
    });
    // A closed data set is not read again, so nothing else would make room for the triangle.
    reserveSortWidths();
    horizontalHeader()->viewport()->update();
}

// ---------------------------------------------------------------- the grid's action

void TDEGrid::setAction(ui::Action *action)
{
    FAction = action;
}

void TDEGrid::runAction()
{
    if (FAction)
        FAction->execute();
}

void TDEGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if ((event->modifiers() & Qt::ControlModifier) && FAction) {
            event->accept();
            runAction();
            return;
        }
        // Enter alone is the window's (it moves on, or accepts): the grid has no use for it.
        event->ignore();
        return;
    }
    const int key = event->key();
    QScopedValueRollback sideways(FSideways, key == Qt::Key_Left || key == Qt::Key_Right ||
                                                 key == Qt::Key_Home || key == Qt::Key_End);
    QTableView::keyPressEvent(event);
}

void TDEGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a double click on the row the first click went to: one whose move was refused, or
    // one on empty space, selects nothing.
    FDoubleClicked = false;
    QPointer<TDEGrid> self(this);
    QTableView::mouseDoubleClickEvent(event);
    if (self && FDoubleClicked && event->button() == Qt::LeftButton)
        runAction();
}

// ---------------------------------------------------------------- scrolling

void TDEGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const int start = index.isValid() ? visualRect(index).left() : -1;
    if (FSideways || start < 0 || start >= viewport()->width()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QScrollBar *bar = horizontalScrollBar();
    const int kept = bar->value();
    QTableView::scrollTo(index, hint);
    bar->setValue(kept);
}

void TDEGrid::CurrentToFirstVisible()
{
    const Dataset *ds = FModel->dataset();
    if (!ds || !ds->isActive() || ds->currentRow() < 0)
        return;
    const int row = ds->currentRow();
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = -1;
        for (int visual = 0; visual < horizontalHeader()->count() && column < 0; ++visual) {
            const int logical = horizontalHeader()->logicalIndex(visual);
            if (!isColumnHidden(logical))
                column = logical;
        }
    }
    if (column < 0)
        return;
    // The rows below it must be there for the view to scroll that far, read or not yet.
    const int shown =
        viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 1;
    while (FModel->rowCount() <= row + shown && FModel->canFetchMore(QModelIndex()))
        FModel->fetchMore(QModelIndex());
    executeDelayedItemsLayout();
    scrollTo(FModel->index(row, column), QAbstractItemView::PositionAtTop);
}
