#pragma once
// TFlowLayout: lays its items out left to right and starts a further row where the next item would not fit,
// so a row of buttons grows in height instead of hiding buttons past the edge. Items keep their size hints
// (a button's minimum width widens it). A separator keeps its width between items on a row but takes no
// room where it would start a row, so rows begin flush at the left margin.
#include <QLayout>
#include <QSet>

class TFlowLayout : public QLayout {
public:
    TFlowLayout(QWidget* AParent, int AiHSpacing, int AiVSpacing);
    ~TFlowLayout() override;

    // Appends `AWidget` as a separator (see above).
    void AddSeparator(QWidget* AWidget);

    void addItem(QLayoutItem* AItem) override;
    int count() const override;
    QLayoutItem* itemAt(int AiIndex) const override;
    QLayoutItem* takeAt(int AiIndex) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int AiWidth) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& ARect) override;

private:
    // Places the items in `ARect` (only measures when `AbApply` is false); returns the height used.
    int DoLayout(const QRect& ARect, bool AbApply) const;
    bool bSeparator(const QLayoutItem* AItem) const;

    QList<QLayoutItem*> FItems;
    QSet<const QWidget*> FSeparators;
    int FiHSpacing;
    int FiVSpacing;
};
