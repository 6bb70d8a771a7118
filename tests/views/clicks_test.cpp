// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "item_search.h"
#include "patience.h"
#include "recording_model.h"
#include "views/view_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// The menu window in a real (offscreen) window, clicked where the user would click.
struct ShownMenu {
    // Returns once the window is exposed, because clicks and sizes mean nothing before the view
    // has been laid out.
    explicit ShownMenu(RecordingModel& model) : host(model, false), view(&host.engine(), nullptr) {
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(ViewHost::viewUrl(u"MenuView"_s));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Popups live in the window's overlay, beside the view, so search the whole window.
    QQuickItem* item(const QString& name) { return named(view.contentItem(), name); }
    // The place to click is a fraction of the item's size: {0.04, 0.04} in an item 200 wide and
    // high is 8 pixels in from its top left corner.
    void click(const QString& name, QPointF within = {0.5, 0.5}) {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF local(target->width() * within.x(), target->height() * within.y());
        QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    // Must stay above view, which is built on this host's engine: members are made in this order
    // and destroyed in reverse, so the engine outlives the view.
    ViewHost host;
    QQuickView view;
};

} // namespace

TEST(MenuClicks, EachControlCallsItsOneOperation) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    model.addPerson(u"X3RT9A"_s, u"Dad"_s);
    ShownMenu menu(model);

    struct Case {
        const char* control;
        QPointF within;
        QStringList calls;
    };
    // The order matters, because the cases share one model. The heart is pressed before any card
    // is selected, and the card selected here is the target of the last heart press in this test.
    const Case cases[] = {
        // The heart goes to the first person while no target is chosen.
        {"heartFace", {0.5, 0.5}, {u"send heartbeat K7PQ2M"_s}},
        // The square's corner is outside the disc.
        {"heartFace", {0.04, 0.04}, {}},
        {"chip-tap", {0.5, 0.5}, {u"send tap X3RT9A"_s}},
        {"card-X3RT9A", {0.3, 0.5}, {u"select X3RT9A"_s}},
        {"switchLabel", {0.5, 0.5}, {}},
        {"switchTrack", {0.9, 0.5}, {u"setOpenAtLogin true"_s}},
    };
    for (const auto& c : cases) {
        model.calls.clear();
        const QString name = QString::fromUtf8(c.control);
        if (name == u"chip-tap"_s) {
            // The chip of the second card.
            QQuickItem* card = menu.item(u"card-X3RT9A"_s);
            ASSERT_TRUE(card);
            // Looked up inside the card, as a search of the whole window is not tied to one
            // person.
            QQuickItem* chip = named(card, name);
            ASSERT_TRUE(chip);
            QTest::mouseClick(&menu.view, Qt::LeftButton, {},
                              chip->mapToScene({chip->width() / 2, chip->height() / 2}).toPoint());
        } else {
            menu.click(name, c.within);
        }
        EXPECT_EQ(model.calls, c.calls) << c.control;
    }
    // The receipts switch is on from the start, so a click turns it off.
    model.calls.clear();
    QQuickItem* receipts = menu.item(u"receiptsSwitch"_s);
    ASSERT_TRUE(receipts);
    // Both switches have a part with this name, so the search starts at the receipts switch.
    QQuickItem* track = named(receipts, u"switchTrack"_s);
    ASSERT_TRUE(track);
    QTest::mouseClick(&menu.view, Qt::LeftButton, {},
                      track->mapToScene({track->width() * 0.9, track->height() / 2}).toPoint());
    EXPECT_EQ(model.calls, QStringList{u"setSendsReceipts false"_s});

    // After the card was selected the heart follows the new target.
    model.calls.clear();
    menu.click(u"heartFace"_s);
    EXPECT_EQ(model.calls, QStringList{u"send heartbeat X3RT9A"_s});
}

TEST(MenuClicks, TheHeartSendsNothingWithoutAnyone) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    ShownMenu menu(model);
    model.setPeople({});
    // The heart is gone with the last person; nothing under its old place sends.
    EXPECT_FALSE(menu.item(u"heartFace"_s)->isVisible());
    EXPECT_TRUE(model.calls.isEmpty());
}

TEST(MenuClicks, TwoQuickHeartbeatsPulseAndSettleBackToRest) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    ShownMenu menu(model);
    QQuickItem* face = menu.item(u"heartFace"_s);
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->scale(), 1.0);

    menu.click(u"heartFace"_s);
    QTest::qWait(100);
    menu.click(u"heartFace"_s);
    // Both clicks count, even though the second comes while the first may still be showing.
    EXPECT_EQ(model.calls, QStringList(2, u"send heartbeat K7PQ2M"_s));
    double largest = 0;
    // Keeps the largest of ten samples taken 20 ms apart, since a single look could fall between
    // two beats. The limit of 1.05 lies above the 1.03 of a hovered heart, so hovering alone does
    // not pass.
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(20);
        largest = std::max(largest, face->scale());
    }
    EXPECT_GT(largest, 1.05) << "the disc beats";
    QTest::qWait(900);
    // At rest again, enlarged by 3 % for the pointer that still hovers over it.
    EXPECT_NEAR(face->scale(), 1.03, 1e-6) << "and comes back to rest";
}

TEST(MenuClicks, TheCardMenuCopiesTheInviteShowsItsQrCodeAndRemoves) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    ShownMenu menu(model);
    QStringList qrCodes;
    menu.host.actions().onShowQrCode = [&](const QString& code) { qrCodes.append(code); };
    // Some other text goes in first, so that what an earlier test copied cannot pass for the
    // invite.
    QGuiApplication::clipboard()->setText(u"something else"_s);

    // Opens the card's menu and clicks one entry, so each use starts from a closed menu. The
    // asserts leave just this lambda; the checks after each call show whether the entry did its
    // work.
    const auto choose = [&](const QString& entry) {
        QQuickItem* card = menu.item(u"card-K7PQ2M"_s);
        ASSERT_TRUE(card);
        QQuickItem* button = named(card, u"menuButton"_s);
        ASSERT_TRUE(button);
        QTest::mouseClick(
            &menu.view, Qt::LeftButton, {},
            button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        QQuickItem* item = nullptr;
        // The assignment is intended: the entry is stored as soon as the search finds it, and a
        // null keeps the wait going.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (item = menu.item(u"menuItem-"_s + entry)); },
                                    thrumlet::testing::patient(5000)));
        // An entry can exist before it has been laid out. With no width its middle would be its
        // left edge, and the click could miss.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->isVisible() && item->width() > 0; },
                                    thrumlet::testing::patient(5000)));
        QTest::qWait(300);
        QTest::mouseClick(&menu.view, Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    };
    choose(u"Copy invite for K7PQ2M"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The link is checked as well, because two empty texts would also be equal.
            return QGuiApplication::clipboard()->text() == model.inviteText(u"K7PQ2M"_s) &&
                   model.inviteText(u"K7PQ2M"_s).contains(u"thrumlet://join/K7PQ2M?"_s);
        },
        thrumlet::testing::patient(5000)));
    EXPECT_TRUE(model.calls.isEmpty()) << "the menu does not select the card";

    // Gives the menu time to close before it is opened again.
    QTest::qWait(300);
    choose(u"Show QR code"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qrCodes == QStringList{u"K7PQ2M"_s}; },
                                thrumlet::testing::patient(5000)));
    EXPECT_TRUE(model.calls.isEmpty());

    QTest::qWait(300);
    choose(u"Remove"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.calls == QStringList{u"remove K7PQ2M"_s}; },
                                thrumlet::testing::patient(5000)))
        << model.calls.join(u", "_s).toStdString();
}

namespace {

// A frame drawn: every layout asked for before it has been done, so items are where they show.
void settle(QQuickView& view) {
    // Set up before the update is asked for, so the frame cannot slip by unseen. If no frame comes
    // the wait just ends, and the caller goes on.
    QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
    view.update();
    frames.wait(patient(2000));
}

// Unlike ShownMenu::click, this waits for a frame first, takes an item already found and can hold
// the button down.
void press(QQuickView& view, QQuickItem* target, int holdMs = 0) {
    ASSERT_TRUE(target);
    settle(view);
    // Worked out once after settling and used for press and release alike, so the pointer stays
    // put even if the item changes size while held.
    const QPoint at = target->mapToScene({target->width() / 2, target->height() / 2}).toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, at);
    if (holdMs > 0)
        QTest::qWait(holdMs);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
}

// Gives what follows the first "tryRhythm ", which is 10 characters long, so "tryRhythm r:009"
// gives "r:009". The result is empty while no rhythm has been tried, and callers wait on that.
QString triedRhythm(const QStringList& calls) {
    for (const QString& call : calls)
        if (call.startsWith(u"tryRhythm "_s))
            return call.mid(10);
    return {};
}

} // namespace

// Held, the heart asks for a rhythm; the heart's presses, the pad's and the space bar are taps
// until the rhythm is full, which plays it back before anything is sent.
TEST(MenuClicks, ARhythmTappedAfterHoldingTheHeartIsHeardAndThenSent) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    ShownMenu menu(model);
    QQuickItem* face = menu.item(u"heartFace"_s);
    ASSERT_TRUE(face);
    press(menu.view, face, 900);
    EXPECT_TRUE(model.calls.isEmpty()) << "holding sends nothing";
    QQuickItem* pad = nullptr;
    // The pad is not there before the heart was held, so it is looked up until it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pad = menu.item(u"rhythmPad"_s)); }));
    EXPECT_TRUE(named(menu.item(u"card-K7PQ2M"_s), u"rhythmPad"_s)) << "on the target's card";

    // Four taps on the heart, three on the pad and two with the space bar make nine. Mixing them
    // shows that all three feed the same rhythm.
    for (int i = 0; i < 4; ++i) {
        press(menu.view, face);
        QTest::qWait(150);
    }
    for (int i = 0; i < 3; ++i) {
        press(menu.view, pad);
        QTest::qWait(150);
    }
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(&menu.view, Qt::Key_Space);
        QTest::qWait(150);
    }
    EXPECT_TRUE(triedRhythm(model.calls).isEmpty()) << "nine taps leave room for one more";
    QTest::keyClick(&menu.view, Qt::Key_Space);
    // Read without waiting: the tenth tap itself has to set off the playing.
    const QString code = triedRhythm(model.calls);
    // Two characters in front and three for each of the ten taps, 32 in all.
    ASSERT_EQ(code.size(), 2 + 3 * 10) << model.calls.join(u", "_s).toStdString();
    EXPECT_EQ(model.calls.size(), 1) << "the heart sent nothing while tapped";

    model.calls.clear();
    press(menu.view, menu.item(u"sendRhythm"_s));
    // What is sent must be the very code that was played, to the person whose card held the pad.
    EXPECT_EQ(model.calls, QStringList{u"send "_s + code + u" K7PQ2M"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.item(u"rhythmPad"_s); }));
    model.calls.clear();
    menu.click(u"heartFace"_s);
    EXPECT_EQ(model.calls, QStringList{u"send heartbeat K7PQ2M"_s})
        << "and the heart is itself again";
}

// From the card's menu: a rhythm that pauses out, kept under a name, becomes a chip on every
// card that sends it there, until it is removed.
TEST(MenuClicks, ARhythmKeptUnderANameBecomesAChipOnEveryCard) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    model.addPerson(u"X3RT9A"_s, u"Dad"_s);
    ShownMenu menu(model);
    QQuickItem* card = menu.item(u"card-X3RT9A"_s);
    ASSERT_TRUE(card);
    // Selecting the card is itself recorded as a call, which is why the calls are cleared before
    // the tapping starts.
    menu.click(u"card-X3RT9A"_s);
    press(menu.view, named(card, u"menuButton"_s));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            entry = menu.item(u"menuItem-Tap a rhythm…"_s);
            return entry && entry->isVisible() && entry->width() > 0;
        },
        patient(5000)));
    QTest::qWait(300);
    press(menu.view, entry);
    QQuickItem* pad = nullptr;
    // Searched inside this card, so a pad on the other person's card would not do.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (pad = named(card, u"rhythmPad"_s)); }, patient(5000)));
    model.calls.clear();
    press(menu.view, pad);
    // Long enough to part two taps, yet too short to end the rhythm.
    QTest::qWait(300);
    press(menu.view, pad);
    // No third tap comes, so the silence after the second has to end the rhythm by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !triedRhythm(model.calls).isEmpty(); }, 4000))
        << "a pause ends it";
    const QString code = triedRhythm(model.calls);
    EXPECT_TRUE(code.startsWith(u"r:009"_s)) << code.toStdString();
    // Two taps give 2 + 3 * 2 = 8 characters.
    EXPECT_EQ(code.size(), 2 + 3 * 2);

    press(menu.view, menu.item(u"keepRhythm"_s));
    // Typed without clicking a field first, so pressing the keep button must leave the name field
    // ready for keys. Return confirms the name.
    for (const char c : std::string("Our knock"))
        QTest::keyClick(&menu.view, c);
    QTest::keyClick(&menu.view, Qt::Key_Return);
    // Looks for the call among the others, because the trial of the rhythm is still in the list.
    EXPECT_TRUE(model.calls.contains(u"keepRhythm "_s + code + u" Our knock"_s))
        << model.calls.join(u", "_s).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !named(card, u"rhythmPad"_s); }));

    for (const QString& person : {u"K7PQ2M"_s, u"X3RT9A"_s}) {
        QQuickItem* chip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // Searched anew for each person and on each try, as a chip may appear and get its size
            // some time after the rhythm was kept.
            chip = named(menu.item(u"card-"_s + person), u"rhythmChip-"_s + code);
            return chip && chip->isVisible() && chip->width() > 0;
        }));
        model.calls.clear();
        press(menu.view, chip);
        // The chip sends to the card it sits on: the first card's chip goes to K7PQ2M although the
        // other card is selected.
        EXPECT_EQ(model.calls, QStringList{u"send "_s + code + u' ' + person});
    }
    model.calls.clear();
    // This control sits inside the chip. The exact list below shows that pressing it removes the
    // rhythm without also sending it.
    QQuickItem* remove = named(named(card, u"rhythmChip-"_s + code), u"removeRhythm"_s);
    ASSERT_TRUE(remove);
    press(menu.view, remove);
    EXPECT_EQ(model.calls, QStringList{u"removeRhythm "_s + code});
    EXPECT_TRUE(model.keptRhythms().empty());
}
