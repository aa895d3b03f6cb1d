#pragma once
// TParamEditorDelegate: the parameter grid's cells. Painted from the model while idle (a drop-down with its
// button, radio buttons in two columns, plain text; the "," between a row's editors; the click marker), and
// an in-place editor of the cell's kind while one is edited: an editable QComboBox with the options, a
// two-column radio group, or a QLineEdit. Enter and Tab commit and move on to the next cell.
#include <QStyledItemDelegate>

class QButtonGroup;

// Radio buttons in two columns; its value is the caption of the chosen button (empty while none is).
class TRadioGroupEditor : public QWidget {
    Q_OBJECT
public:
    TRadioGroupEditor(const QStringList& AOptions, QWidget* AParent = nullptr);
    QString sValue() const;
    void setsValue(const QString& AsValue);
signals:
    void ValueChosen();

private:
    QButtonGroup* FGroup;
};

class TParamEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width kept free at the left of every editor cell but a row's first for the "," separator.
    static int SeparatorWidth(const QFontMetrics& AMetrics);

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override;
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override;
    void updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    static QRect ContentRect(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex);
    QWidget* EditorOf(QObject* AWatched) const;
    void PaintRadios(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const;
    void PaintCombo(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const;
    void PaintMarker(QPainter* APainter, const QRect& ARect) const;
};
