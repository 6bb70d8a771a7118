// SPDX-License-Identifier: MIT
#pragma once

#include "tray/tray_menu.h"

#include <QPalette>
#include <QRasterWindow>
#include <optional>

namespace thrumlet {

// The tray's menu as a small popup of its own, for trays that leave the menu to the app: the
// items under the pointer, chosen by click or with Up, Down and Return; gone on Escape, a click
// elsewhere or when it loses focus.
class TrayPopupMenu : public QRasterWindow {
    Q_OBJECT

public:
    TrayPopupMenu();

    // Shows `items` at `pointer`, inside that screen's available area.
    void popup(TrayMenuItems items, const QPalette& palette, QPoint pointer);
    std::optional<qsizetype> highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect itemRect(qsizetype index) const;
    std::optional<qsizetype> itemAt(QPointF point) const;
    void highlight(std::optional<qsizetype> index);
    void choose(qsizetype index);
    void dismiss();

    TrayMenuItems items_;
    QPalette palette_;
    std::optional<qsizetype> highlighted_;
    bool grabbed_ = false;
    // Whether a release may choose: after a move or a press inside.
    bool armed_ = false;
};

} // namespace thrumlet
