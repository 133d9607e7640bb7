// Logo image preparation: size rules, crop-box geometry, rendering and the JPEG output file.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>
#include <string>

namespace plindar {

// The size of the logo the devices show.
constexpr int kLogoWidth = 229;
constexpr int kLogoHeight = 51;
constexpr int kLogoJpegQuality = 95;
// The folder of the program folder that receives prepared logos.
inline constexpr char kLogoOutputFolder[] = "ModifyPicture";

// The cropping view's zoom: one wheel step multiplies or divides by the step.
constexpr double kMinZoom = 0.2;
constexpr double kMaxZoom = 10.0;
constexpr double kZoomStep = 1.15;
// However far the image is panned, this much of it stays in view on each axis.
constexpr int kKeepVisiblePixels = 50;

// The geometry below reasons in edges: a rectangle's right and bottom edges are
// exclusive (x + width), as the view's client coordinates are, while QRect's right()
// and bottom() name the last pixel inside. These build and read rectangles that way.
inline QRect EdgeRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
inline int RightEdge(const QRect& r) {
    return r.x() + r.width();
}
inline int BottomEdge(const QRect& r) {
    return r.y() + r.height();
}

// The image fits the logo as it is and is never cropped.
bool IsSmallImage(QSize image);
// Wider or higher than the logo; an image that could not be read (0 x 0) never is.
bool NeedsCrop(QSize image);
// The same for an image file, judged by the size its header declares, turned as its
// orientation tag says (as every viewer shows it); a file that cannot be read counts
// as 0 x 0.
bool NeedsCrop(const std::string& path);

// The cropping view: where the image and the crop box are shown in the view's client
// area, in screen pixels. The front end feeds it mouse and size events through the
// functions below and draws what it holds.
struct crop_view_stu {
    QRect client;
    QSize image{0, 0};  // 0 x 0 while no image is loaded
    bool small_image = false;
    double zoom = 1.0;
    QPoint pan;  // offset of the image from its centred place
    QRect image_rect;
    QRect crop_box;  // always empty for a small image
    // The box centre in image pixels; it survives layout changes, so zooming and
    // resizing keep the same region of the image selected.
    std::optional<QPointF> crop_centre;
};

// A freshly loaded image: zoom 1, no pan, the box centred on the image.
crop_view_stu LoadCropView(QSize image, QRect client);

// Screen pixels per image pixel; 0 when nothing is shown.
double DisplayScale(const crop_view_stu& view);

// The image fitted to the client area, zoomed, centred and moved by the pan, but
// never further out than kKeepVisiblePixels (the pan is corrected to match); then
// the crop box laid out again.
crop_view_stu LayoutImage(crop_view_stu view);

// The box at the remembered centre (or the image centre), as large as the logo at the
// image's display scale but no larger than the visible part of the image, and kept
// inside that visible part. Empty for a small image or when nothing is visible.
QRect LayoutCropBox(const crop_view_stu& view);

// Shifts the box back into `visible` when it sticks out on one side, then clips it.
QRect KeepInside(QRect box, QRect visible);

// Takes the crop centre from the box as it is now shown; unchanged while the image
// or the box is empty.
crop_view_stu RememberCropCentre(crop_view_stu view);

// A box drag: the box as it was at the press, moved by the pointer and kept inside
// the visible image. The centre is taken when the button is released.
crop_view_stu DragCropBox(crop_view_stu view, QRect start_box, QPoint displacement);
// An image pan: the pan as it was at the press plus the pointer's displacement.
crop_view_stu PanImage(crop_view_stu view, QPoint start_pan, QPoint displacement);
// A double click: zoom 1, no pan, the box back at the image centre.
crop_view_stu ResetView(crop_view_stu view);
// The view's client area changed size.
crop_view_stu ResizeView(crop_view_stu view, QRect client);

// The zoom after one wheel step in (positive delta) or out, held to the limits.
double NextZoom(double zoom, int wheel_delta);
// One wheel step anchored at the pointer (or the image centre when the pointer is off
// the image): the image point under the anchor stays under it.
crop_view_stu ZoomAt(crop_view_stu view, QPoint pointer, int wheel_delta);

// The crop box converted to image pixels: what is stretched over the whole logo.
QRectF CropSourceRect(const crop_view_stu& view);

// The box in image pixels when the whole image is shown at its natural size: the
// dialog's geometry at scale 1, around `centre` or the image centre.
QRect ImageCropBox(QSize image, std::optional<QPointF> centre);

// "<base>-HH-MM-SS<rest>.jpg": the source file's name split at its first dot, the
// time of day between the halves, and its last extension made ".jpg" (the file is
// JPEG whatever the source was).
std::string LogoOutputName(const std::string& source_path, int hour, int minute, int second);

// The output folder of `program_folder` followed by LogoOutputName.
std::string LogoOutputPath(const std::string& program_folder, const std::string& source_path,
                           int hour, int minute, int second);

// A decoded logo source, held as premultiplied ARGB and turned as its orientation
// tag says, so its size and pixels are those every viewer shows.
class CLogoImage {
public:
    // False, holding nothing, when the file is missing or is no image Qt can decode.
    bool LoadImage(const std::string& path);

    bool IsLoaded() const { return !image_.isNull(); }
    QSize Size() const { return image_.size(); }
    bool IsSmall() const { return IsLoaded() && IsSmallImage(Size()); }
    const std::string& Path() const { return path_; }
    const QImage& Image() const { return image_; }
    // The file itself can be the logo: it fits, and its bytes are a plain baseline
    // JPEG (IsPlainBaselineJpeg) that decoded here to the size its header declares,
    // so a device shows what the operator saw. Any other image that fits is
    // re-encoded.
    bool SendableAsIs() const { return IsSmall() && plain_jpeg_problem_.empty(); }
    // Why the file is no plain baseline JPEG, for the diagnostic log; empty when it is.
    const std::string& PlainJpegProblem() const { return plain_jpeg_problem_; }

    // A small image whole at 1:1; otherwise `source` resampled with Catmull-Rom over a
    // kLogoWidth x kLogoHeight bitmap, so a region cut short is stretched to fill it.
    // A null image when nothing is loaded or the region is unusable.
    QImage RenderOutput(const QRectF& source) const;

    // RenderOutput flattened onto white (JPEG has no transparency) and written as
    // JPEG at kLogoJpegQuality, whatever the file's extension. The file appears only
    // complete.
    bool SaveAsJpeg(const std::string& path, const QRectF& source) const;

private:
    QImage image_;
    std::string path_;
    std::string plain_jpeg_problem_;
};

// Empty when the file at `path` is a plain baseline JPEG (IsPlainBaselineJpeg) that
// decodes to `expected` pixels and fits the logo; otherwise why it is not.
std::string CheckLogoJpeg(const std::string& path, QSize expected);

// Why the image at `path` did not load, for the operator (translated): not found,
// not a regular file, larger than the decoder is allowed to allocate, or else the
// text that blames the file format.
std::string ImageLoadFailureText(const std::string& path);

// Sends Qt's warnings (libpng's and the image plugins' among them) to the
// diagnostic log instead of the terminal. Call once in main.
void RouteQtMessagesToDiagnosticLog();

struct logo_result_stu {
    bool ok = false;
    std::string path;     // the logo file to send
    std::string message;  // translated, for the operator, when not ok
};

// Renders `source` of the loaded image (a small image whole) into a new time-stamped
// JPEG file in the output folder of `program_folder`, creating that folder when it is
// missing. The file is read back (CheckLogoJpeg) before it is given as the logo; one
// that fails is removed and named in the message.
logo_result_stu WriteLogoOutput(const std::string& program_folder, const CLogoImage& image,
                                const QRectF& source);

// The whole preparation of a chosen file: an image that fits is the logo as it is
// when it is SendableAsIs, and is otherwise re-encoded whole into a new JPEG; a larger
// one is cropped around `crop_centre` (image pixels) or its own centre and written as
// a new JPEG. A file that is no readable image is refused with the operator's message.
logo_result_stu PrepareLogo(const std::string& program_folder, const std::string& source,
                            std::optional<QPointF> crop_centre);

// The path PrepareLogo gives for `image` (loaded): its source when it is
// SendableAsIs, else the file it would write, whose time stamp has a fixed width. Nothing is
// written, so the path a run will send can be checked before anything is prepared.
std::string PreparedLogoPath(const std::string& program_folder, const CLogoImage& image);

}  // namespace plindar
