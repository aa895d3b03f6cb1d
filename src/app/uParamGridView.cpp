#include "uParamGridView.h"

#include "uParamEditors.h"
#include "uParamGridModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionComboBox>

TParamGridView::TParamGridView(TParamGridModel* AModel, QWidget* AParent)
    : QTreeView(AParent), FModel(AModel), FDelegate(new TParamEditorDelegate(this))
{
    setObjectName(QStringLiteral("cxVerticalGridParams"));
    setItemDelegate(FDelegate);
    setModel(AModel);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(SelectItems);
    setSelectionMode(SingleSelection);
    // A cell opens for editing as soon as it becomes current, as a property grid does.
    setEditTriggers(AllEditTriggers);
    setTabKeyNavigation(true);
    setExpandsOnDoubleClick(true);
    setAllColumnsShowFocus(false);
    setUniformRowHeights(false);

    connect(AModel, &QAbstractItemModel::modelReset, this, &TParamGridView::ApplyModelLayout);
    connect(AModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& AParent, int, int) { SpanCategories(AParent); });
    connect(AModel, &QAbstractItemModel::dataChanged, this, &TParamGridView::FollowExpanded);
    connect(AModel, &TParamGridModel::EnabledChanged, this, &QWidget::setEnabled);
    // The model keeps each category's expanded state for the read workflow.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) { FModel->SetExpanded(AIndex, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& AIndex) { FModel->SetExpanded(AIndex, false); });
    setEnabled(AModel->bEnabled());
    ApplyModelLayout();
}

int TParamGridView::CaptionWidth() const { return FiCaptionWidth; }

void TParamGridView::ApplyModelLayout()
{
    SpanCategories({});
    ApplyColumnWidths();
}

void TParamGridView::SpanCategories(const QModelIndex& AParent)
{
    for (int r = 0; r < FModel->rowCount(AParent); ++r) {
        const QModelIndex row = FModel->index(r, 0, AParent);
        if (!FModel->bIsCategoryRow(row))
            continue;
        setFirstColumnSpanned(r, AParent, true);
        setExpanded(row, FModel->bExpanded(row));
        SpanCategories(row);
    }
}

void TParamGridView::FollowExpanded(const QModelIndex& ATopLeft, const QModelIndex&, const QList<int>& ARoles)
{
    if (ARoles.contains(TParamGridModel::grExpanded) && FModel->bIsCategoryRow(ATopLeft))
        setExpanded(ATopLeft.siblingAtColumn(0), FModel->bExpanded(ATopLeft));
}

void TParamGridView::resizeEvent(QResizeEvent* AEvent)
{
    QTreeView::resizeEvent(AEvent);
    // The captions take half the grid's width, rounded down.
    FiCaptionWidth = width() / 2;
    ApplyColumnWidths();
}

void TParamGridView::ApplyColumnWidths()
{
    const int columns = FModel->columnCount();
    header()->resizeSection(0, FiCaptionWidth);
    // The editor columns share the rest; a command row still lays its own editors out over all of it.
    const int rest = qMax(0, viewport()->width() - FiCaptionWidth);
    for (int c = 1; c < columns; ++c)
        header()->resizeSection(c, c == columns - 1 ? rest - (columns - 2) * (rest / (columns - 1)) : rest / (columns - 1));
}

QRect TParamGridView::EditorCellRect(const QModelIndex& ACell) const
{
    const QModelIndex row = ACell.siblingAtColumn(0);
    const int count = FModel->EditorCount(row);
    const int editor = ACell.column() - 1;
    if (editor < 0 || editor >= count)
        return {};
    const QRect caption = QTreeView::visualRect(row);
    if (!caption.isValid())
        return {};
    // The row's own editors share the value area evenly, the last one taking what rounding leaves.
    const int left = columnViewportPosition(1);
    const int right = viewport()->width();
    const int width = (right - left) / count;
    const int x = left + editor * width;
    return QRect(x, caption.top(), editor == count - 1 ? right - x : width, caption.height());
}

QRect TParamGridView::visualRect(const QModelIndex& AIndex) const
{
    if (AIndex.isValid() && AIndex.column() > 0 && FModel->bIsCommandRow(AIndex))
        return EditorCellRect(AIndex);
    return QTreeView::visualRect(AIndex);
}

QModelIndex TParamGridView::indexAt(const QPoint& APoint) const
{
    const QModelIndex hit = QTreeView::indexAt(APoint);
    if (!hit.isValid() || !FModel->bIsCommandRow(hit) || APoint.x() < columnViewportPosition(1))
        return hit;
    const QModelIndex row = hit.siblingAtColumn(0);
    for (int e = 0; e < FModel->EditorCount(row); ++e) {
        const QModelIndex cell = FModel->EditorIndex(row, e);
        if (EditorCellRect(cell).contains(APoint))
            return cell;
    }
    return row;
}

void TParamGridView::drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    if (!FModel->bIsCommandRow(AIndex)) {
        QTreeView::drawRow(APainter, AOption, AIndex);
        return;
    }
    // A command row: the caption cell where the tree puts it, then the row's editors over the value area.
    const QModelIndex row = AIndex.siblingAtColumn(0);
    const QRect caption = QTreeView::visualRect(row);
    drawBranches(APainter, QRect(0, AOption.rect.top(), caption.left(), AOption.rect.height()), row);
    auto paintCell = [&](const QModelIndex& ACell, const QRect& ARect) {
        QStyleOptionViewItem option = AOption;
        option.rect = ARect;
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (selectionModel() && selectionModel()->isSelected(ACell))
            option.state |= QStyle::State_Selected;
        if (ACell == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(APainter, option, ACell);
    };
    paintCell(row, QRect(caption.left(), caption.top(), columnViewportPosition(1) - caption.left(), caption.height()));
    for (int e = 0; e < FModel->EditorCount(row); ++e) {
        const QModelIndex cell = FModel->EditorIndex(row, e);
        paintCell(cell, EditorCellRect(cell));
    }
    // A thin line under the row, as between the cells of a grid.
    APainter->save();
    APainter->setPen(AOption.palette.color(QPalette::Midlight));
    APainter->drawLine(caption.left(), AOption.rect.bottom(), AOption.rect.right(), AOption.rect.bottom());
    APainter->drawLine(columnViewportPosition(1) - 1, AOption.rect.top(), columnViewportPosition(1) - 1, AOption.rect.bottom());
    APainter->restore();
}

QRect TParamGridView::ExpandButtonRect(const QModelIndex& ACatgRow) const
{
    if (!FModel->bIsCategoryRow(ACatgRow) || FModel->rowCount(ACatgRow.siblingAtColumn(0)) == 0)
        return {};
    // The branch indicator sits in the indentation step just left of the row's text.
    const QRect item = QTreeView::visualRect(ACatgRow.siblingAtColumn(0));
    if (!item.isValid())
        return {};
    return QRect(item.left() - indentation(), item.top(), indentation(), item.height());
}

void TParamGridView::mousePressEvent(QMouseEvent* AEvent)
{
    const QModelIndex hit = QTreeView::indexAt(AEvent->position().toPoint());
    const bool onButton = ExpandButtonRect(hit).contains(AEvent->position().toPoint());
    FExpandCatgRow = onButton ? QPersistentModelIndex(hit.siblingAtColumn(0)) : QPersistentModelIndex();
    QTreeView::mousePressEvent(AEvent);
    ForwardClickToEditor(AEvent->position().toPoint());
}

void TParamGridView::ForwardClickToEditor(const QPoint& APos)
{
    // The press that opened an editor also does what it would have done on the editor: choose the radio
    // button under it, or open the drop-down's list when it hit the button.
    QWidget* editor = indexWidget(indexAt(APos));
    if (!editor)
        return;
    const QPoint inEditor = editor->mapFrom(viewport(), APos);
    if (auto* radio = qobject_cast<QRadioButton*>(editor->childAt(inEditor))) {
        if (!radio->isChecked())
            radio->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        if (arrow.contains(inEditor))
            combo->showPopup();
    }
}

void TParamGridView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QTreeView::mouseReleaseEvent(AEvent);
    if (FExpandCatgRow.isValid()) {
        const QModelIndex catg = FExpandCatgRow;
        FExpandCatgRow = QPersistentModelIndex();
        emit CategoryExpandClicked(catg);
    }
    // The click marker goes to the editor under the mouse; the caption of a one-editor row is that editor's.
    const QModelIndex hit = indexAt(AEvent->position().toPoint());
    if (!hit.isValid()) {
        FModel->RowClicked({}, -1);
        return;
    }
    const QModelIndex row = hit.siblingAtColumn(0);
    int editor = hit.column() - 1;
    if (editor < 0 && FModel->EditorCount(row) == 1)
        editor = 0;
    FModel->RowClicked(row, editor);
}

QModelIndex TParamGridView::NextEditorCell(const QModelIndex& AFrom, int AiStep) const
{
    QModelIndex row = AFrom.isValid() ? AFrom.siblingAtColumn(0) : QModelIndex();
    int editor = AFrom.isValid() ? AFrom.column() - 1 + AiStep : 0;
    if (!row.isValid()) {
        row = FModel->index(0, 0);
        editor = 0;
        if (row.isValid() && FModel->EditorCount(row) > 0 && AiStep > 0)
            return FModel->EditorIndex(row, 0);
    }
    while (row.isValid()) {
        const int count = FModel->EditorCount(row);
        if (editor >= 0 && editor < count)
            return FModel->EditorIndex(row, editor);
        row = AiStep > 0 ? indexBelow(row) : indexAbove(row);
        editor = AiStep > 0 ? 0 : FModel->EditorCount(row) - 1;
    }
    return {};
}

QModelIndex TParamGridView::moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers)
{
    // Enter and Tab walk the editors in display order; categories and captions are passed over.
    if (AAction == MoveNext || AAction == MovePrevious) {
        const QModelIndex next = NextEditorCell(currentIndex(), AAction == MoveNext ? 1 : -1);
        return next.isValid() ? next : currentIndex();
    }
    return QTreeView::moveCursor(AAction, AModifiers);
}

void TParamGridView::ShowAnsweredRow(const QModelIndex& ACmdRow)
{
    if (!ACmdRow.isValid())
        return;
    // Only scrolled to: making it current would open an editor on every answer.
    scrollTo(ACmdRow.siblingAtColumn(0));
}
