// SPDX-License-Identifier: MIT
// The invitation's QR code as a phone's camera reads it: decoded by zbarimg, not by our own
// encoder's idea of itself.
#include "gui_application.h"
#include "linked_views.h"
#include "recording_model.h"
#include "shell/desktop_app.h"
#include "shell/qr_code.h"
#include "shell/qr_code_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What zbarimg reads in the picture; empty when it finds no code.
QString decoded(const QImage& picture) {
    // The directory and the picture in it vanish on return, so the process has to be finished by
    // then.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"code.png"_s);
    if (!picture.save(file))
        return {};
    QProcess zbar;
    // With --raw the bare content is printed, without the name of the code type in front.
    zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, file});
    // Also false when zbarimg cannot be started, so a computer without it fails the comparison
    // instead of passing quietly.
    if (!zbar.waitForFinished(20000))
        return {};
    // On success the output ends in a line break that is not part of the code: "abc\n" becomes
    // "abc". With another exit code nothing is cut off.
    return QString::fromUtf8(zbar.readAllStandardOutput()).chopped(zbar.exitCode() == 0 ? 1 : 0);
}

// The width counts pixels, not modules: four modules at 6 pixels each make 24.
bool whiteBorder(const QImage& picture, int width) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool border = x < width || y < width || x >= picture.width() - width ||
                                y >= picture.height() - width;
            // qRgb gives an opaque colour, so a transparent white pixel fails as well.
            if (border && picture.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        }
    return true;
}

// Asks Qt for its windows instead of the desktop, so a window left behind by mistake is counted
// too. Hidden ones are left out.
std::vector<QrCodeWindow*> qrCodeWindows() {
    std::vector<QrCodeWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* qr = qobject_cast<QrCodeWindow*>(window); qr && qr->isVisible())
            windows.push_back(qr);
    return windows;
}

} // namespace

TEST(QrCode, DecodesToTheLinkInsideItsQuietZone) {
    const QString longKey = u"eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."_s + QString(180, u'x');
    // The part before the key is 41 characters long, which the filling makes up to 2048; the
    // assertion below catches a change to one without the other.
    const QString longest =
        u"https://meet.example.org/join/K7PQ2M?key="_s + QString(2048 - 41, u'k');
    ASSERT_EQ(longest.size(), 2048);
    for (const QString& link :
         {u"https://meet.example.org/join/K7PQ2M"_s,
          u"thrumlet://join/K7PQ2M?backend=http%3A%2F%2F127.0.0.1%3A54321&key="_s + longKey,
          longest}) {
        // Names the failing link by its first 60 characters, since the longest would flood the
        // output.
        SCOPED_TRACE(link.left(60).toStdString());
        for (const int moduleSize : {2, 6}) {
            const QImage picture = qrCodeImage(link, moduleSize);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(decoded(picture), link);
            EXPECT_EQ(picture.width(), picture.height());
            // Version v is 17 + 4v modules wide, and four more on each side are left white.
            const int modules = picture.width() / moduleSize - 8;
            // The division above drops a remainder, so this check is what makes the module count
            // exact.
            EXPECT_EQ(picture.width() % moduleSize, 0);
            // A version 2 code at 6 pixels a module is (25 + 8) * 6 = 198 pixels wide; 198 / 6 - 8
            // gives 25 again, and 25 - 17 = 8 divides by 4.
            EXPECT_EQ((modules - 17) % 4, 0) << modules;
            EXPECT_TRUE(whiteBorder(picture, 4 * moduleSize));
        }
    }
    // Lower-case letters need byte mode, which ends at 2953 characters.
    EXPECT_TRUE(qrCodeImage(QString(3000, u'k'), 6).isNull()) << "more than any QR code holds";
    EXPECT_TRUE(qrCodeImage(u"https://meet.example.org/join/K7PQ2M"_s, 0).isNull());
}

// "Show QR code" in the card's menu reaches the shell, which shows the code's own link.
TEST(QrCode, TheDesktopShowsOneWindowPerCodeAskedForUntilItIsClosed) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    model.addPerson(u"X3RT9A"_s, u"Dad"_s);
    // The app is never started here, so showing a code has to work without its other windows.
    DesktopApp desktop(model,
                       {QUrl(u"http://127.0.0.1:9/feed.json"_s), u"1.0.0"_s, 500ms, linkedViews()});
    desktop.showQrCode(u"K7PQ2M"_s);
    ASSERT_EQ(qrCodeWindows().size(), 1u);
    QrCodeWindow* shown = qrCodeWindows().front();
    EXPECT_EQ(shown->title(), u"Invitation to K7PQ2M"_s);
    EXPECT_EQ(decoded(shown->picture()), model.invitationLink(u"K7PQ2M"_s));
    EXPECT_TRUE(model.invitationLink(u"K7PQ2M"_s).startsWith(u"thrumlet://join/K7PQ2M?"_s));

    desktop.showQrCode(u"X3RT9A"_s);
    ASSERT_EQ(qrCodeWindows().size(), 1u) << "the later one replaces it";
    // Fetched again, because the pointer from before may not outlive the replacement.
    shown = qrCodeWindows().front();
    EXPECT_EQ(decoded(shown->picture()), model.invitationLink(u"X3RT9A"_s));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Delivered directly to the window, so the test does not depend on which window has the focus.
    QGuiApplication::sendEvent(shown, &escape);
    EXPECT_TRUE(qrCodeWindows().empty()) << "Escape closes it";
    // The window is hidden at once but deleted later from the event loop, which needs a moment to
    // run. The loop below therefore looks at hidden windows too.
    QTest::qWait(50);
    for (QWindow* window : QGuiApplication::topLevelWindows())
        EXPECT_FALSE(qobject_cast<QrCodeWindow*>(window)) << "and it is gone";
}
