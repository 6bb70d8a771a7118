// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "views/snapshot.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Draws the sample menu to PNG files within the test's own process, reads them back to check size
// and brightness in both themes, and tries a path in a missing directory.
TEST(Snapshot, LightAndDarkPicturesOfTheSampleMenu) {
    ensureApp();
    QTemporaryDir dir;
    const QString lightPath = dir.filePath(u"light.png"_s);
    const QString darkPath = dir.filePath(u"dark.png"_s);
    ASSERT_TRUE(renderSnapshot(lightPath, false));
    ASSERT_TRUE(renderSnapshot(darkPath, true));

    const QImage light(lightPath);
    const QImage dark(darkPath);
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light.width(), 720);
    EXPECT_EQ(light.size(), dark.size());
    EXPECT_EQ(light.height() % 2, 0);
    EXPECT_GT(qGray(light.pixel(4, 4)), 200);
    EXPECT_LT(qGray(dark.pixel(4, 4)), 80);
}

TEST(Snapshot, WritesNothingWhereItCannot) {
    ensureApp();
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"no/such/dir/menu.png"_s);
    // The failure is reported by the return value, so a caller can tell it from a written picture
    // without looking for the file.
    EXPECT_FALSE(renderSnapshot(missing, false));
    EXPECT_FALSE(QFile::exists(missing));
}
