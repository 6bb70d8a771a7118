// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "item_search.h"
#include "model/activity_texts.h"
#include "recording_model.h"
#include "views/offscreen_render.h"
#include "views/view_host.h"

#include <QDir>
#include <QQuickItem>
#include <functional>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Pictures land in THRUMLET_VIEW_PICTURES when set, so they can be looked at.
void keep(const QImage& image, const QString& name) {
    // An unset variable reads as an empty string, the same as one set to nothing, and in both
    // cases nothing is written.
    const QString dir = qEnvironmentVariable("THRUMLET_VIEW_PICTURES");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + u".png"_s));
}

// Pixels and points are kept apart because the picture is drawn at 2 px per point: a view 360
// points wide gives an image 720 pixels wide. A default one, with a null image and an invalid
// size, stands for a failed drawing.
struct Rendered {
    QImage image;
    QSizeF points;
};

// Builds a host and a view for a single picture and returns plain values, so nothing in the result
// points into the view, which is gone by then. Failures are recorded with EXPECT and an early
// return, since ASSERT cannot be used in a function that returns a value. A caller therefore
// carries on after a failure, with an empty result.
Rendered render(RecordingModel& model, const QString& name, bool dark = false,
                const QString& viewName = u"MenuView"_s,
                const std::function<void(QQuickItem&)>& prepare = {}) {
    ViewHost host(model, dark);
    auto view = host.create(viewName);
    EXPECT_TRUE(view) << host.lastError().toStdString();
    if (!view)
        return {};
    // Must run before the drawing, so that the changed properties show in both the picture and the
    // measured size.
    if (prepare)
        prepare(*view);
    const auto image = renderOffscreen(view.get(), host.look().windowBackground());
    EXPECT_TRUE(image);
    if (!image)
        return {};
    keep(*image, name);
    // The size is read after the drawing, so it belongs to the same state of the view as the
    // image.
    return {*image, QSizeF(view->width(), view->height())};
}

} // namespace

namespace {

// Compares the whole text, not a part of it. QQuickItem::isVisible() also takes hidden parents
// into account, so an item inside a hidden panel does not match. An item without the property
// reads as an empty string, so searching for an empty value would match unrelated items.
QQuickItem* itemWith(QQuickItem* root, const char* property, const QString& value) {
    return findItem(root, [&](QQuickItem* item) {
        return item->isVisible() && item->property(property).toString() == value;
    });
}

// Maps an item's own area into the root's coordinates, in points. Only then can items with
// different parents be compared with each other or looked up in the picture.
QRectF inRoot(QQuickItem* item, QQuickItem* root) {
    return item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
}

// Pixels of an area at 2 px per point whose colour is clearly not a grey.
int colouredPixels(const QImage& image, QRectF points) {
    int count = 0;
    // Doubling turns points into pixels, and toAlignedRect() rounds outwards so that partly
    // covered pixels are included: x from 10.25 to 30.25 points becomes 20.5 to 60.5, hence pixel
    // columns 20 to 60.
    const QRect area = QRectF(points.topLeft() * 2, points.size() * 2).toAlignedRect();
    // Both loops include their end, because QRect::bottom() and right() name the last row and
    // column inside the area.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The spread between the strongest and weakest channel is 0 for a pure grey and grows
            // with saturation. A pixel of (250, 200, 60) has a spread of 190 and counts; a spread
            // of exactly 80 does not. The comparison adds 0 or 1.
            count += std::max({c.red(), c.green(), c.blue()}) -
                         std::min({c.red(), c.green(), c.blue()}) >
                     80;
        }
    return count;
}

} // namespace

TEST(MenuViewPicture, EmptyAndFullAtTwoPixelsPerPoint) {
    ensureApp();

    RecordingModel empty;
    const Rendered first = render(empty, u"menu-empty"_s);
    EXPECT_EQ(first.points.width(), 360);
    EXPECT_EQ(first.image.width(), 720);
    // The height in points may be fractional and is rounded up before doubling: 200.5 points would
    // give 402 pixels, not 401.
    EXPECT_EQ(first.image.height(), int(std::ceil(first.points.height())) * 2);

    RecordingModel full;
    full.loadSample(false);
    const Rendered light = render(full, u"menu-light"_s);
    // Changed between the two pictures, so the equal sizes expected below cover this switch as
    // well as the appearance.
    full.setOpenAtLogin(true);
    const Rendered dark = render(full, u"menu-dark"_s, true);
    EXPECT_GT(light.points.height(), first.points.height());
    EXPECT_EQ(light.image.size(), dark.image.size());
    // The corner shows the window background of each appearance.
    EXPECT_GT(qGray(light.image.pixel(2, 2)), 200);
    EXPECT_LT(qGray(dark.image.pixel(2, 2)), 80);

    // Opening the add panel while people are paired makes the window taller.
    const Rendered adding =
        render(full, u"menu-adding"_s, false, u"MenuView"_s, [](QQuickItem& view) {
            // Sets the view's own properties directly, as if the panel had been opened and five
            // characters typed.
            view.setProperty("adding", true);
            view.setProperty("entry", u"K7PQ2"_s);
        });
    EXPECT_GT(adding.points.height(), light.points.height() + 40);
}

TEST(WelcomePicture, IsFourHundredFortyPointsWide) {
    ensureApp();
    RecordingModel model;
    const Rendered welcome = render(model, u"welcome"_s, false, u"WelcomeView"_s);
    EXPECT_EQ(welcome.points.width(), 440);
    EXPECT_GT(welcome.points.height(), 150);
}

TEST(WelcomePicture, WithoutATrayNoDrawnPanelAndTheWindowInstead) {
    ensureApp();
    RecordingModel model;
    // The host is made here rather than through render() because the test changes its actions
    // while the view is still alive.
    ViewHost host(model, false);
    host.actions().setHasTray(false);
    auto view = host.create(u"WelcomeView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    const auto image = renderOffscreen(view.get(), host.look().windowBackground());
    ASSERT_TRUE(image);
    keep(*image, u"welcome-no-tray"_s);
    // Looks for a part of a text among visible items and gives the item, or null when there is
    // none. The search runs anew on each call, so the same lambda serves before and after the tray
    // changes.
    const auto visibleText = [&](const QString& text) {
        return findItem(view.get(), [&](QQuickItem* item) {
            return item->isVisible() && item->property("text").toString().contains(text);
        });
    };
    EXPECT_TRUE(visibleText(u"Thrumlet lives in its own window"_s));
    EXPECT_FALSE(visibleText(u"Click here"_s)) << "nothing to point at";
    EXPECT_FALSE(visibleText(u"menu bar"_s));

    // Switched on after the view was created: the existing view has to change its texts, without
    // being built again.
    host.actions().setHasTray(true);
    EXPECT_TRUE(visibleText(u"Thrumlet lives in your system tray"_s));
    EXPECT_TRUE(visibleText(u"Click here"_s));
    EXPECT_TRUE(visibleText(u"starts by itself when you log in"_s));
}

TEST(MenuViewBehaviour, JoinNeedsSixCharactersAndHandsOverTheTextAsTyped) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();

    view->setProperty("adding", true);
    // Five characters with the dash counted, one short of the six needed. The refused join must
    // leave the panel open and the model uncalled.
    view->setProperty("entry", u"ab-cd"_s);
    QMetaObject::invokeMethod(view.get(), "join");
    EXPECT_TRUE(model.calls.isEmpty());
    EXPECT_TRUE(view->property("adding").toBool());

    // Has the same four letters as the entry refused above, but seven characters in all. It is
    // accepted, so punctuation and spaces count towards the six, and the model must receive them
    // unchanged.
    view->setProperty("entry", u"ab-c d!"_s);
    QMetaObject::invokeMethod(view.get(), "join");
    EXPECT_EQ(model.calls, QStringList{u"add ab-c d!"_s});
    // Only a join that went through empties the field and closes the panel.
    EXPECT_EQ(view->property("entry").toString(), QString());
    EXPECT_FALSE(view->property("adding").toBool());
}

TEST(MenuViewBehaviour, APastedLinkOpensTheInvitationInsteadOfAdding) {
    ensureApp();
    RecordingModel model;
    ViewHost host(model, false);
    QStringList opened;
    host.actions().onOpenInvitation = [&](const QString& link) { opened.append(link); };
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();

    // The spaces at both ends are deliberate: the link must still be recognised, and the callback
    // must receive the text with its spaces, as the comparison with the full string below
    // requires.
    const QString link = u" thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k "_s;
    view->setProperty("entry", link);
    QMetaObject::invokeMethod(view.get(), "join");
    EXPECT_EQ(opened, QStringList{link});
    EXPECT_TRUE(model.calls.isEmpty()) << "nothing is paired before the window's Join";
    EXPECT_EQ(view->property("entry").toString(), QString());

    // The web form of an invitation takes the same path as the thrumlet: one, so the count of
    // opened links goes from one to two and the model still sees no call.
    view->setProperty("entry", u"https://a.org/join/K7PQ2M"_s);
    QMetaObject::invokeMethod(view.get(), "join");
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(model.calls.isEmpty());
}

TEST(MenuViewPicture, ColourEmojiInTheStatusLineAndTheFooterInsideTheWindow) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Dad"_s);
    // U+FE0F after the hand asks for the emoji form of the character rather than the plain text
    // form.
    model.setLast(u"\u270C\uFE0F from Dad at 10:42"_s);
    // The footer does not show this level word for word; it is looked up further down as "Not
    // felt: no sound output".
    model.setHapticsLevel(u"None (no touchpad)"_s);
    model.setOpenAtLogin(true);
    for (const bool dark : {false, true}) {
        // Each appearance gets a fresh host and view, while the model with its texts is shared.
        ViewHost host(model, dark);
        auto view = host.create(u"MenuView"_s);
        ASSERT_TRUE(view) << host.lastError().toStdString();
        const auto image = renderOffscreen(view.get(), host.look().windowBackground());
        ASSERT_TRUE(image);
        keep(*image, dark ? u"menu-footer-dark"_s : u"menu-footer-light"_s);

        QQuickItem* status = itemWith(view.get(), "text", model.last());
        ASSERT_TRUE(status);
        // Grey or black lettering adds nothing to this count, so a hand drawn as a plain outline
        // in the text colour would fail here.
        EXPECT_GT(colouredPixels(*image, inRoot(status, view.get())), 40)
            << "the victory hand is drawn in colour";

        // The two buttons are found by their tooltips, the haptics label by its text.
        QQuickItem* quit = itemWith(view.get(), "tooltip", u"Quit Thrumlet"_s);
        QQuickItem* update = itemWith(view.get(), "tooltip", u"Check for updates"_s);
        QQuickItem* haptics = itemWith(view.get(), "text", u"Not felt: no sound output"_s);
        ASSERT_TRUE(quit && update && haptics);
        // The window is 360 points wide and keeps a margin of 18, so the button ends at 342.
        EXPECT_DOUBLE_EQ(inRoot(quit, view.get()).right(), 360 - 18);
        EXPECT_LE(inRoot(haptics, view.get()).right(), inRoot(update, view.get()).left());
        // The drawn circle ends there too: nothing but background beyond it on its row.
        const int row = int(inRoot(quit, view.get()).center().y() * 2);
        const QColor background = host.look().windowBackground();
        // Ends as the rightmost pixel in the row that differs from the background. The expected
        // place is 342 * 2 = 684, give or take 2. If nothing were drawn it would stay 0 and fail
        // the check.
        int lastDrawn = 0;
        for (int x = 0; x < image->width(); ++x)
            if (image->pixelColor(x, row) != background)
                lastDrawn = x;
        EXPECT_NEAR(lastDrawn, (360 - 18) * 2, 2);
    }
}

TEST(MenuViewBehaviour, KeyHintsOnlyForKeysTheDesktopHolds) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Mom"_s);
    model.addPerson(u"X3RT9A"_s, u"Dad"_s);
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    // No shortcuts have been set yet, and in that state the hints for both people and for the
    // general key are shown.
    EXPECT_TRUE(itemWith(view.get(), "text", u"Ctrl+Alt+1"_s));
    EXPECT_TRUE(itemWith(view.get(), "text", u"Ctrl+Alt+2"_s));
    EXPECT_TRUE(itemWith(view.get(), "text", u"or press Ctrl+Alt+T anywhere"_s));

    // Only the second person's key is held now. The hint keeps its number 2 instead of moving up
    // to 1, and the general hint gives way to the command to bind by hand.
    model.setShortcuts({2});
    EXPECT_FALSE(itemWith(view.get(), "text", u"Ctrl+Alt+1"_s));
    EXPECT_TRUE(itemWith(view.get(), "text", u"Ctrl+Alt+2"_s));
    EXPECT_TRUE(itemWith(view.get(), "text", u"or bind a key to thrumlet --quick-send 0"_s));

    model.setShortcuts({});
    EXPECT_FALSE(itemWith(view.get(), "text", u"Ctrl+Alt+2"_s));
    // Searches for a part of the text, unlike itemWith(), so that a leftover hint inside a longer
    // sentence is caught too.
    EXPECT_FALSE(findItem(view.get(), [](QQuickItem* item) {
        return item->isVisible() && item->property("text").toString().contains(u"Ctrl+Alt"_s);
    }));
}

// The key badge sits beside the presence line; the code a waiting card shows is what a user
// reads out to pair, so it must fit whole at the window's width.
TEST(MenuViewPicture, AWaitingCardShowsItsWholeCodeBesideItsKey) {
    ensureApp();
    RecordingModel model;
    model.loadSample(false);
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    // The picture itself is dropped. The drawing comes first so that the line is laid out before
    // its truncation is read.
    ASSERT_TRUE(renderOffscreen(view.get(), host.look().windowBackground()));
    QQuickItem* card = named(view.get(), u"card-B8NC4W"_s);
    ASSERT_TRUE(card);
    QQuickItem* line = named(card, u"presenceLine"_s);
    QQuickItem* badge = named(card, u"badge"_s);
    ASSERT_TRUE(line && badge);
    EXPECT_EQ(line->property("text").toString(), u"Code B8NC4W"_s);
    // A property that does not exist reads as false, so without this check the next line would
    // pass even if the item had no "truncated" at all.
    EXPECT_TRUE(line->property("truncated").isValid());
    EXPECT_FALSE(line->property("truncated").toBool());
    EXPECT_TRUE(badge->isVisible());
}

TEST(MenuViewTexts, ACardWithoutAConnectionSaysWhyInsteadOfThePartner) {
    ensureApp();
    RecordingModel model;
    model.loadSample(false);
    model.setShortcuts({1, 2, 3});
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    QQuickItem* card = named(view.get(), u"card-K7PQ2M"_s);
    ASSERT_TRUE(card);
    QQuickItem* line = named(card, u"presenceLine"_s);
    QQuickItem* badge = named(card, u"badge"_s);
    // Looked up through the QObject tree as a plain QObject, so the tip does not have to be a
    // visual item like the line and the badge.
    QObject* tip = card->findChild<QObject*>(u"connectionTip"_s);
    ASSERT_TRUE(line && badge && tip);
    // Asks the item around the badge, since that is what gets hidden, and reads it afresh on each
    // call.
    const auto badgeShown = [&] { return badge->parentItem()->isVisible(); };
    EXPECT_EQ(line->property("text").toString(), u"At their computer"_s);
    EXPECT_TRUE(badgeShown());
    // Ten seconds past the full three hours, so the few moments the test takes cannot move the
    // result off "3 h". The offline case below does the same with five minutes.
    model.setStatus(u"K7PQ2M"_s, {ConnectionState::Kind::connected},
                    QDateTime::currentDateTime().addSecs(-3 * 3600 - 10));
    EXPECT_EQ(tip->property("text").toString(), u"Connected for 3 h"_s);

    model.setPartner(u"K7PQ2M"_s, std::nullopt);
    model.setStatus(u"K7PQ2M"_s,
                    {ConnectionState::Kind::connecting, {}, ConnectionProblem::keyRefused},
                    QDateTime::currentDateTime().addSecs(-5 * 60 - 10));
    // The card has room for the short cause only; the tip carries the duration and the full
    // sentence.
    EXPECT_EQ(line->property("text").toString(), u"Key refused"_s);
    EXPECT_EQ(tip->property("text").toString(),
              u"Offline for 5 min · The server refused the key"_s);
    EXPECT_FALSE(badgeShown()) << "the cause takes the key's room";

    // The new state names no problem, so the refused key from before must not linger once the
    // partner is back.
    model.setStatus(u"K7PQ2M"_s, {ConnectionState::Kind::connected});
    model.setPartner(u"K7PQ2M"_s, Meta{{u"state"_s, u"away"_s}});
    EXPECT_EQ(line->property("text").toString(), u"Away"_s);
    EXPECT_TRUE(badgeShown());
}

TEST(MenuViewTexts, EachLabelShowsWhatTheModelSays) {
    ensureApp();
    RecordingModel model;
    model.loadSample(false);
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    // A missing item gives a text such as "<no cardName>", so the comparison fails with the name
    // in its message instead of following a null pointer.
    const auto text = [&](QQuickItem* root, const QString& name) {
        QQuickItem* item = named(root, name);
        return item ? item->property("text").toString() : u"<no %1>"_s.arg(name);
    };

    EXPECT_EQ(text(view.get(), u"statusText"_s), model.last());
    EXPECT_EQ(text(view.get(), u"pillLabel"_s), u"Live"_s);
    EXPECT_EQ(text(view.get(), u"hapticsLevel"_s), u"Felt as a sound"_s);
    EXPECT_TRUE(text(view.get(), u"heartCaption"_s).contains(u"Mom's MacBook Air"_s))
        << text(view.get(), u"heartCaption"_s).toStdString();

    struct Card {
        QString code;
        QString name;
        QString presenceLine;
        // Beside a long presence line only the last key shows, after a keyboard symbol.
        QString badge;
        // Whether the keyboard symbol is visible, which goes with the shortened badge.
        bool keyboard;
        QString receiptLine;
    };
    // The first card has the long presence line, so its key shrinks to "1" with the symbol; the
    // other two have room for the full combination.
    const Card cards[] = {
        {u"K7PQ2M"_s, u"Mom's MacBook Air"_s, u"At their computer"_s, u"1"_s, true, u"Delivered"_s},
        {u"X3RT9A"_s, u"Dad's iMac"_s, u"Away"_s, u"Ctrl+Alt+2"_s, false, u"Waiting to be felt"_s},
        {u"B8NC4W"_s, u"Waiting to join"_s, u"Code B8NC4W"_s, u"Ctrl+Alt+3"_s, false, u""_s},
    };
    for (const Card& c : cards) {
        QQuickItem* card = named(view.get(), u"card-"_s + c.code);
        ASSERT_TRUE(card) << c.code.toStdString();
        EXPECT_EQ(text(card, u"cardName"_s), c.name);
        EXPECT_EQ(text(card, u"presenceLine"_s), c.presenceLine);
        EXPECT_EQ(text(card, u"badge"_s), c.badge);
        // The symbol must exist on every card even where it is hidden, hence the null check before
        // its visibility is compared.
        QQuickItem* keyboard = named(card, u"badgeKeyboard"_s);
        ASSERT_TRUE(keyboard);
        EXPECT_EQ(keyboard->isVisible(), c.keyboard) << c.code.toStdString();
        // On the waiting card the line must be there but empty; a missing one would read "<no
        // receiptLine>" and fail.
        EXPECT_EQ(text(card, u"receiptLine"_s), c.receiptLine);
    }

    // A change in the model reaches the label without rebuilding the view.
    model.setPartner(u"X3RT9A"_s, std::nullopt);
    EXPECT_EQ(text(named(view.get(), u"card-X3RT9A"_s), u"presenceLine"_s), u"Offline"_s);
    const QDateTime felt(QDate(2026, 12, 19), QTime(10, 42));
    model.setNewestSent(u"X3RT9A"_s, Receipt{2, true, felt});
    // The expected time is formatted with the current locale, so the test does not depend on a 12
    // or 24 hour clock.
    EXPECT_EQ(text(named(view.get(), u"card-X3RT9A"_s), u"receiptLine"_s),
              u"Felt at "_s + shortTime(felt, QLocale()));
    // One of three connections goes down, so "Live" turns into a count. The person whose partner
    // was cleared above still counts as connected: presence and connection are separate.
    model.setStatus(u"B8NC4W"_s, {ConnectionState::Kind::offline});
    EXPECT_EQ(text(view.get(), u"pillLabel"_s), u"Connected 2 of 3"_s);
}

namespace {

// Appends matches in tree order, a parent before its children, and does not clear the vector
// first, so callers pass an empty one.
void collect(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& found) {
    if (root->isVisible() && root->objectName().startsWith(prefix))
        found.push_back(root);
    for (QQuickItem* child : root->childItems())
        collect(child, prefix, found);
}

} // namespace

// However many rhythms are kept and however long their names, their chips wrap inside each
// card, under its pattern chips, and none covers another.
TEST(MenuViewPicture, KeptRhythmChipsStayInsideTheCard) {
    ensureApp();
    RecordingModel model;
    model.loadSample(false);
    // Fills the list to its limit, alternating long and short names so that the chips wrap at
    // uneven widths.
    for (int i = 0; i < ViewModel::rhythmsAtMost(); ++i)
        ASSERT_TRUE(model.keepRhythm(
            u"r:00%1"_s.arg(i), i % 2 ? u"Knock"_s : u"Our very long rhythm name %1"_s.arg(i)));
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    const auto image = renderOffscreen(view.get(), host.look().windowBackground());
    ASSERT_TRUE(image);
    keep(*image, u"menu-kept-rhythms"_s);

    for (const Person& person : model.people()) {
        QQuickItem* card = named(view.get(), u"card-"_s + person.code);
        ASSERT_TRUE(card);
        const QRectF cardArea = inRoot(card, view.get());
        const QRectF patterns = inRoot(named(card, u"chip-heartbeat"_s), view.get());
        std::vector<QQuickItem*> chips;
        collect(card, u"rhythmChip-"_s, chips);
        // Each card must show the full set, because the kept rhythms belong to the model and not
        // to one person.
        ASSERT_EQ(chips.size(), std::size_t(ViewModel::rhythmsAtMost()));
        double lowest = 0;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const QRectF chip = inRoot(chips[i], view.get());
            EXPECT_GE(chip.left(), cardArea.left() + 12) << i;
            EXPECT_LE(chip.right(), cardArea.right() - 12) << i;
            EXPECT_GE(chip.top(), patterns.bottom()) << i;
            lowest = std::max(lowest, chip.bottom());
            // Compares each chip with the earlier ones only, so a pair is checked once. Chips that
            // merely touch do not count as intersecting.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(chip.intersects(inRoot(chips[j], view.get()))) << i << " and " << j;
        }
        EXPECT_LE(lowest, cardArea.bottom() - 8) << "the card grows to hold them";
        // The first chip holds rhythm 0, "Our very long rhythm name 0", which has 27 characters;
        // the cut at 24 drops the "e", the space and the number.
        const QString name = named(chips[0], u"rhythmName"_s)->property("text").toString();
        EXPECT_EQ(name, u"Our very long rhythm nam"_s) << "kept names are cut to 24";
    }
}
