// SPDX-License-Identifier: MIT
// The windows in English, German and French: every text shown whole, inside its box and the window.
#include "gui_application.h"
#include "item_search.h"
#include "model/activity_texts.h"
#include "recording_model.h"
#include "shell/translations.h"
#include "views/offscreen_render.h"
#include "views/rhythm_taking.h"
#include "views/view_host.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// What is wrong with the texts a person sees in the view: each one cut short, wider than the
// box it is laid out in, or reaching out of the window.
QStringList misfits(QQuickItem* root) {
    QStringList found;
    // Half a unit of slack on each side absorbs rounding: in a window 360 wide, a box may reach
    // from -0.5 to 360.5.
    const QRectF window =
        QRectF(0, 0, root->width(), root->height()).adjusted(-0.5, -0.5, 0.5, 0.5);
    // The lambda calls itself, which needs a named type instead of auto. It holds itself and the
    // list by reference, so it must not outlive this call.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // Returning here leaves out the children as well, since a hidden or fully transparent item
        // hides all that it contains.
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        // An item without a text property gives an empty string here. The class is checked by name
        // as well, because controls such as buttons can also have a text property without drawing
        // it themselves.
        const QString text = item->property("text").toString();
        if (item->inherits("QQuickText") && !text.isEmpty()) {
            // Mapped to the root, since an item's own x and y only count from its parent.
            const QRectF box =
                item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
            // A cut text is reported as cut and not also as too wide. The window check stands
            // apart, so one text can be listed twice.
            if (item->property("truncated").toBool())
                found << u"cut: "_s + text;
            else if (item->property("contentWidth").toReal() > item->width() + 0.5)
                found << u"wider than its box: "_s + text;
            if (!window.contains(box))
                found << u"out of the window: "_s + text;
        }
        // Follows childItems(), the tree that is drawn, which can differ from the tree of QObject
        // ownership.
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// Pictures land in THRUMLET_VIEW_PICTURES when set, so they can be looked at.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("THRUMLET_VIEW_PICTURES");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + u".png"_s));
}

// One state to draw. The model function runs before the host and view are made, prepare runs on
// the finished view before it is rendered, and either may be left empty.
struct Scene {
    QString name;
    QString view;
    std::function<void(RecordingModel&)> model;
    std::function<void(ViewHost&, QQuickItem&)> prepare;
};

void keepTwoRhythms(RecordingModel& model) {
    model.loadSample(false);
    model.keepRhythm(u"r:0090u9"_s, u"Knock"_s);
    model.keepRhythm(u"r:0092s94s9"_s, u"Ours"_s);
}

// A rhythm tapped for Mom, as fast as taps count, until it is full.
void tapAFullRhythm(QQuickItem& view) {
    // Recording has to start first, because the loop below taps only while taking() is true.
    QMetaObject::invokeMethod(&view, "startRecording", Q_ARG(QString, u"K7PQ2M"_s));
    // Null when the view has no such object; the loop then ends at once and nothing is tapped.
    RhythmTaking* taking = view.findChild<RhythmTaking*>();
    // No number of taps is fixed here: the loop goes on until the tapping itself turns taking()
    // false.
    for (int i = 0; taking && taking->taking(); ++i) {
        // The wait falls between taps and not before the first, so five taps would take 4 × 110 =
        // 440 ms. It blocks the thread, so no events are handled meanwhile.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(110));
        taking->tap();
    }
}

// The states that show the most and the longest texts.
const Scene scenes[] = {
    {u"menu"_s, u"MenuView"_s, [](RecordingModel& m) { m.loadSample(false); }, {}},
    {u"menu-adding"_s, u"MenuView"_s,
     [](RecordingModel& m) {
         // The sample comes first, and the lines after it change single parts of it.
         m.loadSample(true);
         m.setStatus(u"B8NC4W"_s, {ConnectionState::Kind::offline});
         m.setPartner(u"X3RT9A"_s, std::nullopt);
         m.setPushable(u"X3RT9A"_s, true);
         m.setShortcuts({});
         m.setHasTrackpad(true);
         m.setHapticsLevel(u"None (no sound)"_s);
         m.setLast(savedText(u"\U0001F493"_s, m.displayName(u"K7PQ2M"_s)));
     },
     [](ViewHost&, QQuickItem& view) {
         view.setProperty("adding", true);
         // Five characters, one short of a whole code, so the entry field is shown half filled.
         view.setProperty("entry", u"K7PQ2"_s);
     }},
    {u"menu-offline"_s,
     u"MenuView"_s,
     [](RecordingModel& m) {
         using Kind = ConnectionState::Kind;
         m.loadSample(false);
         m.setShortcuts({1, 2, 3});
         // 50 × 60 = 3000 seconds back, so all three problems below began fifty minutes ago.
         const QDateTime since = QDateTime::currentDateTime().addSecs(-50 * 60);
         // Each of the three people gets a different problem, so one picture shows three different
         // texts.
         m.setStatus(u"K7PQ2M"_s, {Kind::offline, {}, ConnectionProblem::certificateNotTrusted},
                     since);
         m.setStatus(u"X3RT9A"_s, {Kind::connecting, {}, ConnectionProblem::limited}, since);
         m.setStatus(u"B8NC4W"_s, {Kind::offline, {}, ConnectionProblem::unreachable}, since);
         m.setPartner(u"K7PQ2M"_s, std::nullopt);
         m.setPartner(u"X3RT9A"_s, std::nullopt);
     },
     {}},
    {u"menu-key-refused"_s,
     u"MenuView"_s,
     [](RecordingModel& m) {
         m.loadSample(false);
         m.setStatus(u"K7PQ2M"_s,
                     {ConnectionState::Kind::offline, {}, ConnectionProblem::keyRefused});
         m.setPartner(u"K7PQ2M"_s, std::nullopt);
     },
     {}},
    {u"menu-empty"_s, u"MenuView"_s, [](RecordingModel& m) { m.setLast(codeTooShortText()); }, {}},
    {u"menu-pending"_s,
     u"MenuView"_s,
     [](RecordingModel& m) {
         m.loadSample(false);
         m.setShortcuts({1});
         m.setPendingCount(2);
     },
     {}},
    {u"menu-rhythm-taking"_s, u"MenuView"_s, keepTwoRhythms,
     [](ViewHost&, QQuickItem& view) {
         QMetaObject::invokeMethod(&view, "startRecording", Q_ARG(QString, u"K7PQ2M"_s));
     }},
    {u"menu-rhythm-done"_s, u"MenuView"_s, keepTwoRhythms,
     [](ViewHost&, QQuickItem& view) { tapAFullRhythm(view); }},
    {u"menu-rhythm-naming"_s, u"MenuView"_s, keepTwoRhythms,
     [](ViewHost&, QQuickItem& view) {
         // The pad is switched to naming only once the rhythm is full. If no pad is found, the
         // scene is drawn without that step.
         tapAFullRhythm(view);
         if (QQuickItem* pad = named(&view, u"rhythmPad"_s))
             pad->setProperty("naming", true);
     }},
    {u"welcome"_s, u"WelcomeView"_s, {}, {}},
    {u"welcome-no-tray"_s,
     u"WelcomeView"_s,
     {},
     [](ViewHost& host, QQuickItem&) { host.actions().setHasTray(false); }},
    {u"notice"_s,
     u"UpdateNoticeView"_s,
     {},
     [](ViewHost&, QQuickItem& view) {
         // Translated here, while the language of the current pass is installed; a plain string
         // would stay English in all three. The version numbers go in after the lookup, because
         // the catalogue is searched for the text with %1 and %2.
         view.setProperty("message",
                          QCoreApplication::translate("thrumlet::Updater",
                                                      "Thrumlet %1 is available. You have %2.")
                              .arg(u"0.2.0"_s, u"0.1.0"_s));
         view.setProperty("page", QUrl(u"https://thrumlet.app/download"_s));
     }},
};

} // namespace

TEST(TranslatedViews, EveryTextFitsInEnglishGermanAndFrenchLightAndDark) {
    ensureApp();
    for (const QString& language : {u"en"_s, u"de"_s, u"fr"_s}) {
        // English is the sources' own text, with no catalogue.
        const Translations translations{QLocale(language)};
        // Made before the models and views of this pass, so texts looked up while they are built
        // already find the catalogue. Only English expects none to be installed.
        ASSERT_EQ(translations.installed(), language != u"en"_s) << language.toStdString();
        for (const bool dark : {false, true})
            for (const Scene& scene : scenes) {
                // For example "menu-de" and "menu-de-dark", so no picture replaces another.
                const QString name = scene.name + u'-' + language + (dark ? u"-dark"_s : QString());
                // A new model for each scene, theme and language, so nothing set by one scene
                // shows up in the next. It is declared before the host and the view and is
                // therefore destroyed after them.
                RecordingModel model;
                // Calling an empty std::function throws, so scenes without this step have to be
                // skipped.
                if (scene.model)
                    scene.model(model);
                ViewHost host(model, dark);
                auto view = host.create(scene.view);
                ASSERT_TRUE(view) << host.lastError().toStdString();
                if (scene.prepare)
                    scene.prepare(host, *view);
                // Rendering comes before the walk, because Qt Quick completes the layout of items
                // as it prepares a frame.
                const auto image = renderOffscreen(view.get(), host.look().windowBackground());
                ASSERT_TRUE(image) << name.toStdString();
                // Kept before the check, so a scene with misfits leaves its picture too.
                keep(*image, name);
                // Joined into one string, so a failure prints all misfits of the scene, one to a
                // line.
                EXPECT_EQ(misfits(view.get()).join(u"\n"_s).toStdString(), "")
                    << name.toStdString();
            }
    }
}

// The same walk finds a cut text, so that a pass above means something.
TEST(TranslatedViews, TheWalkSeesACutName) {
    ensureApp();
    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"A name far too long to be shown whole on a card"_s);
    ViewHost host(model, false);
    auto view = host.create(u"MenuView"_s);
    ASSERT_TRUE(view) << host.lastError().toStdString();
    ASSERT_TRUE(renderOffscreen(view.get(), host.look().windowBackground()));
    // The entry has to match as a whole: the text property still holds the full name when only
    // part of it is drawn.
    EXPECT_TRUE(
        misfits(view.get()).contains(u"cut: A name far too long to be shown whole on a card"_s))
        << misfits(view.get()).join(u"\n"_s).toStdString();
}
