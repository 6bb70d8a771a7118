// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the built executable as a separate process with --snapshot and judges it by what it leaves
// behind: exit status, printed output, the picture file and its configuration directory. Each test
// owns a temporary directory for the preferences and passes it to snapshot(), which blocks until
// the process has ended, so the picture can be loaded right after. The tests then compare pixels
// between themes, whole images between languages, or directory contents. A status of -1 stands
// until a run has finished, so a run without a result can't pass for success.
struct Finished {
    int status = -1;
    QByteArray output;
};

// The executable in snapshot mode with its own empty preferences and no display, in English
// unless `language` names the desktop's language settings.
Finished snapshot(const QTemporaryDir& config, const QStringList& arguments,
                  const QMap<QString, QString>& language = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The four language variables are cleared before the wanted ones are set. Otherwise the
    // settings of the machine running the tests would leak in and the English default would depend
    // on it.
    for (const QString& name : {u"LANGUAGE"_s, u"LC_ALL"_s, u"LC_MESSAGES"_s, u"LANG"_s})
        environment.remove(name);
    for (auto setting = language.cbegin(); setting != language.cend(); ++setting)
        environment.insert(setting.key(), setting.value());
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    // With no display named and no platform plugin preset, the executable itself has to find a way
    // to draw without a screen. An inherited QT_QPA_PLATFORM could hide that it can't.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    // No socket exists at this path, so the process can't reach the session bus of the desktop the
    // tests run on.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent"_s);
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(THRUMLET_EXECUTABLE), arguments);
    // This is false after 60 seconds without an end and also when the process couldn't start. The
    // default result then carries -1, and the QProcess destructor kills a process still running.
    if (!process.waitForFinished(60000))
        return {};
    // Both streams are joined, so a warning on either one makes the output non-empty.
    return {process.exitCode(), process.readAllStandardOutput() + process.readAllStandardError()};
}

// Compares the images position by position, so the area must lie inside both. QRect's bottom() and
// right() are the last row and column within the area, hence the <= in both loops.
int differingPixels(const QImage& a, const QImage& b, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace

TEST(SnapshotCommand, LightAndDarkPicturesWithoutADisplay) {
    QTemporaryDir config;
    const QString light = config.filePath(u"light.png"_s);
    const QString dark = config.filePath(u"dark.png"_s);
    const Finished lightRun = snapshot(config, {u"--snapshot"_s, light});
    EXPECT_EQ(lightRun.status, 0);
    EXPECT_TRUE(lightRun.output.isEmpty()) << lightRun.output.toStdString();
    const Finished darkRun = snapshot(config, {u"--dark"_s, u"--snapshot"_s, dark});
    EXPECT_EQ(darkRun.status, 0);
    EXPECT_TRUE(darkRun.output.isEmpty()) << darkRun.output.toStdString();

    const QImage lightImage(light);
    const QImage darkImage(dark);
    ASSERT_FALSE(lightImage.isNull());
    ASSERT_FALSE(darkImage.isNull());
    // Two pixels per point of a 360-point-wide window whose height follows its content.
    EXPECT_EQ(lightImage.width(), 720);
    // The footer below is placed by the light picture's height and read from both pictures, so
    // their sizes must match.
    EXPECT_EQ(lightImage.size(), darkImage.size());
    EXPECT_EQ(lightImage.height() % 2, 0);
    EXPECT_GT(lightImage.height(), 800);
    // qGray runs from 0 for black to 255 for white, so a pixel near the corner tells a light
    // background from a dark one.
    EXPECT_GT(qGray(lightImage.pixel(4, 4)), 200);
    EXPECT_LT(qGray(darkImage.pixel(4, 4)), 80);

    // The login switch is off in the light picture and on (pink) in the dark one.
    const QRect footer(0, lightImage.height() - 80, 360, 80);
    // The footer area is the left half of the bottom 80 pixel rows: 360 of 720 columns, 28,800
    // pixels in all.
    int pinkInLight = 0;
    int pinkInDark = 0;
    for (int y = footer.top(); y <= footer.bottom(); ++y)
        for (int x = footer.left(); x <= footer.right(); ++x) {
            // All three limits must hold: (236, 72, 153) counts as pink, white fails on green and
            // a dark grey fails on red.
            const auto pink = [](QRgb c) {
                return qRed(c) > 200 && qGreen(c) < 140 && qBlue(c) < 170;
            };
            pinkInLight += pink(lightImage.pixel(x, y));
            pinkInDark += pink(darkImage.pixel(x, y));
        }
    EXPECT_EQ(pinkInLight, 0);
    EXPECT_GT(pinkInDark, 200);
    EXPECT_GT(differingPixels(lightImage, darkImage, footer), 1000);
}

TEST(SnapshotCommand, AMissingDirectoryWritesNothingAndSaysNothing) {
    QTemporaryDir config;
    const QString path = config.filePath(u"missing/menu.png"_s);
    const Finished run = snapshot(config, {u"--snapshot"_s, path});
    // The exit status is 0 even though no picture was written, so whoever runs the command has to
    // look for the file to know.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SnapshotCommand, AFreshConfigurationHomeStaysEmpty) {
    QTemporaryDir config;
    // The picture goes to a second directory, because in the configuration home it would itself be
    // an entry and break the check for emptiness.
    QTemporaryDir pictures;
    const QString path = pictures.filePath(u"menu.png"_s);
    const Finished run = snapshot(config, {u"--snapshot"_s, path});
    EXPECT_EQ(run.status, 0);
    // Shows that the run really drew something; an executable that did nothing would leave the
    // configuration home empty too.
    EXPECT_TRUE(QFile::exists(path));
    // Neither preferences nor an autostart entry: the picture is drawn from sample state.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST(SnapshotCommand, DrawnInTheDesktopsLanguage) {
    QTemporaryDir config;
    // The status is checked with EXPECT because ASSERT returns without a value, which a lambda
    // returning an image can't do. If the file is missing, the image comes back null.
    const auto picture = [&](const QString& name, const QMap<QString, QString>& language) {
        const QString path = config.filePath(name + u".png"_s);
        EXPECT_EQ(snapshot(config, {u"--snapshot"_s, path}, language).status, 0);
        return QImage(path);
    };
    const QImage english = picture(u"english"_s, {});
    const QImage german = picture(u"german"_s, {{u"LANGUAGE"_s, u"de"_s}});
    const QImage french = picture(u"french"_s, {{u"LC_ALL"_s, u"fr_FR.UTF-8"_s}});
    // Two null images compare equal, so missing pictures have to stop the test before any
    // comparison.
    ASSERT_FALSE(english.isNull() || german.isNull() || french.isNull());
    // The three pictures must differ from one another, or a match in the cases below wouldn't tell
    // which language was drawn.
    EXPECT_NE(german, english);
    EXPECT_NE(french, english);
    EXPECT_NE(german, french);

    struct Case {
        QMap<QString, QString> language;
        const QImage& expected;
        const char* why;
    };
    // A regional setting uses the catalogue of its language: fr_CA gives the French picture and
    // de_AT the German one. The match is exact to the pixel, so two runs in one language have to
    // draw the same.
    const Case cases[] = {
        {{{u"LC_MESSAGES"_s, u"de_DE.UTF-8"_s}, {u"LANG"_s, u"fr_FR.UTF-8"_s}},
         german,
         "the messages' setting wins over LANG"},
        {{{u"LANG"_s, u"fr_CA.UTF-8"_s}}, french, "French of another country"},
        {{{u"LANGUAGE"_s, u"es:fr"_s}}, french, "the first listed language with a catalogue"},
        {{{u"LANGUAGE"_s, u"de_AT"_s}, {u"LANG"_s, u"fr_FR.UTF-8"_s}},
         german,
         "LANGUAGE wins over LANG"},
        {{{u"LANG"_s, u"es_ES.UTF-8"_s}}, english, "no catalogue: the sources' English"},
    };
    // Gives each case its own file, case0.png to case4.png, so a run that writes nothing can't be
    // judged by the picture of the case before.
    int n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(picture(u"case"_s + QString::number(n++), c.language), c.expected) << c.why;
}
