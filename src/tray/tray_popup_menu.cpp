// SPDX-License-Identifier: MIT
#include "tray/tray_popup_menu.h"

#include "tray/popup_placement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace thrumlet {

namespace {

// Lays out, paints and runs a tray menu in a raster window. popup() stores the items, resets the
// state of the last showing and sizes the window; the expose that follows takes the keyboard and
// mouse. Painting and hit testing share itemRect(), so a row is clicked where it is drawn. Keys
// and pointer both work through highlight() and choose(), and a choice, Escape, a press outside or
// lost focus ends in dismiss().
constexpr int frame = 4;
constexpr int itemHeight = 26;
constexpr int separatorHeight = 9;
constexpr int textPadding = 14;
constexpr int narrowest = 160;

int heightOf(const TrayMenuItem& item) {
    return item.isSeparator() ? separatorHeight : itemHeight;
}

} // namespace

TrayPopupMenu::TrayPopupMenu() {
    setFlags(Qt::Popup | Qt::FramelessWindowHint);
    setTitle(QStringLiteral("Thrumlet"));
}

void TrayPopupMenu::popup(TrayMenuItems items, const QPalette& palette, QPoint pointer) {
    items_ = std::move(items);
    palette_ = palette;
    highlighted_.reset();
    armed_ = false;
    const QFontMetrics metrics(QGuiApplication::font());
    int width = narrowest;
    int height = 2 * frame;
    for (const TrayMenuItem& item : items_) {
        // The widest text sets the width: one of 200 pixels gives 200 + 2 * (14 + 4) = 236, while
        // one under 124 leaves the minimum of 160.
        width = std::max(width, metrics.horizontalAdvance(item.text) + 2 * (textPadding + frame));
        height += heightOf(item);
    }
    // No screen is found for a point outside them all, so the primary one stands in.
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setScreen(screen);
    setGeometry(
        popupPlacement(QRect(), pointer, QSize(width, height), screen->availableGeometry()));
    // dismiss() leaves this set, so it is cleared here for the next expose to grab again.
    grabbed_ = false;
    show();
    requestActivate();
    update();
}

// Adds up the rows above, so `index` must be a valid one. With an item, a separator and an item,
// the third row starts at 4 + 26 + 9 = 39.
QRect TrayPopupMenu::itemRect(qsizetype index) const {
    int top = frame;
    for (qsizetype i = 0; i < index; ++i)
        top += heightOf(items_[i]);
    return QRect(frame, top, width() - 2 * frame, heightOf(items_[index]));
}

// Separators and disabled items are found too, so callers check selectable() themselves. A point
// on the frame gives nothing.
std::optional<qsizetype> TrayPopupMenu::itemAt(QPointF point) const {
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (itemRect(i).contains(point.toPoint()))
            return i;
    return std::nullopt;
}

void TrayPopupMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), palette_.color(QPalette::Window));
    painter.setPen(palette_.color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's size, so without the -1 its right
    // and bottom edges would fall outside the window.
    painter.drawRect(QRect(QPoint(), size()).adjusted(0, 0, -1, -1));
    painter.setFont(QGuiApplication::font());
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const TrayMenuItem& item = items_[i];
        const QRect place = itemRect(i);
        if (item.isSeparator()) {
            painter.setPen(palette_.color(QPalette::Mid));
            painter.drawLine(place.left() + textPadding / 2, place.center().y(),
                             place.right() - textPadding / 2, place.center().y());
            continue;
        }
        const bool lit = highlighted_ == i;
        if (lit)
            painter.fillRect(place, palette_.color(QPalette::Highlight));
        const QPalette::ColorGroup group = item.enabled ? QPalette::Active : QPalette::Disabled;
        painter.setPen(
            palette_.color(group, lit ? QPalette::HighlightedText : QPalette::WindowText));
        painter.drawText(place.adjusted(textPadding, 0, -textPadding, 0),
                         Qt::AlignVCenter | Qt::AlignLeft, item.text);
    }
}

// Keys and clicks elsewhere come here only while the popup holds the keyboard and pointer,
// which an X server grants once the window is on screen.
void TrayPopupMenu::exposeEvent(QExposeEvent* event) {
    QRasterWindow::exposeEvent(event);
    // Expose events also come on hiding and again while shown. A refused keyboard grab leaves
    // grabbed_ false, so the next expose tries again.
    if (isExposed() && !grabbed_) {
        grabbed_ = setKeyboardGrabEnabled(true);
        setMouseGrabEnabled(true);
    }
}

void TrayPopupMenu::focusOutEvent(QFocusEvent*) {
    dismiss();
}

void TrayPopupMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Up:
        highlight(nextSelectable(items_, highlighted_, -1));
        break;
    case Qt::Key_Down:
        highlight(nextSelectable(items_, highlighted_, 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted_)
            choose(*highlighted_);
        break;
    default:
        break;
    }
}

void TrayPopupMenu::mouseMoveEvent(QMouseEvent* event) {
    armed_ = true;
    const std::optional<qsizetype> under = itemAt(event->position());
    // Over a separator or disabled item the highlight is cleared, not left on the last row.
    highlight(under && items_[*under].selectable() ? under : std::nullopt);
}

void TrayPopupMenu::mousePressEvent(QMouseEvent* event) {
    // While the mouse is grabbed, presses elsewhere arrive here too, with positions outside the
    // window's rectangle.
    if (QRect(QPoint(), size()).contains(event->position().toPoint()))
        armed_ = true;
    else
        dismiss();
}

// The release of the click that opened the popup chooses nothing.
void TrayPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (!armed_)
        return;
    if (const std::optional<qsizetype> under = itemAt(event->position());
        under && items_[*under].selectable())
        choose(*under);
}

void TrayPopupMenu::highlight(std::optional<qsizetype> index) {
    // Pointer moves within one row end here without a repaint.
    if (index == highlighted_)
        return;
    highlighted_ = index;
    update();
}

// The popup goes before the item acts, since an action may open a window or quit.
void TrayPopupMenu::choose(qsizetype index) {
    // A copy, since the action may call popup() again and replace items_ while it runs.
    const std::function<void()> triggered = items_[index].triggered;
    dismiss();
    if (triggered)
        triggered();
}

void TrayPopupMenu::dismiss() {
    // Hiding the window can bring a loss of focus that calls this again; the second call stops
    // here.
    if (!isVisible())
        return;
    setKeyboardGrabEnabled(false);
    setMouseGrabEnabled(false);
    hide();
}

} // namespace thrumlet
