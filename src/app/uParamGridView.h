#pragma once
// TParamGridView: the parameter grid on screen, a vertical property grid over TParamGridModel. Captions on
// the left at half the width, a command row's editors side by side on the right sharing the rest; category
// rows as headers across the width. Cells are painted and an editor opens on the cell being edited, so the
// cost does not grow with the rows off screen. A click on a category's expand button asks for its commands
// to be read; the grid follows the model's expanded states and its enabled state.
#include <QPersistentModelIndex>
#include <QTreeView>

class TParamGridModel;
class TParamEditorDelegate;

class TParamGridView : public QTreeView {
    Q_OBJECT
public:
    // The caption column's width before the first resize.
    static constexpr int ciInitialCaptionWidth = 208;

    TParamGridView(TParamGridModel* AModel, QWidget* AParent = nullptr);

    TParamGridModel* GridModel() const { return FModel; }
    int CaptionWidth() const;
    // Where the expand button of a category row sits (empty for other rows).
    QRect ExpandButtonRect(const QModelIndex& ACatgRow) const;

    QRect visualRect(const QModelIndex& AIndex) const override;
    QModelIndex indexAt(const QPoint& APoint) const override;

public slots:
    // An answer was written into this command row: it comes into view.
    void ShowAnsweredRow(const QModelIndex& ACmdRow);

signals:
    // The user clicked a category's expand button (the view has expanded or collapsed it already).
    void CategoryExpandClicked(const QModelIndex& ACatgRow);

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    QModelIndex moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) override;
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    void ForwardClickToEditor(const QPoint& APos);
    void ApplyModelLayout();
    void ApplyColumnWidths();
    void FollowExpanded(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight, const QList<int>& ARoles);
    void SpanCategories(const QModelIndex& AParent);
    // The editor cell after (AiStep 1) or before (-1) `AFrom` in display order, or invalid at the end.
    QModelIndex NextEditorCell(const QModelIndex& AFrom, int AiStep) const;
    QRect EditorCellRect(const QModelIndex& ACell) const;

    TParamGridModel* FModel;
    TParamEditorDelegate* FDelegate;
    QPersistentModelIndex FExpandCatgRow;  // the category whose expand button the last press hit
    int FiCaptionWidth = ciInitialCaptionWidth;
};
