// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <QObject>
#include <memory>

namespace thrumlet {

// Whether the desktop wants dark windows: its stated colour scheme when there is one, else the
// lightness of the application palette. Follows changes of either.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearance(std::unique_ptr<ColorSchemePreference> preference,
                               QObject* parent = nullptr);

    bool dark() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ColorSchemePreference> preference_;
};

} // namespace thrumlet
