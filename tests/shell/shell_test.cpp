// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "item_search.h"
#include "linked_views.h"
#include "patience.h"
#include "recording_model.h"
#include "shell/desktop_app.h"
#include "tray/popup_placement.h"
#include "tray/tray_icons.h"
#include "views/update_notice.h"
#include "views/welcome.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(PopupPlacement, NextToTheIconOrThePointerAndInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize popup(360, 500);
    struct Case {
        const char* what;
        // An empty rectangle means that the place of the icon is unknown and the pointer decides.
        QRect icon;
        // Left at the origin where the icon is given, since it has no say there.
        QPoint pointer;
        QPoint topLeft;
    };
    // Under the icon: its centre is 1012, minus half the popup's 360 gives 832, and the top is 24
    // plus a gap of 4. At the right edge 1910 - 180 = 1730 would stick out, so 1920 - 360 = 1560
    // is used. In the bottom corner the popup flips above the pointer: it ends on row 1078, where
    // merely pulling it inside would give 580 and cover the pointer.
    const Case cases[] = {
        {"top panel: under the icon, centred", {1000, 0, 24, 24}, {}, {832, 28}},
        {"bottom panel: above the icon", {1000, 1056, 24, 24}, {}, {832, 1056 - 4 - 500}},
        {"icon at the right edge: pulled in", {1900, 0, 20, 24}, {}, {1560, 28}},
        {"icon at the left edge", {0, 0, 24, 24}, {}, {0, 28}},
        {"no icon geometry: at the pointer", {}, {1500, 10}, {1320, 11}},
        {"pointer at the bottom right corner", {}, {1919, 1079}, {1560, 1079 - 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popupPlacement(c.icon, c.pointer, popup, screen).topLeft(), c.topLeft) << c.what;
    // A panel not at the origin (a second screen, a top bar) is respected.
    EXPECT_EQ(popupPlacement({}, {2000, 0}, popup, QRect(1920, 32, 1280, 1024)).topLeft(),
              QPoint(1920, 32));

    // The menu window without the icon's place keeps to the pointer's edge of the screen.
    const QRect belowTopBar(0, 32, 1920, 1048);
    // The pointer is in the upper part, so the window starts at 32, the top of the usable area,
    // and not just below the pointer at 121. Sideways it is centred on the pointer: 1500 - 180 =
    // 1320.
    EXPECT_EQ(panelPlacement({}, {1500, 120}, popup, belowTopBar).topLeft(), QPoint(1320, 32))
        << "the pointer on the host's menu under a top bar";
    // Flush with the lower edge, 1080 - 500 = 580, however far above that edge the pointer is.
    EXPECT_EQ(panelPlacement({}, {300, 1000}, popup, screen).topLeft(), QPoint(120, 580))
        << "a bottom panel";
    // With an icon the gap of 4 is back: 24 + 4 = 28.
    EXPECT_EQ(panelPlacement({1000, 0, 24, 24}, {}, popup, screen).topLeft(), QPoint(832, 28))
        << "with the icon's place, as a popup";
}

namespace {

// Measures a shape by its number of pixels that are more than half opaque, which leaves the faint
// edge of smooth drawing out. With redOnly a pixel must also have much red and little green, so
// white does not count.
int coverage(const QImage& image, bool redOnly) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && (!redOnly || (c.red() > 150 && c.green() < 100)))
                ++count;
        }
    return count;
}

} // namespace

TEST(TrayIconPictures, EmojiIsRedAndTheFilledHeartCoversMore) {
    ensureApp();
    // White ink has full green, so a heart drawn in it cannot be mistaken for the red emoji.
    const TrayInk white{QColor(255, 255, 255), {}};
    const QImage emoji = trayIconPicture(TrayIcon::RedHeartEmoji, white, 32);
    const QImage filled = trayIconPicture(TrayIcon::FilledHeart, white, 32);
    const QImage outlined = trayIconPicture(TrayIcon::OutlinedHeart, white, 32);
    EXPECT_GT(coverage(emoji, true), 100);
    EXPECT_EQ(coverage(filled, true), 0);
    // Half as much again is asked for: an outline of 200 pixels needs a filled heart of more than
    // 300.
    EXPECT_GT(coverage(filled, false), coverage(outlined, false) * 3 / 2);
    // Without this an empty outline would satisfy the comparison above.
    EXPECT_GT(coverage(outlined, false), 50);
    // The panel asks for small sizes, where the emoji font has no bitmaps of its own.
    EXPECT_GT(coverage(trayIconPicture(TrayIcon::RedHeartEmoji, white, 22), true), 60);
}

TEST(Welcome, ShownOnceAndClosedByReturn) {
    ensureApp();
    RecordingModel model;
    ViewHost host(model, false);
    Welcome welcome(host);

    bool shownBeforeTheWindow = false;
    // Both facts are read inside the signal, because after showOnce() the flag is set and the
    // window exists, and their order could no longer be told.
    QObject::connect(&model, &ViewModel::welcomeShownChanged,
                     [&] { shownBeforeTheWindow = model.welcomeShown() && !welcome.window(); });
    welcome.showOnce(model);
    EXPECT_TRUE(shownBeforeTheWindow);
    QQuickView* window = welcome.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 440);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Goes straight to the root item, so the window need not be active.
    QCoreApplication::sendEvent(window->rootObject(), &press);
    EXPECT_FALSE(window->isVisible());
    // Closing hides the window and keeps the object.
    EXPECT_EQ(welcome.window(), window);

    // The model already says that the welcome was shown, so this call must not bring the hidden
    // window back.
    welcome.showOnce(model);
    EXPECT_EQ(welcome.window(), window);
    EXPECT_FALSE(window->isVisible());
}

// Someone invited before the app was installed pastes the link into the first window; while
// the server of new codes does not work the window says so, and grows to say it.
TEST(Welcome, TakesAPastedInvitationLinkAndSaysWhatIsWrongWithTheServer) {
    ensureApp();
    RecordingModel model;
    ViewHost host(model, false);
    QStringList opened;
    // Records the link where the app would open it, so the test needs no invitation window.
    host.actions().onOpenInvitation = [&](const QString& link) { opened.append(link); };
    Welcome welcome(host);
    welcome.showOnce(model);
    QQuickView* window = welcome.window();
    ASSERT_TRUE(window);
    // The height is measured and the focus set below, both of which want a window that is really
    // up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* problem = named(window->rootObject(), u"welcomeServerProblem"_s);
    QQuickItem* field = named(window->rootObject(), u"invitationLinkField"_s);
    QQuickItem* open = named(window->rootObject(), u"openInvitationButton"_s);
    // Checked together before use, since a renamed item would otherwise end in a null pointer.
    ASSERT_TRUE(problem && field && open);
    EXPECT_FALSE(problem->isVisible());

    const int height = window->height();
    model.setServerProblem(u"Can't reach the server at 127.0.0.1:54321. To pair, open an "
                           u"invitation link, or choose a server with thrumlet --backend."_s);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(), model.serverProblem());
    // The text appears at once, but the height may follow in a later turn of the event loop, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->height() > height; },
                                thrumlet::testing::patient(2000)))
        << "the window grows to show it";

    field->setProperty("text", u"K7PQ2M"_s);
    EXPECT_FALSE(open->isEnabled()) << "a bare code is not a link";
    // Spaces and a line break around the link, as copying often leaves them, must not disable the
    // button. The link that arrives below has lost them.
    field->setProperty("text", u"  thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k \n"_s);
    EXPECT_TRUE(open->isEnabled());
    // The key is sent to the window this time, which passes it on to the item with the focus.
    field->forceActiveFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    EXPECT_EQ(opened, QStringList{u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k"_s});
    EXPECT_FALSE(window->isVisible()) << "the invitation's own window takes over";
}

// A newer version offers its page and a way out; a check that found nothing has only "OK".
// A second answer reuses the window.
TEST(UpdateNotice, OffersTheDownloadPageOnlyForANewerVersion) {
    ensureApp();
    RecordingModel model;
    ViewHost host(model, false);
    UpdateNotice notice(host);

    struct Case {
        const char* what;
        // Empty when there is nothing newer; this alone decides which buttons appear, since both
        // cases show the same text.
        QUrl page;
        QString button;
        bool later;
    };
    const Case cases[] = {
        {"newer", QUrl(u"https://example.org/get"_s), u"Open download page"_s, true},
        {"up to date", QUrl(), u"OK"_s, false},
    };
    // Remembers the window of the first case, so that the second can be compared with it.
    QQuickView* first = nullptr;
    for (const Case& c : cases) {
        notice.show(u"Thrumlet 9.0 is available."_s, c.page);
        QQuickView* window = notice.window();
        ASSERT_TRUE(window && window->rootObject()) << c.what;
        if (!first)
            first = window;
        EXPECT_EQ(window, first) << c.what;
        EXPECT_TRUE(window->isVisible()) << c.what;
        EXPECT_EQ(window->title(), u"Thrumlet"_s);
        QQuickItem* root = window->rootObject();
        EXPECT_EQ(named(root, u"noticeMessage"_s)->property("text").toString(),
                  u"Thrumlet 9.0 is available."_s);
        EXPECT_EQ(named(root, u"noticeButton"_s)->property("text").toString(), c.button) << c.what;
        EXPECT_EQ(named(root, u"laterButton"_s)->isVisible(), c.later) << c.what;
    }

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(first->rootObject(), &escape);
    EXPECT_FALSE(first->isVisible());
    // Closing merely hides the notice; release() is what gives the window up.
    notice.release();
    EXPECT_FALSE(notice.window());
}

namespace {

// Stands in for the desktop's browser.
class OpenedPages : public QObject {
    Q_OBJECT

public:
    QList<QUrl> pages;

public slots:
    // QDesktopServices finds this by the name passed as a string, so it has to stay a slot of a
    // class with Q_OBJECT, and its name and parameter must match.
    void open(const QUrl& url) { pages.append(url); }
};

} // namespace

// The download button opens the feed's page and closes the notice; the feed's text is shown as
// typed, so markup in a version neither styles the notice nor fetches what it names.
TEST(UpdateNotice, TheDownloadButtonOpensThePageAndTheFeedsTextStaysPlain) {
    ensureApp();
    RecordingModel model;
    ViewHost host(model, false);
    UpdateNotice notice(host);
    OpenedPages browser;
    // The handler holds for the whole process, so it is taken back at the end and later tests are
    // not affected.
    QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");

    const QUrl page(u"https://example.org/get"_s);
    notice.show(u"Thrumlet 9.0 is available."_s, page);
    // These items stay valid over the second show(), because the notice reuses its window.
    QQuickItem* root = notice.window()->rootObject();
    QQuickItem* message = named(root, u"noticeMessage"_s);
    const qreal plainWidth = message->property("contentWidth").toReal();
    notice.show(u"Thrumlet <b>9.0</b> is available."_s, page);
    // Not enough by itself: the property returns the source text even when the markup is applied.
    EXPECT_EQ(message->property("text").toString(), u"Thrumlet <b>9.0</b> is available."_s);
    // Drawn as typed, the tags add seven characters to the line. Applied, they would only make
    // "9.0" bold, which the margin of 10 is there to tell apart.
    EXPECT_GT(message->property("contentWidth").toReal(), plainWidth + 10)
        << "the tags are drawn, not applied";

    // Raises the button's signal directly, so no mouse position has to be worked out.
    QMetaObject::invokeMethod(named(root, u"noticeButton"_s), "clicked");
    EXPECT_EQ(browser.pages, QList<QUrl>{page});
    EXPECT_FALSE(notice.window()->isVisible());
    QDesktopServices::unsetUrlHandler(u"https"_s);
}

namespace {

// Collects visible views by asking Qt, whoever made them. Their order is not fixed, so callers
// that take the first must work with either window.
std::vector<QQuickView*> shownViews() {
    std::vector<QQuickView*> views;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* view = qobject_cast<QQuickView*>(window); view && view->isVisible())
            views.push_back(view);
    return views;
}

} // namespace

// Offscreen there is no tray: the menu window opens at the start, like the welcome on a first
// start, and both are released once closed for a while.
TEST(DesktopApp, ViewsExistOnlyFromTheirFirstShowingUntilAWhileAfterTheyClose) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Dad"_s);
    // The 500 ms are how long closed views are kept; the waits below are chosen around that.
    DesktopApp desktop(model,
                       {QUrl(u"http://127.0.0.1:9/feed.json"_s), u"1.0.0"_s, 500ms, linkedViews()});
    EXPECT_FALSE(desktop.viewsLoaded()) << "nothing is built before the start";
    desktop.start();
    ASSERT_EQ(shownViews().size(), 2u) << "the menu window and the welcome";
    EXPECT_TRUE(desktop.viewsLoaded());

    shownViews().front()->close();
    // Longer than the 500 ms, so the closed window alone would have been released by now if the
    // open one did not hold both.
    QTest::qWait(700);
    EXPECT_TRUE(desktop.viewsLoaded()) << "kept while the other window is open";
    // The list is made anew, so its first entry is now the window that is still open.
    shownViews().front()->close();
    // Well inside the 500 ms, so the views must still be there.
    QTest::qWait(100);
    EXPECT_TRUE(desktop.viewsLoaded()) << "kept for a while after closing";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !desktop.viewsLoaded(); }, thrumlet::testing::patient(2000)));
    // Released means destroyed: this list would also contain hidden windows.
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());

    // Set while no window exists, so it is the opening that clears it.
    model.setGlow(true);
    desktop.open();
    const std::vector<QQuickView*> reopened = shownViews();
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened.front()->title(), u"Thrumlet"_s);
    ASSERT_TRUE(reopened.front()->rootObject()) << "built again";
    EXPECT_FALSE(model.glow());
    model.setGlow(true);
    // Checked without a wait in between: the glow is cleared while the model is still announcing
    // it.
    EXPECT_FALSE(model.glow()) << "a heartbeat arriving while the window is open is seen there";
    reopened.front()->close();
    desktop.open();
    // Waits past the 500 ms counted from the close, so a release that the reopening failed to call
    // off would show here.
    QTest::qWait(700);
    EXPECT_TRUE(desktop.viewsLoaded()) << "opening again in time keeps the window";
}

// A broken installation without its windows still starts: the model runs, nothing is shown and
// opening asks for the module once, not on every click.
TEST(DesktopApp, WithoutTheViewsModuleTheAppRunsOnAndSaysWhy) {
    ensureApp();
    RecordingModel model;
    int asked = 0;
    // The loader reports failure by returning null and puts the reason into the string it is
    // given.
    DesktopApp desktop(model, {QUrl(u"http://127.0.0.1:9/feed.json"_s), u"1.0.0"_s, 500ms,
                               [&](QString* problem) -> const ViewsModule* {
                                   ++asked;
                                   *problem = u"no such file"_s;
                                   return nullptr;
                               }});
    desktop.start();
    desktop.open();
    desktop.open();
    EXPECT_FALSE(desktop.viewsLoaded());
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    // The start has already asked, since without a tray it wants to open the window. The failure
    // is remembered, so the two later calls do not reach the loader.
    EXPECT_EQ(asked, 1);
}

#include "shell_test.moc"
