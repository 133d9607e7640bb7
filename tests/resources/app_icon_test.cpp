// The desktop icons the generator writes: the hicolor layout, the sizes, and one
// drawing in both formats.
#include "skin/app_icon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <string>

#include "engine/program_icon_shape.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

constexpr char kId[] = "org.example.Icon";

// At every PNG size the corner pixel must be fully transparent. A column just inside the bars must
// be white halfway down the first bar and the accent colour just below it, so the drawing scales
// with the size.
TEST(AppIcons, PngsAtEverySizeShowTheTileAndItsBarsOnATransparentCorner) {
    test::TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteAppIcons(folder.Path(), kId, &error)) << error;
    const QColor accent(kIconAccentRed, kIconAccentGreen, kIconAccentBlue);
    for (int size : kAppIconPngSizes) {
        SCOPED_TRACE(size);
        const std::string path = folder.Path() + "hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/" + kId + ".png";
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounded corner is see-through";
        // Positions are fractions of the icon's side, truncated to whole pixels: five percent of
        // the side to the right of the bars' left edge, e.g. about 2 px further in at size 48.
        const int x = static_cast<int>(size * (kIconBarLeft + 0.05));
        const icon_bar_stu& first = kIconBars[0];
        const int on_bar = static_cast<int>(size * (first.top + kIconBarHeight / 2));
        const int below_bar = static_cast<int>(size * (first.top + kIconBarHeight + 0.03));
        EXPECT_EQ(image.pixelColor(x, on_bar), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(x, below_bar), accent);
    }
}

// The SVG must parse cleanly, have an svg root with a viewBox, and hold one rect for the tile plus
// one for each entry of kIconBars.
TEST(AppIcons, SvgIsOneTileAndABarPerShapeRow) {
    test::TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteAppIcons(folder.Path(), kId, &error)) << error;
    QFile file(QString::fromStdString(folder.Path() + "hicolor/scalable/apps/" + kId + ".svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int rects = 0;
    QString tile_fill;
    bool svg_root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QStringLiteral("svg")) {
            svg_root = xml.attributes().hasAttribute("viewBox");
        } else if (xml.name() == QStringLiteral("rect") && rects++ == 0) {
            tile_fill = xml.attributes().value("fill").toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(svg_root);
    EXPECT_EQ(rects, 1 + static_cast<int>(kIconBars.size()));
    EXPECT_EQ(tile_fill, QColor(kIconAccentRed, kIconAccentGreen, kIconAccentBlue).name());
}

TEST(AppIcons, AnUnwritableFolderIsReportedByName) {
    std::string error;
    // A folder cannot be created under /proc, so writing fails, and the error text must name the
    // path it could not write.
    EXPECT_FALSE(WriteAppIcons("/proc/no-such-folder", kId, &error));
    EXPECT_NE(error.find("/proc/no-such-folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace plindar
