/*
 * Lays items out in rows by their size hints, wrapping to a new row when the next item would not
 * fit. setGeometry and heightForWidth share one pass, DoLayout, which places items only when asked
 * and otherwise just measures. This means the height reported for a width is the height
 * setGeometry later uses. The layout owns the items in FItems and deletes them. Widgets added
 * through AddSeparator are also kept in FSeparators, and takeAt drops them from that set, so the
 * set only names widgets still laid out.
 */
#include "uFlowLayout.h"

#include <QWidget>

TFlowLayout::TFlowLayout(QWidget* AParent, int AiHSpacing, int AiVSpacing)
    : QLayout(AParent), FiHSpacing(AiHSpacing), FiVSpacing(AiVSpacing)
{
}

TFlowLayout::~TFlowLayout()
{
    // takeAt also clears each item's separator mark. The loop ends when takeAt(0) returns null on
    // the empty list.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::AddSeparator(QWidget* AWidget)
{
    FSeparators.insert(AWidget);
    addWidget(AWidget);
}

void TFlowLayout::addItem(QLayoutItem* AItem) { FItems.append(AItem); }

int TFlowLayout::count() const { return int(FItems.size()); }

// QList::value gives null for an index out of range, which is what QLayout expects from itemAt.
QLayoutItem* TFlowLayout::itemAt(int AiIndex) const { return FItems.value(AiIndex); }

QLayoutItem* TFlowLayout::takeAt(int AiIndex)
{
    if (AiIndex < 0 || AiIndex >= FItems.size())
        return nullptr;
    QLayoutItem* item = FItems.takeAt(AiIndex);
    FSeparators.remove(item->widget());
    return item;
}

Qt::Orientations TFlowLayout::expandingDirections() const { return {}; }

bool TFlowLayout::hasHeightForWidth() const { return true; }

int TFlowLayout::heightForWidth(int AiWidth) const { return DoLayout(QRect(0, 0, AiWidth, 0), false); }

QSize TFlowLayout::minimumSize() const
{
    // As narrow as the widest item: everything else can go onto further rows.
    QSize size;
    for (const QLayoutItem* item : FItems)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        // Spacing goes only between visible items. Hints of 80 and 60 with spacing 6 give a width
        // of 146.
        width += (width > 0 ? FiHSpacing : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& ARect)
{
    QLayout::setGeometry(ARect);
    DoLayout(ARect, true);
}

bool TFlowLayout::bSeparator(const QLayoutItem* AItem) const { return FSeparators.contains(AItem->widget()); }

int TFlowLayout::DoLayout(const QRect& ARect, bool AbApply) const
{
    const QRect area = ARect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Wraps only when the row already holds something, so an item wider than the area still
        // gets placed on a row of its own. right()+1 is the first pixel past the area.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + FiVSpacing;
            rowHeight = 0;
        }
        // A separator where a row starts sits under the item that follows it.
        if (x == area.x() && bSeparator(item)) {
            // The separator is placed but x stays at the row start, so the next item takes the
            // same spot.
            if (AbApply)
                item->setGeometry(QRect(QPoint(x, y), size));
            continue;
        }
        if (AbApply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + FiHSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // Height is measured from the rect's top, and y already includes the top margin. With margins
    // of 9, one row 30 high and a rect at y 0, this gives 9 + 30 + 9 = 48.
    return y + rowHeight - ARect.y() + m.bottom();
}
