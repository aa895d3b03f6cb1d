/*
 * Paints and edits the value cells of the parameter grid. A cell past column 0 whose model data
 * has grEditorKind is drawn by hand: as an idle combo box, as radio buttons in two columns, or as
 * plain text. Each such cell after column 1 gets a comma separator on its left, and a corner
 * triangle when grMarked is set. Other cells use the default painting. createEditor builds a
 * matching QComboBox, TRadioGroupEditor or QLineEdit, and the delegate filters the editors' key
 * presses so that Enter and Tab commit and open the next cell while Backtab opens the previous
 * one. Painting and editor placement use the same ContentRect, so an open editor covers exactly
 * what was painted.
 */
#include "uParamEditors.h"

#include "uParamGridModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

namespace {
// A cell with no kind converts to 0.
int EditorKind(const QModelIndex& AIndex) { return AIndex.data(TParamGridModel::grEditorKind).toInt(); }
// Column 0 never holds an editor; other cells count only when the model gives them an editor kind.
bool bIsEditorCell(const QModelIndex& AIndex) { return AIndex.column() > 0 && AIndex.data(TParamGridModel::grEditorKind).isValid(); }
// Two buttons per line, rounded up: 5 options take 3 lines, and no options take 0.
int RadioRows(const QModelIndex& AIndex) { return int((AIndex.data(TParamGridModel::grOptions).toStringList().size() + 1) / 2); }
} // namespace

// ---- the radio group ----

TRadioGroupEditor::TRadioGroupEditor(const QStringList& AOptions, QWidget* AParent) : QWidget(AParent), FGroup(new QButtonGroup(this))
{
    // The group fills its own background, so the cell painted beneath does not show through the
    // gaps between buttons.
    setAutoFillBackground(true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setVerticalSpacing(0);
    // Each button's id is its option index. Option i sits at row i/2 and column i%2, so option 3
    // lands in row 1, column 1.
    for (int i = 0; i < AOptions.size(); ++i) {
        auto* button = new QRadioButton(AOptions[i], this);
        FGroup->addButton(button, i);
        layout->addWidget(button, i / 2, i % 2);
    }
    // idClicked fires only on clicks, not on setChecked, so loading a value emits nothing.
    connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroupEditor::ValueChosen);
    // Focusing the editor focuses its first button; with no options there is no proxy.
    if (!FGroup->buttons().isEmpty())
        setFocusProxy(FGroup->buttons().constFirst());
}

// An empty string when no button is checked.
QString TRadioGroupEditor::sValue() const { return FGroup->checkedButton() ? FGroup->checkedButton()->text() : QString(); }

void TRadioGroupEditor::setsValue(const QString& AsValue)
{
    // Exclusivity is turned off so every button can be unchecked; a value that matches no option
    // then leaves none checked.
    FGroup->setExclusive(false);
    for (QAbstractButton* b : FGroup->buttons())
        b->setChecked(b->text() == AsValue);
    FGroup->setExclusive(true);
    // Focus goes to the chosen button, so arrow keys start from there.
    if (FGroup->checkedButton())
        setFocusProxy(FGroup->checkedButton());
}

// ---- the delegate ----

int TParamEditorDelegate::SeparatorWidth(const QFontMetrics& AMetrics) { return AMetrics.horizontalAdvance(QLatin1Char(',')) + 6; }

// Used by both paint and updateEditorGeometry. Column 1 keeps its whole rect; later columns lose
// the separator's width, which is a comma's advance plus 6 (4 + 6 = 10 pixels for a 4-pixel
// comma).
QRect TParamEditorDelegate::ContentRect(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex)
{
    // A row's editors after its first leave room for the separator at their left.
    return AIndex.column() > 1 ? AOption.rect.adjusted(SeparatorWidth(AOption.fontMetrics), 0, 0, 0) : AOption.rect;
}

void TParamEditorDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // Column 0 and cells with no editor kind are painted the default way.
    if (!bIsEditorCell(AIndex)) {
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        return;
    }
    // The row's colour under the whole cell, separator included.
    if (const QVariant bg = AIndex.data(Qt::BackgroundRole); bg.canConvert<QBrush>())
        APainter->fillRect(AOption.rect, bg.value<QBrush>());
    // The comma sits in the separator strip, centred horizontally and 3 pixels above the bottom
    // edge.
    if (AIndex.column() > 1) {
        const QRect sep(AOption.rect.left(), AOption.rect.top(), SeparatorWidth(AOption.fontMetrics), AOption.rect.height() - 3);
        APainter->setPen(AOption.palette.color(QPalette::Text));
        APainter->drawText(sep, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral(","));
    }
    // A copy is made so that only the editor's own drawing is narrowed; the background and
    // separator above used the full rect.
    QStyleOptionViewItem option = AOption;
    option.rect = ContentRect(AOption, AIndex);
    switch (EditorKind(AIndex)) {
    case ekComboBox: PaintCombo(APainter, option, AIndex); break;
    case ekRadioGroup: PaintRadios(APainter, option, AIndex); break;
    default: {
        QStyleOptionViewItem text = option;
        initStyleOption(&text, AIndex);
        // The background was already filled across the whole cell, so the style must not paint it
        // again over the content area.
        text.backgroundBrush = Qt::NoBrush;
        const QWidget* widget = AOption.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &text, APainter, widget);
        break;
    }
    }
    // The marker is drawn last, in the content rect's corner, so that it sits on top of the
    // painted editor.
    if (AIndex.data(TParamGridModel::grMarked).toBool())
        PaintMarker(APainter, option.rect);
}

void TParamEditorDelegate::PaintCombo(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    const QWidget* widget = AOption.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionComboBox combo;
    // The combo is inset one pixel on each side inside the content rect.
    combo.rect = AOption.rect.adjusted(1, 1, -1, -1);
    combo.palette = AOption.palette;
    combo.fontMetrics = AOption.fontMetrics;
    // Only the enabled and focus states pass through; selection and hover do not change how the
    // combo is drawn.
    combo.state = AOption.state & (QStyle::State_Enabled | QStyle::State_HasFocus);
    combo.editable = false;  // the button is always shown; the text is painted, not edited, while idle
    combo.frame = false;
    combo.currentText = AIndex.data(Qt::DisplayRole).toString();
    // The frame and arrow are drawn first, then the current text as the label.
    style->drawComplexControl(QStyle::CC_ComboBox, &combo, APainter, widget);
    style->drawControl(QStyle::CE_ComboBoxLabel, &combo, APainter, widget);
}

void TParamEditorDelegate::PaintRadios(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    const QWidget* widget = AOption.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QStringList options = AIndex.data(TParamGridModel::grOptions).toStringList();
    const QString value = AIndex.data(Qt::EditRole).toString();
    // At least one line is used, so a cell without options does not divide by zero. A height of 66
    // split over 3 lines gives 22 pixels each.
    const int rows = qMax(1, RadioRows(AIndex));
    const int lineHeight = AOption.rect.height() / rows;
    const int half = AOption.rect.width() / 2;
    for (int i = 0; i < options.size(); ++i) {
        QStyleOptionButton button;
        // Option 2, for example, goes to the left half of the second line, 2 pixels in from the
        // edge and 2 pixels narrower than half the width.
        button.rect = QRect(AOption.rect.left() + 2 + (i % 2) * half, AOption.rect.top() + (i / 2) * lineHeight, half - 2, lineHeight);
        button.text = options[i];
        button.palette = AOption.palette;
        button.fontMetrics = AOption.fontMetrics;
        // The button whose text equals the cell's edit value is drawn checked.
        button.state = (AOption.state & QStyle::State_Enabled) | (options[i] == value ? QStyle::State_On : QStyle::State_Off);
        style->drawControl(QStyle::CE_RadioButton, &button, APainter, widget);
    }
}

void TParamEditorDelegate::PaintMarker(QPainter* APainter, const QRect& ARect) const
{
    // A small blue triangle in the cell's top right corner: the cell last clicked.
    const int side = qMin(9, ARect.height() / 2);
    QPainterPath path;
    path.moveTo(ARect.right() - side, ARect.top());
    path.lineTo(ARect.right(), ARect.top());
    path.lineTo(ARect.right(), ARect.top() + side);
    path.closeSubpath();
    // Saving and restoring the painter keeps antialiasing from affecting later painting in the
    // grid.
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing);
    APainter->fillPath(path, QColor(30, 100, 220));
    APainter->restore();
}

QSize TParamEditorDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
    // Room for an editor's frame; a radio group takes a line per two buttons.
    const int line = qMax(AOption.fontMetrics.height() + 10, 24);
    if (bIsEditorCell(AIndex) && EditorKind(AIndex) == ekRadioGroup)
        size.setHeight(qMax(1, RadioRows(AIndex)) * (AOption.fontMetrics.height() + 6));
    size.setHeight(qMax(size.height(), line));
    return size;
}

QWidget* TParamEditorDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex& AIndex) const
{
    // Returning null means no editor opens for column 0 or for cells with no editor kind.
    if (!bIsEditorCell(AIndex))
        return nullptr;
    const QStringList options = AIndex.data(TParamGridModel::grOptions).toStringList();
    QWidget* editor = nullptr;
    switch (EditorKind(AIndex)) {
    case ekComboBox: {
        auto* combo = new QComboBox(AParent);
        // The combo is editable, so values outside the list can be typed; NoInsert keeps typed
        // text out of the list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(options);
        // Picking an item commits it at once; a closed editor (hidden until it is deleted) commits nothing
        // when its line edit loses the focus afterwards.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            if (combo->isVisible())
                emit const_cast<TParamEditorDelegate*>(this)->commitData(combo);
        });
        // The line edit, not the combo, receives the key presses, so the filter is installed on
        // it.
        combo->lineEdit()->installEventFilter(const_cast<TParamEditorDelegate*>(this));
        editor = combo;
        break;
    }
    case ekRadioGroup: {
        auto* group = new TRadioGroupEditor(options, AParent);
        // A click on a radio button commits the value at once.
        connect(group, &TRadioGroupEditor::ValueChosen, this, [this, group] { emit const_cast<TParamEditorDelegate*>(this)->commitData(group); });
        // The filter goes on each radio button, since they receive the keys; the layout and the
        // button group are not widgets and are skipped.
        for (QObject* child : group->children())
            if (child->isWidgetType())
                child->installEventFilter(const_cast<TParamEditorDelegate*>(this));
        editor = group;
        break;
    }
    default: editor = new QLineEdit(AParent); break;
    }
    // The caption and the tooltip come from the model.
    editor->setAccessibleName(AIndex.data(TParamGridModel::grCaption).toString());
    editor->setToolTip(AIndex.data(Qt::ToolTipRole).toString());
    return editor;
}

void TParamEditorDelegate::setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const
{
    const QString value = AIndex.data(Qt::EditRole).toString();
    // setEditText shows the value even when it is not among the items.
    if (auto* combo = qobject_cast<QComboBox*>(AEditor))
        combo->setEditText(value);
    else if (auto* group = qobject_cast<TRadioGroupEditor*>(AEditor))
        group->setsValue(value);
    else if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        line->setText(value);
}

void TParamEditorDelegate::setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const
{
    // For an editable combo, currentText is what is in the edit field, whether typed or picked.
    if (auto* combo = qobject_cast<QComboBox*>(AEditor))
        AModel->setData(AIndex, combo->currentText(), Qt::EditRole);
    else if (auto* group = qobject_cast<TRadioGroupEditor*>(AEditor))
        AModel->setData(AIndex, group->sValue(), Qt::EditRole);
    else if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        AModel->setData(AIndex, line->text(), Qt::EditRole);
}

void TParamEditorDelegate::updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // The editor gets the same rect as painting uses, so it lands to the right of the separator.
    AEditor->setGeometry(ContentRect(AOption, AIndex));
}

QWidget* TParamEditorDelegate::EditorOf(QObject* AWatched) const
{
    // The combo box's line edit and the radio buttons report their keys for the editor they belong to.
    auto* widget = qobject_cast<QWidget*>(AWatched);
    // The combo's line edit and the radio buttons have the editor as their parent widget, so
    // events from them are handled for that editor.
    if (widget && (qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<TRadioGroupEditor*>(widget->parentWidget())))
        return widget->parentWidget();
    return widget;
}

bool TParamEditorDelegate::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    QWidget* editor = EditorOf(AWatched);
    // editor is null when the watched object is not a widget, so its keys pass untouched.
    if (AEvent->type() == QEvent::KeyPress && editor) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            // Enter moves on as Tab does: the value is committed and the next cell opens.
            emit commitData(editor);
            // The edit hint tells the view to open the next cell; returning true keeps the child
            // from handling the key itself.
            emit closeEditor(editor, EditNextItem);
            return true;
        }
        if (key == Qt::Key_Backtab) {
            emit commitData(editor);
            emit closeEditor(editor, EditPreviousItem);
            return true;
        }
    }
    // Focus and the other keys of a child are the editor's own business.
    if (editor != AWatched)
        return false;
    // Only the editor widget itself gets the base handling, such as Escape closing it and losing
    // focus committing it.
    return QStyledItemDelegate::eventFilter(AWatched, AEvent);
}
