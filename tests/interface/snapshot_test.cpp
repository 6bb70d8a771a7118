// SPDX-License-Identifier: MIT
#include "fake_model.h"
#include "interface/snapshot.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Renders the sample menu to PNG files and checks both the pictures and the state left in the
// model, then checks the cases that must be refused. Rendering fills the model it is given with
// sample data, so each picture gets a fresh one. The application object has to exist before
// anything is drawn, which is why each test starts with ensureApp.
void ensureApp();

TEST(Snapshot, LightAndDarkPicturesOfTheSampleMenu) {
    ensureApp();
    QTemporaryDir dir;
    FakeModel lightModel;
    FakeModel darkModel;
    const QString lightPath = dir.filePath(u"light.png"_s);
    const QString darkPath = dir.filePath(u"dark.png"_s);
    ASSERT_TRUE(renderSnapshot(&lightModel, lightPath, false));
    ASSERT_TRUE(renderSnapshot(&darkModel, darkPath, true));

    EXPECT_EQ(lightModel.people.size(), 3);
    EXPECT_EQ(lightModel.hotkeyCode, u"K7PQ2M"_s);
    EXPECT_FALSE(lightModel.openAtLogin);
    EXPECT_TRUE(darkModel.openAtLogin);
    // The sample data must be put in as state, without calling any operation a user could trigger.
    EXPECT_TRUE(lightModel.calls.isEmpty());

    const QImage light(lightPath);
    const QImage dark(darkPath);
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light.width(), 720);
    EXPECT_EQ(light.size(), dark.size());
    EXPECT_EQ(light.height() % 2, 0);
    // Gray runs from 0 to 255, so these wide limits near the corner tell a light background from a
    // dark one without fixing exact colors.
    EXPECT_GT(qGray(light.pixel(4, 4)), 200);
    EXPECT_LT(qGray(dark.pixel(4, 4)), 80);
}

TEST(Snapshot, WritesNothingWhereItCannot) {
    ensureApp();
    QTemporaryDir dir;
    FakeModel model;
    const QString missing = dir.filePath(u"no/such/dir/menu.png"_s);
    EXPECT_FALSE(renderSnapshot(&model, missing, false));
    EXPECT_FALSE(QFile::exists(missing));
    // The path is writable here, so the missing model alone must cause the refusal.
    EXPECT_FALSE(renderSnapshot(nullptr, dir.filePath(u"x.png"_s), false));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"x.png"_s)));
}
