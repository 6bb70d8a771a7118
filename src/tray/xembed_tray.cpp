// SPDX-License-Identifier: MIT
#include "tray/xembed_tray.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QtMath>
#include <cstdlib>

namespace thrumlet {

namespace {

constexpr uint32_t requestDock = 0;
constexpr uint32_t xembedVersion = 0;
constexpr uint32_t xembedMapped = 1;
// In the screen's pixels: a tray sizes its icons in those, whatever the app's scale, and a
// window hinted at twice the size would be given its height only.
constexpr int iconSize = 22;
constexpr std::chrono::milliseconds toolTipDelay(700);

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_screen_t* screenNumbered(xcb_connection_t* connection, int number) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it), --number)
        if (number == 0)
            return it.data;
    return nullptr;
}

// The depth of `visual` on `screen`, 0 when the screen has no such visual.
uint8_t depthOf(xcb_screen_t* screen, xcb_visualid_t visual) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == visual)
                return depths.data->depth;
    return 0;
}

void addEventMask(xcb_connection_t* connection, xcb_window_t window, uint32_t mask) {
    const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr));
    if (!attributes)
        return;
    const uint32_t events = attributes->your_event_mask | mask;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
}

QColor averageColour(const QImage& image) {
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    const qint64 count = qMax<qint64>(1, qint64(image.width()) * image.height());
    return QColor(int(red / count), int(green / count), int(blue / count));
}

} // namespace

std::unique_ptr<XEmbedTray> XEmbedTray::find() {
    std::unique_ptr<XEmbedTray> tray = watch();
    return tray && tray->shown() ? std::move(tray) : nullptr;
}

std::unique_ptr<XEmbedTray> XEmbedTray::watch() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    char* host = nullptr;
    int display = 0;
    int screenNumber = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screenNumber))
        screenNumber = 0;
    std::free(host);
    xcb_screen_t* screen = screenNumbered(connection, screenNumber);
    if (!screen)
        return nullptr;
    Atoms atoms;
    atoms.selection = intern(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    atoms.opcode = intern(connection, "_NET_SYSTEM_TRAY_OPCODE");
    atoms.manager = intern(connection, "MANAGER");
    atoms.xembedInfo = intern(connection, "_XEMBED_INFO");
    atoms.visual = intern(connection, "_NET_SYSTEM_TRAY_VISUAL");
    atoms.colors = intern(connection, "_NET_SYSTEM_TRAY_COLORS");
    return std::unique_ptr<XEmbedTray>(new XEmbedTray(connection, screen, atoms));
}

XEmbedTray::XEmbedTray(xcb_connection_t* connection, xcb_screen_t* screen, const Atoms& atoms)
    : connection_(connection), screen_(screen), root_(screen->root), atoms_(atoms), window_(*this) {
    // A new tray announces itself on the root window.
    addEventMask(connection_, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    qGuiApp->installNativeEventFilter(this);
    followManager();
    dock();
}

XEmbedTray::~XEmbedTray() {
    qGuiApp->removeNativeEventFilter(this);
}

void XEmbedTray::setIcon(TrayIcon icon) {
    window_.icon = icon;
    window_.update();
}

QRect XEmbedTray::geometry() const {
    if (!window_.isVisible() || manager_ == XCB_NONE)
        return {};
    const ReplyPointer<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, windowId(), root_, 0, 0), nullptr));
    const ReplyPointer<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, windowId()), nullptr));
    if (!place || !size)
        return {};
    const qreal ratio = window_.devicePixelRatio();
    return QRectF(place->dst_x / ratio, place->dst_y / ratio, size->width / ratio,
                  size->height / ratio)
        .toRect();
}

xcb_window_t XEmbedTray::windowId() const {
    return static_cast<xcb_window_t>(window_.winId());
}

// The tray's owner, watched so that the icon hides when it goes.
void XEmbedTray::followManager() {
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_.selection), nullptr));
    manager_ = owner ? owner->owner : XCB_NONE;
    if (manager_ != XCB_NONE)
        addEventMask(connection_, manager_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void XEmbedTray::dock() {
    if (manager_ == XCB_NONE)
        return;
    bool translucent = false;
    const ReplyPointer<xcb_get_property_reply_t> visual(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, manager_, atoms_.visual, XCB_ATOM_VISUALID, 0, 1),
        nullptr));
    if (visual && xcb_get_property_value_length(visual.get()) == 4) {
        const auto id = *static_cast<const xcb_visualid_t*>(xcb_get_property_value(visual.get()));
        translucent = depthOf(screen_, id) == 32;
    }
    // The window's visual is chosen when it is made, so a tray of another kind needs a new one.
    if (window_.handle() && translucent != window_.translucent)
        window_.destroy();
    if (!window_.handle()) {
        // The tray takes the window at the size it has, and the last one may have changed it.
        window_.resize(window_.logicalIconSize());
        window_.translucent = translucent;
        QSurfaceFormat format = window_.format();
        format.setAlphaBufferSize(translucent ? 8 : 0);
        window_.setFormat(format);
        window_.create();
        if (!translucent) {
            const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
            xcb_change_window_attributes(connection_, windowId(), XCB_CW_BACK_PIXMAP,
                                         &parentRelative);
        }
    }
    writeSizeHints();
    const uint32_t info[] = {xembedVersion, xembedMapped};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, windowId(), atoms_.xembedInfo,
                        atoms_.xembedInfo, 32, 2, info);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = manager_;
    request.type = atoms_.opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = requestDock;
    request.data.data32[2] = windowId();
    xcb_send_event(connection_, 0, manager_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection_);
}

// The tray sizes the window from its size hints as it takes it, and Qt sets them only on
// showing.
void XEmbedTray::writeSizeHints() {
    constexpr uint32_t minimumSizeGiven = 16;
    uint32_t hints[18] = {minimumSizeGiven};
    hints[5] = hints[6] = iconSize;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, windowId(), XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

std::optional<QColor> XEmbedTray::trayForeground() const {
    if (manager_ == XCB_NONE)
        return std::nullopt;
    const ReplyPointer<xcb_get_property_reply_t> colours(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, manager_, atoms_.colors, XCB_ATOM_CARDINAL, 0, 12),
        nullptr));
    if (!colours || colours->format != 32 || xcb_get_property_value_length(colours.get()) < 12)
        return std::nullopt;
    // Foreground, error, warning and success, each as red, green and blue of 16 bits.
    const auto* rgb = static_cast<const uint32_t*>(xcb_get_property_value(colours.get()));
    return QColor::fromRgba64(static_cast<quint16>(rgb[0]), static_cast<quint16>(rgb[1]),
                              static_cast<quint16>(rgb[2]));
}

bool XEmbedTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* announcement = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (announcement->type == atoms_.manager &&
            announcement->data.data32[1] == atoms_.selection) {
            followManager();
            dock();
            emit shownChanged();
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // Shown only once in the tray: mapped where it was, it would seem unmapped to the tray
        // when taken, and stay a sliver.
        const auto* moved = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (window_.handle() && moved->window == windowId() && moved->parent != root_)
            window_.show();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        // The icon would be left on the bare desktop; the next tray gets a fresh window, as
        // trays take a window at the size the last one left it.
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == manager_) {
            manager_ = XCB_NONE;
            window_.destroy();
            emit shownChanged();
        }
        break;
    default:
        break;
    }
    return false;
}

XEmbedTray::IconWindow::IconWindow(XEmbedTray& tray) : tray_(tray) {
    hover_.setSingleShot(true);
    hover_.setInterval(toolTipDelay);
    QObject::connect(&hover_, &QTimer::timeout, this, [this] { showToolTip(); });
    setTitle(QStringLiteral("Thrumlet"));
    // Focus given on a click would go nowhere when the tray ends, and keys with it.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setMinimumSize(logicalIconSize());
    resize(logicalIconSize());
}

QSize XEmbedTray::IconWindow::logicalIconSize() const {
    const int side = qCeil(iconSize / devicePixelRatio());
    return {side, side};
}

// The heart takes its colour from the panel behind it: what the X server paints there, or the
// tray's own word on a tray with alpha, which shows nothing of itself to the icon.
void XEmbedTray::IconWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area(QPoint(), size());
    TrayInk ink = trayInkOnAnyPanel();
    if (translucent) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (const std::optional<QColor> foreground = tray_.trayForeground())
            ink = {*foreground, {}};
    } else if (const QImage background = trayBackground(); !background.isNull()) {
        painter.drawImage(area, background);
        ink = trayInkOn(averageColour(background));
    } else {
        painter.fillRect(area, QGuiApplication::palette().window());
        ink = trayInkOn(QGuiApplication::palette().window().color());
    }
    const int side = std::min(width(), height());
    const qreal ratio = devicePixelRatio();
    QImage picture = trayIconPicture(icon, ink, qRound(side * ratio));
    picture.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint((width() - side) / 2, (height() - side) / 2), picture);
}

// What the tray shows behind the window: the X server paints the parent's background into a
// window with a parent-relative background when it is cleared.
QImage XEmbedTray::IconWindow::trayBackground() {
    xcb_connection_t* connection = tray_.connection_;
    const xcb_window_t id = static_cast<xcb_window_t>(winId());
    const QSize pixels = size() * devicePixelRatio();
    xcb_clear_area(connection, 0, id, 0, 0, 0, 0);
    const ReplyPointer<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                          static_cast<uint16_t>(pixels.width()),
                                          static_cast<uint16_t>(pixels.height()), ~0u),
                            nullptr));
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < pixels.width() * pixels.height() * 4)
        return {};
    return QImage(xcb_get_image_data(image.get()), pixels.width(), pixels.height(),
                  pixels.width() * 4, QImage::Format_RGB32)
        .copy();
}

void XEmbedTray::IconWindow::mousePressEvent(QMouseEvent* event) {
    hideToolTip();
    const QPoint pointer = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton)
        emit tray_.activated(pointer);
    else if (event->button() == Qt::RightButton)
        emit tray_.menuRequested(pointer);
}

// Only a pointer moved onto the icon and resting there asks for the tip, not one the icon
// happened to appear under.
void XEmbedTray::IconWindow::mouseMoveEvent(QMouseEvent*) {
    if (!toolTip || !toolTip->isVisible())
        hover_.start();
}

bool XEmbedTray::IconWindow::event(QEvent* event) {
    if (event->type() == QEvent::Leave)
        hideToolTip();
    return QRasterWindow::event(event);
}

void XEmbedTray::IconWindow::showToolTip() {
    if (!toolTip)
        toolTip = std::make_unique<TrayToolTip>();
    toolTip->showFor((QStringList{QStringLiteral("Thrumlet")} + tray_.toolTipLines()).join(u'\n'),
                     tray_.geometry());
}

// A tip on screen follows what it says.
void XEmbedTray::toolTipChanged() {
    if (window_.toolTip && window_.toolTip->isVisible())
        window_.showToolTip();
}

void XEmbedTray::IconWindow::hideToolTip() {
    hover_.stop();
    if (toolTip)
        toolTip->hide();
}

} // namespace thrumlet
