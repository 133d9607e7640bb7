// Cropping view and dialog: zoom limits and anchor, box and pan limits, the box
// keeping its region, reset, cursors, painting, the small-image mode, Apply's output
// against the engine's, the ways of leaving, load and save failures, and the texts.
#include "ui/crop/avatar_crop_dlg.h"
#include "ui/customize/crop_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "content/logo/logo_image.h"
#include "content/logo_test_images.h"
#include "records/language.h"
#include "support/temp_folder.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/crop/image_preview_ctrl.h"
#include "ui/note_dlg.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

// The view's size in the dialog.
constexpr QSize kViewSize(387, 118);
// Wider than the view's aspect: fitted to the full width, 387 x 116.
constexpr QSize kWideImage(1000, 300);
// Square: fitted to the full height, with the dark ground left and right of it.
constexpr QSize kSquareImage(600, 600);
// Smaller than the 229 × 51 that the note test below names in both directions, so the view shows
// it whole at its own size, with no box.
constexpr QSize kSmallImage(200, 40);
// One standard wheel step in Qt's angleDelta units; the tests count zoom steps in these, and a
// quarter of it is a partial turn.
constexpr int kNotch = 120;
using test::kChineseLcid;
using test::kLeftOpen;

// The view's background beside the image, as painted when nothing dims it.
const QColor kViewGround(40, 40, 40);
// 255 and 40 under black at 140 of 255.
const QColor kDimmedWhite(115, 115, 115);
// The same dimming applied to the ground: 40 × 115 / 255 is about 18.
const QColor kDimmedGround(18, 18, 18);

// A photograph stand-in: every place of it has its own colour, so a region can be
// told from its neighbours after resampling and JPEG.
QImage Gradient(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // sin × cos lies between -1 and 1, so blue swings between 28 and 228 and separates
            // regions whose red and green are close.
            const int blue = 128 + static_cast<int>(100 * std::sin(x / 40.0) * std::cos(y / 30.0));
            // Red rises with x and green with y from 0 to 255; in a 1000-wide image x 500 gives
            // red 255 × 500 / 999 = 127 in integer arithmetic; both sides must be at least 2,
            // since it divides by width − 1 and height − 1.
            image.setPixel(x, y,
                           qRgb(255 * x / (size.width() - 1), 255 * y / (size.height() - 1), blue));
        }
    }
    return image;
}

// One-pixel black and white squares: grey when smoothed, crisp when not.
QImage Checkerboard(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Even x + y is black, so (0, 0) is black and its four neighbours are white; any
            // averaging over a few pixels tends to mid grey.
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

QString SaveImage(const QImage& image, const std::string& folder, const QString& name) {
    // The folder is used as a prefix with no separator added, so its path has to end in one.
    const QString path = QString::fromStdString(folder) + name;
    // A failed save is reported as a non-fatal expectation; the path is returned either way.
    EXPECT_TRUE(image.save(path, "PNG")) << path;
    return path;
}

// Mean difference per channel, or a large value for images of different sizes.
double MeanDifference(const QImage& a, const QImage& b) {
    // 1e9 is far above the small bounds that EXPECT_LT compares with, so a size mismatch fails
    // those checks.
    if (a.size() != b.size() || a.isNull()) {
        return 1e9;
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Adds the absolute red, green and blue differences; dividing by three times the pixel
            // count gives the mean per channel, so one channel off by 12 on every pixel gives 4.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

QImage ReadJpeg(const QString& path) {
    QFile file(path);
    // A file whose first two bytes differ from those checked here yields a null image, so any size
    // check on the result fails.
    if (!file.open(QIODevice::ReadOnly) || !file.peek(2).startsWith("\xFF\xD8")) {
        return {};  // not a JPEG, whatever its name says
    }
    QImage image;
    image.load(&file, "JPEG");
    return image;
}

void Wheel(QWidget* widget, QPoint at, int delta) {
    // A vertical turn of delta angle units at `at`, with no pixel delta, buttons or modifiers;
    // sendEvent delivers it synchronously, so the layout has already changed when this returns.
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // One move halfway and one at the target, so the widget sees the drag in two steps rather than
    // a single jump.
    QTest::mouseMove(widget, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

QPoint Centre(const QRect& r) {
    // Adds half the size to the top-left; QRect::center() takes (left + right) / 2 instead, which
    // for a width of 24 gives 11 where this gives 12.
    return QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2);
}

QRect Visible(const CImagePreviewCtrl& view) {
    // The part of the shown image inside the widget; the box is expected to stay within it after
    // drags and keys.
    return view.ImageRect().intersected(view.rect());
}

QPointF SourceCentre(const CImagePreviewCtrl& view) {
    // CropSource() is in source-image pixels, as the comparisons with image widths and pixel
    // colours below rely on.
    return view.CropSource().center();
}

// The view as the dialog holds it, on an image written for the test.
class CropViewTest : public ::testing::Test {
protected:
    void Load(const QImage& image) {
        // Resized first, so the image is fitted to the dialog's view size; every call overwrites
        // source.png, and the tests expect each load to start again at zoom 1 with a centred box.
        view_.resize(kViewSize);
        ASSERT_TRUE(view_.LoadImage(SaveImage(image, folder_.Path(), "source.png")));
    }

    test::TempFolder folder_;
    CImagePreviewCtrl view_;
};

TEST_F(CropViewTest, WheelZoomStopsAtItsLimitsAndFurtherStepsChangeNothing) {
    struct Case {
        int delta;
        int steps;
        double zoom;  // expected, or negative: strictly between the limits
    } const cases[] = {
        {kNotch, 16, -1},  {kNotch, 17, kMaxZoom},  {kNotch, 20, kMaxZoom},
        {-kNotch, 11, -1}, {-kNotch, 12, kMinZoom}, {-kNotch, 15, kMinZoom},
    };
    // From zoom 1, 16 notches in stay below kMaxZoom and the 17th reaches it; 11 out stay above
    // kMinZoom and the 12th reaches it; the 20- and 15-step cases go past the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta << " x " << c.steps);
        Load(Gradient(kWideImage));
        crop_view_stu at_limit;
        for (int i = 0; i < c.steps; ++i) {
            Wheel(&view_, Centre(view_.ImageRect()), c.delta);
            // Keeps the layout after steps − 1 events, to compare it with the layout after the
            // last one.
            if (i == c.steps - 2) {
                at_limit = view_.Layout();
            }
        }
        if (c.zoom < 0) {
            EXPECT_GT(view_.Layout().zoom, kMinZoom);
            EXPECT_LT(view_.Layout().zoom, kMaxZoom);
            continue;
        }
        // Exact equality: the zoom is expected to be clamped onto the limit, not to land near it.
        EXPECT_EQ(view_.Layout().zoom, c.zoom);
        // Only cases with at least one step past the limit compare layouts: with 20 steps, the
        // layout after 19 against the layout after 20; in the 17- and 12-step cases at_limit is
        // taken one step short of the limit.
        if (c.steps > (c.delta > 0 ? 17 : 12)) {
            // Steps past the limit leave the whole layout as it was.
            EXPECT_EQ(view_.Layout().image_rect, at_limit.image_rect);
            EXPECT_EQ(view_.Layout().crop_box, at_limit.crop_box);
        }
    }
}

TEST_F(CropViewTest, ZoomKeepsTheImagePointUnderThePointer) {
    struct Case {
        const char* name;
        QSize image;
        QPoint pointer;
        int delta;
        int steps;
    } const cases[] = {
        {"in near the top-left", kWideImage, {20, 10}, kNotch, 6},
        {"in near the bottom-right", kWideImage, {370, 110}, kNotch, 9},
        {"in over the box", kWideImage, {193, 58}, kNotch, 17},
        {"out near the left", kWideImage, {60, 40}, -kNotch, 3},
        {"in on a square image", kSquareImage, {150, 30}, kNotch, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Gradient(c.image));
        // Every case's pointer starts on the image, so zoom turns about that point rather than
        // about the image's centre.
        ASSERT_TRUE(view_.ImageRect().contains(c.pointer));
        for (int i = 0; i < c.steps; ++i) {
            const QRect before = view_.ImageRect();
            // s is shown pixels per image pixel, taken from the rect's width, and image_x, image_y
            // is the image point under the pointer; on the wide image at zoom 1, s = 387 / 1000 =
            // 0.387, so pointer x 20 over an image starting at x 0 is image x about 51.7.
            const double s = static_cast<double>(before.width()) / c.image.width();
            const double image_x = (c.pointer.x() - before.left()) / s;
            const double image_y = (c.pointer.y() - before.top()) / s;
            Wheel(&view_, c.pointer, c.delta);
            const QRect now = view_.ImageRect();
            // Every step must change the rect, so no case goes past a limit; 17 notches in, as in
            // the limit test above, is the last step that still changes it.
            ASSERT_NE(now, before) << "step " << i;
            const double new_s = static_cast<double>(now.width()) / c.image.width();
            // Within the pixel the placement rounds to.
            EXPECT_NEAR(now.left() + image_x * new_s, c.pointer.x(), 1.0) << "step " << i;
            EXPECT_NEAR(now.top() + image_y * new_s, c.pointer.y(), 1.0) << "step " << i;
        }
    }
}

TEST_F(CropViewTest, WheelOffTheImageZoomsAboutTheImageCentre) {
    Load(Gradient(kSquareImage));
    // On the square image, fitted to the full height, (5, 60) is on the dark ground at the left,
    // as the assertion confirms.
    const QPoint off_image(5, 60);
    ASSERT_FALSE(view_.ImageRect().contains(off_image));
    const QPoint centre = Centre(view_.ImageRect());
    Wheel(&view_, off_image, kNotch);
    Wheel(&view_, off_image, kNotch);
    EXPECT_GT(view_.Layout().zoom, 1.0);
    // Two notches about the centre may move it by at most two pixels in all, from rounding.
    EXPECT_LE((Centre(view_.ImageRect()) - centre).manhattanLength(), 2);
}

TEST_F(CropViewTest, WheelTurnsSmallerThanANotchAddUpToOneStep) {
    Load(Gradient(kWideImage));
    const QPoint at = Centre(view_.ImageRect());
    // Three quarter-notches add up to three quarters of a step and leave the zoom at exactly 1;
    // the fourth completes the notch and gives one step, kZoomStep, from 1.
    for (int i = 0; i < 3; ++i) {
        Wheel(&view_, at, kNotch / 4);
    }
    EXPECT_EQ(view_.Layout().zoom, 1.0);
    Wheel(&view_, at, kNotch / 4);
    EXPECT_DOUBLE_EQ(view_.Layout().zoom, kZoomStep);
}

TEST_F(CropViewTest, DraggedBoxStopsAtTheEdgeOfTheVisibleImage) {
    struct Case {
        const char* name;
        int zoom_steps;  // in, about the view's centre, before the drag
        QPoint moved;
    } const cases[] = {
        {"right", 0, {2000, 0}},
        {"left", 0, {-2000, 0}},
        {"down", 0, {0, 2000}},
        {"up", 0, {0, -2000}},
        {"right, zoomed in", 6, {2000, 0}},
        {"up-left, zoomed in", 6, {-2000, -2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Gradient(kWideImage));
        for (int i = 0; i < c.zoom_steps; ++i) {
            Wheel(&view_, Centre(view_.rect()), kNotch);
        }
        const QRect box = view_.CropBox();
        const QRect visible = Visible(view_);
        ASSERT_FALSE(box.isEmpty());
        // 2000 pixels is far past any edge, so the box must end against the visible image's edge
        // in the direction of the drag, with its size unchanged.
        Drag(&view_, Centre(box), Centre(box) + c.moved);
        const QRect after = view_.CropBox();
        EXPECT_EQ(after.size(), box.size());
        EXPECT_TRUE(visible.contains(after));
        if (c.moved.x() > 0) {
            EXPECT_EQ(after.right(), visible.right());
        }
        if (c.moved.x() < 0) {
            EXPECT_EQ(after.left(), visible.left());
        }
        if (c.moved.y() > 0) {
            EXPECT_EQ(after.bottom(), visible.bottom());
        }
        if (c.moved.y() < 0) {
            EXPECT_EQ(after.top(), visible.top());
        }
        // A purely horizontal drag must not move the box up or down.
        if (c.moved.y() == 0) {
            EXPECT_EQ(after.top(), box.top());
        }
    }
}

TEST_F(CropViewTest, ArrowsMoveTheBoxAPixelShiftArrowsTenAndItStaysOnTheImage) {
    Load(Gradient(kWideImage));
    const QRect start = view_.CropBox();
    const QRect visible = Visible(view_);
    ASSERT_FALSE(start.isEmpty());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint moved;  // from the box before the key
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, {1, 0}},
        {Qt::Key_Down, Qt::NoModifier, {0, 1}},
        {Qt::Key_Left, Qt::ShiftModifier, {-10, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -10}},
    };
    for (const auto& step : steps) {
        const QRect before = view_.CropBox();
        QTest::keyClick(&view_, step.key, step.modifiers);
        // Each key moves the box from where the previous key left it; none of these small moves is
        // expected to be clamped.
        EXPECT_EQ(view_.CropBox(), before.translated(step.moved)) << step.key;
    }
    // The region the output comes from follows the box.
    const QPointF centre = SourceCentre(view_);
    QTest::keyClick(&view_, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(SourceCentre(view_).x(), centre.x());
    // Held down long enough, it stops at the visible image's edge.
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(&view_, Qt::Key_Left, Qt::ShiftModifier);
    }
    EXPECT_EQ(view_.CropBox().left(), visible.left());
    EXPECT_EQ(view_.CropBox().size(), start.size());
}

TEST_F(CropViewTest, PanningFarAwayLeavesFiftyPixelsInView) {
    struct Case {
        QPoint moved;
        std::function<int(const QRect&)> edge;
        int expected;
    } const cases[] = {
        {{3000, 0}, [](const QRect& r) { return r.left(); }, kViewSize.width() - 50},
        {{-3000, 0}, [](const QRect& r) { return r.right() + 1; }, 50},
        {{0, 3000}, [](const QRect& r) { return r.top(); }, kViewSize.height() - 50},
        {{0, -3000}, [](const QRect& r) { return r.bottom() + 1; }, 50},
    };
    // The image edge that moves the other way ends 50 pixels inside the view: a drag right leaves
    // left() at 387 − 50 = 337; right() is the last column, so right() + 1 is used, and a drag
    // left leaves it at 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moved.x() << "," << c.moved.y());
        Load(Gradient(kWideImage));
        // A corner of the image, away from the centred box.
        const QPoint grip = view_.ImageRect().topLeft() + QPoint(10, 10);
        ASSERT_FALSE(view_.CropBox().contains(grip));
        Drag(&view_, grip, grip + c.moved);
        EXPECT_EQ(c.edge(view_.ImageRect()), c.expected);
        // Panning keeps the shown size, still the wide image's fitted 387 × 116.
        EXPECT_EQ(view_.ImageRect().size(), QSize(387, 116));
        // The box is still on what is left of the image.
        EXPECT_FALSE(view_.CropBox().isEmpty());
        EXPECT_TRUE(Visible(view_).contains(view_.CropBox()));
    }
}

TEST_F(CropViewTest, BoxKeepsCoveringTheSameRegionThroughPanZoomAndResize) {
    const QImage image = Gradient(kWideImage);
    Load(image);
    const QPoint box_centre = Centre(view_.CropBox());
    Drag(&view_, box_centre, box_centre + QPoint(70, -20));
    const QPointF region = SourceCentre(view_);
    // 70 screen pixels at 0.387 shown pixels per image pixel is about 181 image pixels, so the
    // region is far from the centre and a reset to the centre would be caught.
    ASSERT_GT(std::abs(region.x() - kWideImage.width() / 2.0), 150.0);
    // Painted once already, so that each step paints over an earlier picture.
    test::Render(&view_);

    struct Step {
        const char* name;
        std::function<void()> act;
    } const steps[] = {
        {"pan",
         [this] {
             const QPoint grip = view_.ImageRect().topLeft() + QPoint(10, 10);
             Drag(&view_, grip, grip + QPoint(-40, 12));
         }},
        {"zoom in at the box",
         [this] {
             for (int i = 0; i < 3; ++i) {
                 Wheel(&view_, Centre(view_.CropBox()), kNotch);
             }
         }},
        {"zoom out elsewhere",
         [this] {
             for (int i = 0; i < 4; ++i) {
                 Wheel(&view_, view_.ImageRect().topLeft() + QPoint(30, 30), -kNotch);
             }
         }},
        {"resize larger", [this] { view_.resize(480, 160); }},
    };
    // The steps run in order on the same view, each starting from the layout the previous one
    // left.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Rendering also delivers a resize that is pending on a hidden view.
        const QImage painted = test::Render(&view_);
        // What is painted in the box is that region of the image.
        const QPoint source = SourceCentre(view_).toPoint();
        EXPECT_TRUE(
            test::Near(painted.pixelColor(Centre(view_.CropBox())), image.pixelColor(source), 12))
            << painted.pixelColor(Centre(view_.CropBox())).name().toStdString() << " for "
            << image.pixelColor(source).name().toStdString();
        // The slack of 1.5 / s is one and a half screen pixels in image pixels, about 3.9 at s =
        // 0.387.
        const double s = DisplayScale(view_.Layout());
        ASSERT_GT(s, 0.0);
        // Screen positions are whole pixels: the region may move by about one of them.
        const double slack = 1.5 / s;
        EXPECT_NEAR(SourceCentre(view_).x(), region.x(), slack);
        EXPECT_NEAR(SourceCentre(view_).y(), region.y(), slack);
        // The source region keeps the logo's size in image pixels, within one screen pixel's
        // worth.
        EXPECT_NEAR(view_.CropSource().width(), kLogoWidth, 1.0 / s);
        EXPECT_NEAR(view_.CropSource().height(), kLogoHeight, 1.0 / s);
    }
}

TEST_F(CropViewTest, DoubleClickOnTheImageResetsButNotOnTheBox) {
    Load(Gradient(kWideImage));
    const QRect first_box = view_.CropBox();
    // Zooms in at a fixed point, drags the box, then drags the image near its corner, so zoom, box
    // and pan all differ from their loaded values.
    const auto disturb = [this] {
        for (int i = 0; i < 4; ++i) {
            Wheel(&view_, QPoint(100, 40), kNotch);
        }
        Drag(&view_, Centre(view_.CropBox()), Centre(view_.CropBox()) + QPoint(30, 10));
        const QPoint grip(5, 5);
        Drag(&view_, grip, grip + QPoint(25, 7));
    };

    disturb();
    const crop_view_stu disturbed = view_.Layout();
    ASSERT_NE(disturbed.zoom, 1.0);
    // A double click inside the box must leave the zoom and the box as they were.
    QTest::mouseDClick(&view_, Qt::LeftButton, {}, Centre(view_.CropBox()));
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, Centre(view_.CropBox()));
    EXPECT_EQ(view_.Layout().zoom, disturbed.zoom);
    EXPECT_EQ(view_.Layout().crop_box, disturbed.crop_box);

    const QPoint off_box(5, 5);
    ASSERT_FALSE(view_.CropBox().contains(off_box));
    QTest::mouseDClick(&view_, Qt::LeftButton, {}, off_box);
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, off_box);
    // Off the box, a double click returns to the loaded layout: zoom 1, no pan, the first box and
    // no crop centre, which the Apply test passes to PrepareLogo as the centred crop.
    EXPECT_EQ(view_.Layout().zoom, 1.0);
    EXPECT_EQ(view_.Layout().pan.x(), 0);
    EXPECT_EQ(view_.Layout().pan.y(), 0);
    EXPECT_EQ(view_.CropBox(), first_box);
    EXPECT_FALSE(view_.Layout().crop_centre.has_value());
}

TEST_F(CropViewTest, CursorTellsWhatAPressWouldMove) {
    Load(Gradient(kSquareImage));
    // Shown and active before the pointer probes, which rely on moves over the view.
    ASSERT_TRUE(test::ShowActive(&view_));
    const QPoint on_image = view_.ImageRect().topLeft() + QPoint(3, 3);
    // On the square image the box, the image around it and the ground at the left each have a
    // cursor of their own.
    const struct {
        const char* name;
        QPoint at;
        Qt::CursorShape shape;
    } probes[] = {
        {"box", Centre(view_.CropBox()), Qt::SizeAllCursor},
        {"image", on_image, Qt::PointingHandCursor},
        {"ground", QPoint(3, 60), Qt::ArrowCursor},
    };
    for (const auto& probe : probes) {
        QTest::mouseMove(&view_, probe.at);
        EXPECT_EQ(view_.cursor().shape(), probe.shape) << probe.name;
    }
    // A pan shows the move arrows wherever the pointer goes.
    QTest::mousePress(&view_, Qt::LeftButton, {}, on_image);
    QTest::mouseMove(&view_, QPoint(3, 60));
    EXPECT_EQ(view_.cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, QPoint(3, 60));
}

TEST_F(CropViewTest, PaintDimsAroundTheBoxOutlinesItAndSmoothsALargeImage) {
    // A plain white image makes the dimming measurable: dimmed, it becomes kDimmedWhite.
    QImage white(kSquareImage, QImage::Format_RGB32);
    white.fill(Qt::white);
    Load(white);
    const QRect box = view_.CropBox();
    const QRect shown = view_.ImageRect();
    QImage painted = test::Render(&view_);
    const struct {
        const char* name;
        QPoint at;
        QColor colour;
    } probes[] = {
        {"inside the box", Centre(box), Qt::white},
        {"on the outline", QPoint(box.left(), Centre(box).y()), Qt::white},
        {"image above the box", QPoint(Centre(box).x(), shown.top() + 2), kDimmedWhite},
        {"image beside the box", QPoint(shown.left() + 2, Centre(box).y()), kDimmedWhite},
        {"ground", QPoint(2, 2), kDimmedGround},
    };
    for (const auto& probe : probes) {
        EXPECT_TRUE(test::Near(painted.pixelColor(probe.at), probe.colour, 3))
            << probe.name << ": " << painted.pixelColor(probe.at).name().toStdString();
    }

    // Shrunk to 0.2 of its size, a one-pixel checkerboard is an even grey.
    Load(Checkerboard(kSquareImage));
    painted = test::Render(&view_);
    // Shrunk by 3 pixels on each side to keep clear of the outline; every pixel left must be
    // within 24 of mid grey, which holds only if the scaling averages neighbouring pixels.
    const QRect inside = view_.CropBox().adjusted(3, 3, -3, -3);
    ASSERT_FALSE(inside.isEmpty());
    EXPECT_EQ(test::CountNear(painted, inside, QColor(128, 128, 128), 24),
              inside.width() * inside.height());
}

TEST_F(CropViewTest, SmallImageShowsFrameAndNoteInsteadOfABoxAndStaysCrisp) {
    Load(Checkerboard(kSmallImage));
    EXPECT_TRUE(view_.IsSmall());
    const QRect shown = view_.ImageRect();
    // Shown at its own size, 200 × 40, since it fits the view.
    EXPECT_EQ(shown.size(), kSmallImage);
    EXPECT_TRUE(view_.CropBox().isEmpty());

    QImage painted = test::Render(&view_);
    const QColor frame(180, 180, 180);
    // The frame lies one pixel outside each edge of the image, exactly (180, 180, 180).
    EXPECT_TRUE(test::Near(painted.pixelColor(shown.left() - 1, Centre(shown).y()), frame, 0));
    EXPECT_TRUE(test::Near(painted.pixelColor(shown.right() + 1, Centre(shown).y()), frame, 0));
    EXPECT_TRUE(test::Near(painted.pixelColor(Centre(shown).x(), shown.top() - 1), frame, 0));
    EXPECT_TRUE(test::Near(painted.pixelColor(Centre(shown).x(), shown.bottom() + 1), frame, 0));
    // Nothing dimmed: the ground is the ground.
    EXPECT_TRUE(test::Near(painted.pixelColor(2, 2), kViewGround, 0));
    // The two lines of the note below the image, each in its colour.
    const int first_line = shown.bottom() + 3;
    // Two bands below the image, the first 14 pixels tall starting 3 pixels down: it must hold
    // yellow text and none of the grey, the second the grey; more than 30 pixels of a colour
    // counts as a line drawn in it.
    const QRect first_band(0, first_line, kViewSize.width(), 14);
    const QRect second_band(0, first_line + 14, kViewSize.width(), kViewSize.height());
    EXPECT_GT(test::CountNear(painted, first_band, QColor(255, 220, 100), 10), 30);
    EXPECT_EQ(test::CountNear(painted, first_band, QColor(200, 200, 200), 10), 0);
    EXPECT_GT(test::CountNear(painted, second_band, QColor(200, 200, 200), 10), 30);

    // Zoomed in, each pixel becomes a block of pure black or white.
    for (int i = 0; i < 5; ++i) {
        Wheel(&view_, Centre(view_.ImageRect()), kNotch);
    }
    painted = test::Render(&view_);
    const QRect area = view_.ImageRect().intersected(view_.rect());
    // The zoom must have enlarged the image past its own 200-pixel width, or pure colours would
    // prove nothing.
    ASSERT_GT(area.width(), kSmallImage.width());
    const int pure =
        test::CountNear(painted, area, Qt::black, 0) + test::CountNear(painted, area, Qt::white, 0);
    // Every pixel in the area being exactly black or white means no smoothing at this zoom.
    EXPECT_EQ(pure, area.width() * area.height());
}

// An image of exactly the logo's size is small too, so the note must not say it is
// less than that size; in both languages.
TEST_F(CropViewTest, TheSmallImageNoteIsTrueForAnImageOfExactlyTheLogosSize) {
    const struct {
        unsigned lcid;
        QSize size;
        const char* first_line;
    } cases[] = {
        {kEnglishLcid, QSize(229, 51), "Current image 229 × 51, within 229 × 51 pixels"},
        {kEnglishLcid, kSmallImage, "Current image 200 × 40, within 229 × 51 pixels"},
        {kChineseLcid, QSize(229, 51), "当前图片 229 × 51，不超过 229 × 51 像素"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        // The language is set before the image loads, so the note is built in that language.
        InitLanguage(test::StageFolder(), c.lcid);
        Load(Checkerboard(c.size));
        ASSERT_TRUE(view_.IsSmall());
        const QStringList lines = view_.SmallNoteLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.first_line));
    }
    // Back to English without a stage folder, as CropDialogTest's TearDown does, so later tests do
    // not run in Chinese.
    InitLanguage("/nonexistent/", kEnglishLcid);
}

// A photo stored on its side with an Exif quarter turn is shown, boxed and written the
// way every viewer shows it.
TEST_F(CropViewTest, ATurnedPhotoIsShownAndCroppedAsViewersShowIt) {
    view_.resize(kViewSize);
    const QColor red(200, 30, 40);
    const QColor blue(10, 20, 160);
    // Stored 300 x 1000, red above and blue below; turned clockwise it is 1000 x 300,
    // blue on the left and red on the right.
    QImage stored(300, 1000, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            stored.setPixelColor(x, y, y < 500 ? red : blue);
        }
    }
    // Writes the image as a JPEG with an Exif orientation segment of 6 added, the quarter turn
    // described above.
    const auto turned = [&](const QImage& image, const QString& name) {
        return test::WriteBytes(folder_.Path(), name,
                                QByteArray::fromStdString(test::WithSegment(test::JpegBytes(image),
                                                                            test::ExifSegment(6))));
    };
    ASSERT_TRUE(view_.LoadImage(turned(stored, "photo.jpg")));
    // ImageSize reports the turned size, and the now wide image is fitted to the full view width.
    EXPECT_EQ(view_.ImageSize().width(), 1000);
    EXPECT_EQ(view_.ImageSize().height(), 300);
    EXPECT_FALSE(view_.IsSmall());
    EXPECT_EQ(view_.ImageRect().width(), kViewSize.width());
    const logo_result_stu out = view_.WriteOutput(folder_.Path());
    ASSERT_TRUE(out.ok) << out.message;
    const QImage logo = ReadJpeg(QString::fromStdString(out.path));
    ASSERT_EQ(logo.size(), QSize(kLogoWidth, kLogoHeight));
    // Blue near the logo's left end and red near its right end show the output was turned too; 30
    // leaves room for JPEG.
    EXPECT_TRUE(test::Near(logo.pixelColor(10, 25), blue, 30));
    EXPECT_TRUE(test::Near(logo.pixelColor(kLogoWidth - 10, 25), red, 30));

    // On its side at 51 x 229 it fits the logo once turned: no box.
    ASSERT_TRUE(view_.LoadImage(turned(stored.scaled(51, 229), "small.jpg")));
    EXPECT_TRUE(view_.IsSmall());
    EXPECT_EQ(view_.ImageRect().size(), QSize(229, 51));
    EXPECT_TRUE(view_.CropBox().isEmpty());
}

TEST_F(CropViewTest, ImageThatDoesNotDecodeLeavesTheViewEmpty) {
    view_.resize(kViewSize);
    // The bytes begin like a PNG's but do not decode.
    const QString path = test::WriteBytes(folder_.Path(), "broken.png", "\x89PNG not really");
    EXPECT_FALSE(view_.LoadImage(path));
    EXPECT_FALSE(view_.IsLoaded());
    EXPECT_TRUE(view_.ImageRect().isEmpty());
    // A wheel turn and a drag on the empty view must change nothing; the whole render stays the
    // ground colour.
    Wheel(&view_, QPoint(100, 50), kNotch);
    Drag(&view_, QPoint(100, 50), QPoint(150, 60));
    const QImage painted = test::Render(&view_);
    EXPECT_EQ(test::CountNear(painted, painted.rect(), kViewGround, 0),
              painted.width() * painted.height());
}

// The dialog, run modally as the customization page runs it, writing into a program
// folder of its own.
class CropDialogTest : public ::testing::Test {
protected:
    // Resets the language after each test, since some tests switch to Chinese.
    void TearDown() override { InitLanguage("/nonexistent/", kEnglishLcid); }

    QString Source(const QImage& image, const QString& name) {
        return SaveImage(image, sources_.Path(), name);
    }

    // Runs `dialog` and does `act` on it once its loop runs; a dialog the action
    // left open is ended with kLeftOpen.
    int RunModal(CAvatarCropDlg* dialog, const std::function<void(CAvatarCropDlg*)>& act) {
        // A zero timer with the dialog as context runs act once exec's loop is running, and is
        // dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, act] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            act(dialog);
        });
        // Armed before exec, so a case whose action leaves the dialog open still returns, with
        // kLeftOpen.
        test::EndIfStillOpen(dialog);
        return dialog->exec();
    }

    // The folder Apply writes into; the save-failure test blocks it with a plain file of the same
    // name.
    std::string OutputFolder() const { return program_.Path() + kLogoOutputFolder; }

    test::TempFolder program_;
    test::TempFolder sources_;
};

TEST_F(CropDialogTest, ApplyWritesWhatTheBoxCoversAsTheEngineWould) {
    const QImage image = Gradient(kWideImage);
    const QString source = Source(image, "brand.logo.png");
    CAvatarCropDlg dialog(source, program_.Path());
    std::optional<QPointF> centre;
    const int result = RunModal(&dialog, [&centre](CAvatarCropDlg* d) {
        CImagePreviewCtrl* view = d->View();
        Drag(view, Centre(view->CropBox()), Centre(view->CropBox()) + QPoint(90, -30));
        // The crop centre is read after the drag and before Apply, to hand the same centre to the
        // engine below.
        centre = view->Layout().crop_centre;
        test::ClickButton(d->ApplyButton());
    });
    ASSERT_EQ(result, QDialog::Accepted);
    ASSERT_TRUE(centre.has_value());

    const QFileInfo output(dialog.OutputPath());
    EXPECT_EQ(output.absolutePath(), QDir(QString::fromStdString(OutputFolder())).absolutePath());
    // For brand.logo.png the name is brand, then three dash-separated two-digit groups, then
    // .logo.jpg.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^brand-\\d\\d-\\d\\d-\\d\\d\\.logo\\.jpg$"))
                    .match(output.fileName())
                    .hasMatch())
        << output.fileName();
    const QImage written = ReadJpeg(dialog.OutputPath());
    ASSERT_EQ(written.size(), QSize(kLogoWidth, kLogoHeight));

    // The engine's own output for the same centre, in a folder of its own.
    test::TempFolder reference_folder;
    // The engine's output for the same centre, in a separate folder, is the reference; a mean
    // difference under 4 leaves room for JPEG.
    const logo_result_stu same = PrepareLogo(reference_folder.Path(), source.toStdString(), centre);
    ASSERT_TRUE(same.ok) << same.message;
    EXPECT_LT(MeanDifference(written, ReadJpeg(QString::fromStdString(same.path))), 4.0);
    // ... and not the region the box started on.
    test::TempFolder centred_folder;
    const logo_result_stu centred =
        PrepareLogo(centred_folder.Path(), source.toStdString(), std::nullopt);
    ASSERT_TRUE(centred.ok) << centred.message;
    // Against the centred crop the difference must exceed 20, showing the drag changed the region
    // written.
    EXPECT_GT(MeanDifference(written, ReadJpeg(QString::fromStdString(centred.path))), 20.0);
}

TEST_F(CropDialogTest, TheKeyboardStartsOnTheBoxWithItsRing) {
    CAvatarCropDlg dialog(Source(Gradient(kWideImage), "wide.png"), program_.Path());
    bool on_view = false;
    bool ring = false;
    RunModal(&dialog, [&](CAvatarCropDlg* shown) {
        on_view = QApplication::focusWidget() == shown->View();
        const QImage image = test::Render(shown->View());
        // Every pixel of the top kFocusRingWidth rows must be exactly ring colour, so the ring is
        // drawn along the whole edge.
        ring = test::CountNear(image, QRect(0, 0, image.width(), kFocusRingWidth), kFocusRingColour,
                               0) == image.width() * kFocusRingWidth;
        shown->reject();
    });
    EXPECT_TRUE(on_view) << "not on the close mark";
    EXPECT_TRUE(ring);
}

TEST_F(CropDialogTest, SmallImageIsSavedWholeAsANewJpeg) {
    const QImage image = Gradient(kSmallImage);
    const QString source = Source(image, "small.png");
    CAvatarCropDlg dialog(source, program_.Path());
    const int result = RunModal(&dialog, [](CAvatarCropDlg* d) {
        EXPECT_TRUE(d->View()->IsSmall());
        EXPECT_TRUE(d->View()->CropBox().isEmpty());
        test::ClickButton(d->ApplyButton());
    });
    ASSERT_EQ(result, QDialog::Accepted);
    // A new file in the output folder, never the source, at the source's own 200 × 40 size.
    EXPECT_NE(dialog.OutputPath(), source);
    EXPECT_TRUE(dialog.OutputPath().startsWith(QString::fromStdString(OutputFolder())));
    const QImage written = ReadJpeg(dialog.OutputPath());
    ASSERT_EQ(written.size(), kSmallImage);
    EXPECT_LT(MeanDifference(written, image), 4.0);
}

TEST_F(CropDialogTest, ThePageRunsThisDialogAndGetsWhatItWroteOrNothing) {
    const QString source = Source(Gradient(kWideImage), "page.png");
    for (bool apply : {true, false}) {
        // With no context object, the timer fires once RunCropDialog's modal loop is running, and
        // the dialog is found as the active modal widget.
        QTimer::singleShot(0, [apply] {
            auto* dialog = qobject_cast<CAvatarCropDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "the cropping dialog did not open";
            test::ClickButton(apply ? dialog->ApplyButton() : dialog->CancelButton());
        });
        // Apply gives the written path and Cancel gives no value; both rounds use the same source.
        const std::optional<QString> output = RunCropDialog(source, program_.Path(), nullptr);
        if (apply) {
            ASSERT_TRUE(output.has_value());
            EXPECT_TRUE(output->startsWith(QString::fromStdString(OutputFolder())));
            EXPECT_EQ(ReadJpeg(*output).size(), QSize(kLogoWidth, kLogoHeight));
        } else {
            EXPECT_FALSE(output.has_value());
        }
    }
}

TEST_F(CropDialogTest, EveryOtherWayOutIsRejectedAndWritesNothing) {
    const QString source = Source(Gradient(kWideImage), "brand.png");
    struct Case {
        const char* name;
        std::function<void(CAvatarCropDlg*)> act;
    } const cases[] = {
        {"Cancel", [](CAvatarCropDlg* d) { test::ClickButton(d->CancelButton()); }},
        {"close button", [](CAvatarCropDlg* d) { test::ClickButton(d->CloseButton()); }},
        {"window manager", [](CAvatarCropDlg* d) { d->close(); }},
        {"Enter and Escape, then Cancel",
         [](CAvatarCropDlg* d) {
             // None of Return, Escape, or Enter on the view may end the dialog.
             QTest::keyClick(d, Qt::Key_Return);
             QTest::keyClick(d, Qt::Key_Escape);
             QTest::keyClick(d->View(), Qt::Key_Enter);
             EXPECT_TRUE(d->isVisible());
             test::ClickButton(d->CancelButton());
         }},
    };
    for (const Case& c : cases) {
        CAvatarCropDlg dialog(source, program_.Path());
        EXPECT_EQ(RunModal(&dialog, c.act), QDialog::Rejected) << c.name;
        EXPECT_TRUE(dialog.OutputPath().isEmpty()) << c.name;
    }
    // After all the cases, the output folder has not even been created.
    EXPECT_FALSE(std::filesystem::exists(OutputFolder()));
}

TEST_F(CropDialogTest, ImageThatDoesNotDecodeIsReportedWithApplyDisabled) {
    // The first bytes match those ReadJpeg checks for, but the rest does not decode.
    const QString source =
        test::WriteBytes(sources_.Path(), "photo.jpg", QByteArray("\xFF\xD8\xFF not a jpeg"));
    test::note_seen seen;
    // Armed before the dialog is built, as the failure note can come up while it loads.
    test::AnswerNextNote(kNoteOk, &seen);
    CAvatarCropDlg dialog(source, program_.Path());
    const int result = RunModal(&dialog, [&seen](CAvatarCropDlg* d) {
        EXPECT_TRUE(QTest::qWaitFor([&seen] { return seen.shown; }));
        EXPECT_FALSE(d->ApplyButton()->isEnabled());
        EXPECT_FALSE(d->View()->IsLoaded());
        // A click on the disabled Apply must leave the dialog open.
        test::ClickButton(d->ApplyButton());
        EXPECT_TRUE(d->isVisible());
        test::ClickButton(d->CancelButton());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(seen.title, QStringLiteral("Note"));
    EXPECT_EQ(seen.text,
              QStringLiteral("Image loading failed!Please confirm that the file format is "
                             "correct (supports PNG / JPG / BMP)."));
    // The note offers no cancel button.
    EXPECT_FALSE(seen.cancel_visible);
    EXPECT_TRUE(dialog.OutputPath().isEmpty());
}

TEST_F(CropDialogTest, SaveThatFailsKeepsTheDialogOpenAndSaysWhy) {
    // The output folder cannot be made where a plain file stands.
    QFile blocker(QString::fromStdString(OutputFolder()));
    // A plain file now stands where the output folder would be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString source = Source(Gradient(kWideImage), "brand.png");
    test::note_seen seen;
    CAvatarCropDlg dialog(source, program_.Path());
    const int result = RunModal(&dialog, [&seen](CAvatarCropDlg* d) {
        // Armed inside the action, just before Apply, since here the note comes from the save.
        test::AnswerNextNote(kNoteOk, &seen);
        test::ClickButton(d->ApplyButton());
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(d->isVisible());
        test::ClickButton(d->CancelButton());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The message names the output folder that could not be made.
    EXPECT_TRUE(seen.text.contains(QString::fromStdString(OutputFolder()))) << seen.text;
    EXPECT_TRUE(dialog.OutputPath().isEmpty());
}

TEST_F(CropDialogTest, TitleNamesTheFileAndTextsFollowTheLanguage) {
    const struct {
        unsigned lcid;
        const char* file;
        const char* title;
        const char* apply;
        const char* hint_start;
    } cases[] = {
        {kEnglishLcid, "brand.logo.png", "Image Cropping - [brand.logo.png]", "Apply", "Supports"},
        // A name with placeholders in it is shown as it is.
        {kEnglishLcid, "50%s off %u.png", "Image Cropping - [50%s off %u.png]", "Apply",
         "Supports"},
        {kChineseLcid, "brand.png", "图片裁剪 - [brand.png]", "应用", "支持"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The language is set before the dialog is built, so its texts come in that language.
        InitLanguage(test::StageFolder(), c.lcid);
        CAvatarCropDlg dialog(Source(Gradient(kWideImage), QString::fromUtf8(c.file)),
                              program_.Path());
        EXPECT_EQ(dialog.TitleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.ApplyButton()->text(), QString::fromUtf8(c.apply));
        EXPECT_TRUE(dialog.HintLabel()->text().startsWith(QString::fromUtf8(c.hint_start)));
        EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
        RunModal(&dialog, [](CAvatarCropDlg* d) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // The dialog is centred on the primary screen's available area, within 2 pixels in
            // all.
            EXPECT_LE((d->frameGeometry().center() - screen.center()).manhattanLength(), 2);
            test::ClickButton(d->CancelButton());
        });
    }
}

}  // namespace
}  // namespace plindar
