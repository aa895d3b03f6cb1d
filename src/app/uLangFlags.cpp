/*
 * Draws each flag icon by hand into a 30 by 20 pixmap with QPainter. LanguageFlag makes a
 * transparent pixmap and hands the painter to Draw. Draw switches on the locale identifier and
 * paints the flag from filled rectangles, the Bands helper, the Star helper and ellipses. An
 * identifier Draw does not know gives a null icon. A known flag gets a faint one-pixel frame
 * before the pixmap becomes the icon.
 */
#include "uLangFlags.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {
constexpr int ciWidth = 30;
constexpr int ciHeight = 20;

// Horizontal or vertical bands of the given relative sizes and colours.
void Bands(QPainter& APainter, Qt::Orientation AOrientation, std::initializer_list<std::pair<int, QColor>> ABands)
{
    // Band sizes are relative weights, and their sum divides the flag's height or width.
    int total = 0;
    for (const auto& band : ABands)
        total += band.first;
    const int length = AOrientation == Qt::Horizontal ? ciHeight : ciWidth;
    int from = 0;
    int units = 0;
    for (const auto& [size, colour] : ABands) {
        units += size;
        // Each band ends at its cumulative share using integer division, so rounding never adds up
        // and the last band always ends exactly at the edge. Weights 1, 2, 1 over 20 px give ends
        // at 5, 15 and 20. Thirteen equal bands give ends at 1, 3, 4, 6 and so on up to 20, so
        // each band is 1 or 2 px.
        const int to = length * units / total;
        if (AOrientation == Qt::Horizontal)
            APainter.fillRect(0, from, ciWidth, to - from, colour);
        else
            APainter.fillRect(from, 0, to - from, ciHeight, colour);
        from = to;
    }
}

void Star(QPainter& APainter, QPointF ACentre, qreal ARadius, const QColor& AColour)
{
    QPainterPath path;
    // Ten points alternate between the outer radius and 0.4 of it, 36 degrees apart. They start
    // straight up at -90 degrees, because y grows downward. Closing the path gives a five-pointed
    // star.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? ARadius : ARadius * 0.4;
        const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF point(ACentre.x() + radius * qCos(angle), ACentre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    APainter.fillPath(path, AColour);
}

// Returns true when the identifier has a flag. Each flag paints over the whole 30 by 20 area. The
// shared colours are reused by several cases.
bool Draw(QPainter& p, qint32 AiLocale)
{
    const QColor red(0xDE, 0x29, 0x10), white(Qt::white), yellow(0xFF, 0xDE, 0x00);
    switch (AiLocale) {
    case 2052:  // China
        p.fillRect(0, 0, ciWidth, ciHeight, red);
        Star(p, {5, 5}, 3.2, yellow);
        for (const QPointF centre : {QPointF(10, 2), QPointF(12, 4.2), QPointF(12, 7), QPointF(10, 9)})
            Star(p, centre, 1.1, yellow);
        return true;
    case 1028:  // Taiwan
        p.fillRect(0, 0, ciWidth, ciHeight, QColor(0xFE, 0x00, 0x00));
        p.fillRect(0, 0, ciWidth / 2, ciHeight / 2, QColor(0x00, 0x00, 0x95));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(7.5, 5), 2.6, 2.6);
        return true;
    case 1033: {  // United States
        Bands(p, Qt::Horizontal, {{1, red}, {1, white}, {1, red}, {1, white}, {1, red}, {1, white}, {1, red},
                                  {1, white}, {1, red}, {1, white}, {1, red}, {1, white}, {1, red}});
        p.fillRect(0, 0, 12, 11, QColor(0x3C, 0x3B, 0x6E));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawEllipse(QPointF(1.8 + col * 2.8 + (row % 2) * 1.2, 1.6 + row * 2.6), 0.6, 0.6);
        return true;
    }
    case 1031:  // Germany
        Bands(p, Qt::Horizontal, {{1, Qt::black}, {1, red}, {1, QColor(0xFF, 0xCE, 0x00)}});
        return true;
    case 1036:  // France
        Bands(p, Qt::Vertical, {{1, QColor(0x00, 0x23, 0x95)}, {1, white}, {1, QColor(0xED, 0x29, 0x39)}});
        return true;
    case 1049:  // Russia
        Bands(p, Qt::Horizontal, {{1, white}, {1, QColor(0x00, 0x39, 0xA6)}, {1, QColor(0xD5, 0x2B, 0x1E)}});
        return true;
    case 2070:  // Portugal
        Bands(p, Qt::Vertical, {{2, QColor(0x04, 0x6A, 0x38)}, {3, QColor(0xDA, 0x29, 0x1C)}});
        p.setPen(QPen(yellow, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 10), 3.5, 3.5);
        return true;
    case 3082:  // Spain
        Bands(p, Qt::Horizontal, {{1, QColor(0xAA, 0x15, 0x1B)}, {2, QColor(0xF1, 0xBF, 0x00)}, {1, QColor(0xAA, 0x15, 0x1B)}});
        return true;
    default:
        return false;
    }
}
} // namespace

QIcon LanguageFlag(qint32 AiLocale)
{
    QPixmap pixmap(ciWidth, ciHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An unknown identifier returns before the frame is drawn. The painter on the stack ends when
    // it goes out of scope.
    if (!Draw(painter, AiLocale))
        return QIcon();
    // Half-pixel offsets put the one-pixel outline on whole pixels, so antialiasing does not smear
    // it over two.
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, ciWidth - 1, ciHeight - 1));
    // The painter must end before the pixmap is turned into the icon.
    painter.end();
    return QIcon(pixmap);
}
