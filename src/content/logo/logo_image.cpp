// Logo image preparation: crop-box geometry in plain integers, images through QtGui.
#include "content/logo/logo_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "content/logo/catmull_rom.h"
#include "content/logo/jpeg_frame.h"
#include "content/logo/png_check.h"
#include "records/diagnostic_log.h"
#include "records/input_file.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

constexpr char kLoadFailedText[] =
    "Image loading failed!Please confirm that the file format is correct (supports PNG / JPG / "
    "BMP).";
constexpr char kFolderFailedText[] = "The folder for prepared logos could not be created:";
constexpr char kSaveFailedText[] = "The prepared logo could not be saved:";
constexpr char kReadBackFailedText[] =
    "The prepared logo did not read back as the JPEG written, and was removed:";
constexpr char kBadCentreText[] = "The crop centre is not a point of the image.";

constexpr char kJpegFormat[] = "jpeg";
constexpr char kJpegSuffix[] = ".jpg";
constexpr char kNotFoundText[] = "The image file was not found:";
constexpr char kTooLargeText[] = "The image is too large to load:";
// Decoding more than this is refused: a hostile or mistaken 10000 x 10000 image
// would need 400 MiB twice over for a logo of 229 x 51 pixels.
constexpr int kDecodeLimitMiB = 256;
constexpr qint64 kMaxDecodedPixels = qint64{kDecodeLimitMiB} * 1024 * 1024 / 4;
// An image is read whole into memory to be checked and decoded; one this large
// holds more pixels than the limit above allows even stored uncompressed at 16 bits
// a channel.
constexpr qint64 kMaxImageFileBytes = qint64{kDecodeLimitMiB} * 1024 * 1024 * 2;
// "-hh-mm-ss" needs ten bytes; the rest leaves room for any int the caller passes.
constexpr size_t kStampCapacity = 48;
constexpr int kBytesPerPixel = 4;
constexpr int kChannelMax = 255;
// Rounds a scaled coordinate to the nearest screen pixel before truncation.
constexpr double kHalfPixel = 0.5;

int Scaled(int length, double zoom) {
    return static_cast<int>(length * zoom);
}

// Exact integer arithmetic: the floating-point aspect ratio can land a hair below a
// whole number and lose a pixel when truncated.
QSize FitInto(int width, int height, QSize image) {
    const int64_t w = image.width();
    const int64_t h = image.height();
    if (int64_t{width} * h < int64_t{height} * w) {
        return {width, static_cast<int>(int64_t{width} * h / w)};
    }
    return {static_cast<int>(int64_t{height} * w / h), height};
}

QRect Intersect(QRect a, QRect b) {
    const QRect r =
        EdgeRect(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
                 std::min(RightEdge(a), RightEdge(b)), std::min(BottomEdge(a), BottomEdge(b)));
    return r.isEmpty() ? QRect() : r;
}

QRect VisibleImage(const crop_view_stu& view) {
    return Intersect(view.image_rect, view.client);
}

bool IsFinitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// The image decoder hands a PNG to libpng without an error function of its own, so
// libpng's default prints "libpng error: ..." to stderr (beside the command's own
// lines, or on the window's terminal) and no message handler sees it. Redirecting
// stderr around the decode would also swallow what other threads write meanwhile.
// So libpng reads a PNG here first, with its errors caught and sent to the
// diagnostic log; what passes decodes in the decoder without an error. The decoder
// is given the same bytes, not the file again, which could have changed meanwhile.
bool IsPngFile(QFile* file) {
    char signature[kPngSignatureBytes];
    return file->peek(signature, sizeof(signature)) == static_cast<qint64>(sizeof(signature)) &&
           HasPngSignature(reinterpret_cast<const uint8_t*>(signature), sizeof(signature));
}

std::string SizeText(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

// The whole file into `bytes`; false when it is larger than any image read for a logo.
bool ReadWholeFile(QFile* file, QByteArray* bytes) {
    if (file->size() > kMaxImageFileBytes) {
        return false;
    }
    *bytes = file->readAll();
    return true;
}

// libpng's verdict on `bytes`, read to `depth`.
png_check_stu CheckPngBytes(const QByteArray& bytes, PngCheckDepth depth) {
    return CheckPngData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                        static_cast<size_t>(bytes.size()), depth, kMaxDecodedPixels);
}

QSize DeclaredSize(const png_check_stu& check) {
    return QSize(static_cast<int>(std::min<uint32_t>(check.width, INT_MAX)),
                 static_cast<int>(std::min<uint32_t>(check.height, INT_MAX)));
}

// A reader that turns the image as its orientation tag says: every viewer does, so
// the operator judges and crops the image the way it is shown, and the size decided
// on here must be that size too.
void ShowAsViewersDo(QImageReader* reader) {
    reader->setAutoTransform(true);
    reader->setAllocationLimit(kDecodeLimitMiB);
}

// The size the header declares, turned as the image will be; invalid when the
// header gives none.
QSize ShownHeaderSize(QImageReader* reader) {
    QSize size = reader->size();
    if (size.isValid() && (reader->transformation() & QImageIOHandler::TransformationRotate90)) {
        size.transpose();
    }
    return size;
}

// The shown size from the file's header; invalid when it cannot be read. A PNG's
// header is read with libpng's errors caught, as when the image is loaded.
QSize HeaderSize(QFile* file) {
    if (!IsPngFile(file)) {
        QImageReader reader(file);
        ShowAsViewersDo(&reader);
        return ShownHeaderSize(&reader);
    }
    QByteArray bytes;
    if (!ReadWholeFile(file, &bytes)) {
        return QSize();
    }
    const png_check_stu png = CheckPngBytes(bytes, PngCheckDepth::kHeader);
    return png.header_read ? DeclaredSize(png) : QSize();
}

// Decodes the whole image, turned as its orientation says.
bool DecodeImage(QImageReader* reader, QImage* image) {
    const QSize size = reader->size();
    if (size.isValid() && qint64{size.width()} * size.height() > kMaxDecodedPixels) {
        return false;
    }
    return reader->read(image);
}

// Opened by hand: given a file name, Qt would also try the name with image suffixes
// appended and could read a different file than the one chosen. A FIFO would block
// the open until someone wrote to it, so only regular files are opened.
bool OpenImageFile(const std::string& path, QFile* file) {
    return CheckInputFile(path).problem == INPUT_FILE_OK && file->open(QIODevice::ReadOnly);
}

// The size the image at `path` is shown at, from its header where it declares one.
bool ReadShownSize(const std::string& path, QSize* size) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!OpenImageFile(path, &file)) {
        return false;
    }
    if (IsPngFile(&file)) {
        QByteArray bytes;
        png_check_stu check;
        check.error = "the file is larger than any image read for a logo";
        if (ReadWholeFile(&file, &bytes)) {
            check = CheckPngBytes(bytes, PngCheckDepth::kHeader);
        }
        if (!check.header_read) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "PNG %s: %s", path.c_str(), check.error.c_str());
            return false;
        }
        *size = DeclaredSize(check);
        return true;
    }
    QImageReader reader(&file);
    ShowAsViewersDo(&reader);
    *size = ShownHeaderSize(&reader);
    if (size->isValid()) {
        return true;
    }
    QImage decoded;
    if (!DecodeImage(&reader, &decoded)) {
        return false;
    }
    *size = decoded.size();
    return true;
}

// The file's bytes, and the image they decode to. The decoder is given the bytes
// read, not the file again, so the image and any check made on the bytes are of
// the same content even when the file changes meanwhile.
struct read_image_stu {
    QByteArray bytes;
    QByteArray format;  // what the decoder took the content for
    QImage image;
};

bool ReadWholeImage(const std::string& path, read_image_stu* read) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!OpenImageFile(path, &file)) {
        return false;
    }
    // An image too large to decode is refused from its header, before its file is
    // read into memory. (A PNG's header is only read by libpng, from memory.)
    if (!IsPngFile(&file)) {
        const QSize header = HeaderSize(&file);
        if ((header.isValid() && qint64{header.width()} * header.height() > kMaxDecodedPixels) ||
            !file.seek(0)) {
            return false;
        }
    }
    if (!ReadWholeFile(&file, &read->bytes)) {
        return false;
    }
    if (HasPngSignature(reinterpret_cast<const uint8_t*>(read->bytes.constData()),
                        static_cast<size_t>(read->bytes.size()))) {
        const png_check_stu check = CheckPngBytes(read->bytes, PngCheckDepth::kWhole);
        if (!check.ok && !check.too_large) {
            WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "PNG %s: %s", path.c_str(), check.error.c_str());
        }
        if (!check.ok) {
            return false;
        }
    }
    QBuffer buffer(&read->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ShowAsViewersDo(&reader);
    // Asked before the read: afterwards the reader looks at the device where the
    // read left it.
    read->format = reader.format();
    return DecodeImage(&reader, &read->image);
}

// Empty when `read` is a plain baseline JPEG by its bytes and decoded, as such a file
// must, to the size its frame header declares (no turn was applied).
std::string PlainJpegProblemOf(const read_image_stu& read) {
    const jpeg_frame_stu frame =
        ReadJpegFrame(reinterpret_cast<const uint8_t*>(read.bytes.constData()),
                      static_cast<size_t>(read.bytes.size()));
    std::string why;
    if (!IsPlainBaselineJpeg(frame, &why)) {
        return why;
    }
    if (read.format != kJpegFormat) {
        return "the decoder took it for " + read.format.toStdString();
    }
    if (read.image.size() != QSize(frame.width, frame.height)) {
        return "it decoded to " + SizeText(read.image.size()) + ", not the " +
               SizeText(QSize(frame.width, frame.height)) + " its frame header declares";
    }
    return {};
}

QImage FlattenOntoWhite(const QImage& premultiplied) {
    QImage flat(premultiplied.size(), QImage::Format_RGB32);
    if (flat.isNull()) {
        return flat;
    }
    for (int y = 0; y < premultiplied.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            // Premultiplied colour over white: what is not covered shows white.
            const int uncovered = kChannelMax - qAlpha(in[x]);
            out[x] =
                qRgb(qRed(in[x]) + uncovered, qGreen(in[x]) + uncovered, qBlue(in[x]) + uncovered);
        }
    }
    return flat;
}

}  // namespace

bool IsSmallImage(QSize image) {
    return image.width() <= kLogoWidth && image.height() <= kLogoHeight;
}

bool NeedsCrop(QSize image) {
    return !IsSmallImage(image);
}

bool NeedsCrop(const std::string& path) {
    QSize size;
    if (!ReadShownSize(path, &size)) {
        return false;
    }
    return NeedsCrop(size);
}

crop_view_stu LoadCropView(QSize image, QRect client) {
    crop_view_stu view;
    view.client = client;
    view.image = image;
    view.small_image = IsSmallImage(image);
    return LayoutImage(view);
}

double DisplayScale(const crop_view_stu& view) {
    if (view.image.width() <= 0 || view.image_rect.isEmpty()) {
        return 0.0;
    }
    return static_cast<double>(view.image_rect.width()) / view.image.width();
}

crop_view_stu LayoutImage(crop_view_stu view) {
    view.image_rect = {};
    view.crop_box = {};
    const QRect& c = view.client;
    const int client_width = c.width();
    const int client_height = c.height();
    if (client_width <= 0 || client_height <= 0 || view.image.width() <= 0 ||
        view.image.height() <= 0) {
        return view;
    }

    QSize size;
    if (!view.small_image) {
        const QSize fitted = FitInto(client_width, client_height, view.image);
        size = {Scaled(fitted.width(), view.zoom), Scaled(fitted.height(), view.zoom)};
    } else {
        size = {Scaled(view.image.width(), view.zoom), Scaled(view.image.height(), view.zoom)};
        if (view.zoom == 1.0 && (size.width() > client_width || size.height() > client_height)) {
            size = FitInto(client_width, client_height, view.image);
        }
    }

    int left = c.left() + (client_width - size.width()) / 2 + view.pan.x();
    int top = c.top() + (client_height - size.height()) / 2 + view.pan.y();
    if (left > RightEdge(c) - kKeepVisiblePixels) {
        view.pan.rx() += RightEdge(c) - kKeepVisiblePixels - left;
        left = RightEdge(c) - kKeepVisiblePixels;
    }
    if (left + size.width() < c.left() + kKeepVisiblePixels) {
        const int shift = c.left() + kKeepVisiblePixels - (left + size.width());
        view.pan.rx() += shift;
        left += shift;
    }
    if (top > BottomEdge(c) - kKeepVisiblePixels) {
        view.pan.ry() += BottomEdge(c) - kKeepVisiblePixels - top;
        top = BottomEdge(c) - kKeepVisiblePixels;
    }
    if (top + size.height() < c.top() + kKeepVisiblePixels) {
        const int shift = c.top() + kKeepVisiblePixels - (top + size.height());
        view.pan.ry() += shift;
        top += shift;
    }
    view.image_rect = QRect(QPoint(left, top), size);
    view.crop_box = LayoutCropBox(view);
    return view;
}

QRect LayoutCropBox(const crop_view_stu& view) {
    if (view.small_image) {
        return {};
    }
    const QRect visible = VisibleImage(view);
    const double s = DisplayScale(view);
    if (visible.isEmpty() || s <= 0.0) {
        return {};
    }
    const int width = std::min(static_cast<int>(kLogoWidth * s + kHalfPixel), visible.width());
    const int height = std::min(static_cast<int>(kLogoHeight * s + kHalfPixel), visible.height());
    if (width <= 0 || height <= 0) {
        return {};
    }

    const QRect& image = view.image_rect;
    int centre_x = image.left() + image.width() / 2;
    int centre_y = image.top() + image.height() / 2;
    if (view.crop_centre && IsFinitePoint(*view.crop_centre)) {
        // A centre off the image ends at the same edge as one on its border, and the
        // clamp keeps far-off values from overflowing the conversion.
        const double x =
            std::clamp(view.crop_centre->x(), 0.0, static_cast<double>(view.image.width()));
        const double y =
            std::clamp(view.crop_centre->y(), 0.0, static_cast<double>(view.image.height()));
        centre_x = image.left() + static_cast<int>(x * s + kHalfPixel);
        centre_y = image.top() + static_cast<int>(y * s + kHalfPixel);
    }
    return KeepInside(QRect(centre_x - width / 2, centre_y - height / 2, width, height), visible);
}

QRect KeepInside(QRect box, QRect visible) {
    if (box.left() < visible.left()) {
        box.moveLeft(visible.left());
    } else if (RightEdge(box) > RightEdge(visible)) {
        box.moveLeft(RightEdge(visible) - box.width());
    }
    if (box.top() < visible.top()) {
        box.moveTop(visible.top());
    } else if (BottomEdge(box) > BottomEdge(visible)) {
        box.moveTop(BottomEdge(visible) - box.height());
    }
    return Intersect(box, visible);
}

crop_view_stu RememberCropCentre(crop_view_stu view) {
    const double s = DisplayScale(view);
    if (s <= 0.0 || view.crop_box.isEmpty()) {
        return view;
    }
    // Integer halves, as the box is placed: a remembered centre then lays the same box
    // out again instead of creeping by a pixel at every layout.
    const int centre_x = (view.crop_box.left() + RightEdge(view.crop_box)) / 2;
    const int centre_y = (view.crop_box.top() + BottomEdge(view.crop_box)) / 2;
    view.crop_centre =
        QPointF((centre_x - view.image_rect.left()) / s, (centre_y - view.image_rect.top()) / s);
    return view;
}

crop_view_stu DragCropBox(crop_view_stu view, QRect start_box, QPoint displacement) {
    if (view.small_image || start_box.isEmpty()) {
        return view;
    }
    view.crop_box = KeepInside(start_box.translated(displacement), VisibleImage(view));
    return view;
}

crop_view_stu PanImage(crop_view_stu view, QPoint start_pan, QPoint displacement) {
    view = RememberCropCentre(view);
    view.pan = start_pan + displacement;
    return LayoutImage(view);
}

crop_view_stu ResetView(crop_view_stu view) {
    view.zoom = 1.0;
    view.pan = {};
    view.crop_centre.reset();
    return LayoutImage(view);
}

crop_view_stu ResizeView(crop_view_stu view, QRect client) {
    view = RememberCropCentre(view);
    view.client = client;
    return LayoutImage(view);
}

double NextZoom(double zoom, int wheel_delta) {
    const double next = wheel_delta > 0 ? zoom * kZoomStep : zoom / kZoomStep;
    return std::clamp(next, kMinZoom, kMaxZoom);
}

crop_view_stu ZoomAt(crop_view_stu view, QPoint pointer, int wheel_delta) {
    const double s = DisplayScale(view);
    if (s <= 0.0) {
        return view;
    }
    const QRect& shown = view.image_rect;
    const QPoint anchor = shown.contains(pointer) ? pointer
                                                  : QPoint((shown.left() + RightEdge(shown)) / 2,
                                                           (shown.top() + BottomEdge(shown)) / 2);
    const double image_x = (anchor.x() - shown.left()) / s;
    const double image_y = (anchor.y() - shown.top()) / s;

    const double zoom = NextZoom(view.zoom, wheel_delta);
    if (zoom == view.zoom) {
        return view;
    }
    view = RememberCropCentre(view);
    view.zoom = zoom;
    view = LayoutImage(view);
    const double new_s = DisplayScale(view);
    if (new_s <= 0.0) {
        return view;
    }
    view.pan.rx() +=
        anchor.x() - (view.image_rect.left() + static_cast<int>(new_s * image_x + kHalfPixel));
    view.pan.ry() +=
        anchor.y() - (view.image_rect.top() + static_cast<int>(new_s * image_y + kHalfPixel));
    return LayoutImage(view);
}

QRectF CropSourceRect(const crop_view_stu& view) {
    const double s = DisplayScale(view);
    if (s <= 0.0 || view.crop_box.isEmpty()) {
        return {};
    }
    return {(view.crop_box.left() - view.image_rect.left()) / s,
            (view.crop_box.top() - view.image_rect.top()) / s, view.crop_box.width() / s,
            view.crop_box.height() / s};
}

QRect ImageCropBox(QSize image, std::optional<QPointF> centre) {
    crop_view_stu view;
    view.image = image;
    view.small_image = IsSmallImage(image);
    view.client = QRect(QPoint(0, 0), image);
    view.image_rect = view.client;
    view.crop_centre = centre;
    return LayoutCropBox(view);
}

std::string LogoOutputName(const std::string& source_path, int hour, int minute, int second) {
    const size_t slash = source_path.find_last_of('/');
    const std::string name =
        slash == std::string::npos ? source_path : source_path.substr(slash + 1);
    const size_t dot = name.find('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    char stamp[kStampCapacity];
    std::snprintf(stamp, sizeof(stamp), "-%02d-%02d-%02d", hour, minute, second);
    // The file holds JPEG whatever the source was, and viewers go by the suffix.
    const std::string kept = extension.substr(0, std::min(extension.size(), extension.rfind('.')));
    return base + stamp + kept + kJpegSuffix;
}

std::string LogoOutputPath(const std::string& program_folder, const std::string& source_path,
                           int hour, int minute, int second) {
    return InFolder(InFolder(program_folder, kLogoOutputFolder),
                    LogoOutputName(source_path, hour, minute, second));
}

bool CLogoImage::LoadImage(const std::string& path) {
    image_ = QImage();
    path_.clear();
    plain_jpeg_problem_.clear();
    read_image_stu read;
    if (!ReadWholeImage(path, &read)) {
        return false;
    }
    image_ = read.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull()) {
        return false;
    }
    path_ = path;
    plain_jpeg_problem_ = PlainJpegProblemOf(read);
    return true;
}

QImage CLogoImage::RenderOutput(const QRectF& source) const {
    if (!IsLoaded()) {
        return {};
    }
    if (IsSmall()) {
        return image_.copy();
    }
    QImage out(kLogoWidth, kLogoHeight, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return {};
    }
    const argb_source_stu from{reinterpret_cast<const uint32_t*>(image_.constBits()),
                               image_.width(), image_.height(),
                               image_.bytesPerLine() / kBytesPerPixel};
    const argb_target_stu to{reinterpret_cast<uint32_t*>(out.bits()), out.width(), out.height(),
                             out.bytesPerLine() / kBytesPerPixel};
    if (!ResampleCatmullRom(from, {source.x(), source.y(), source.width(), source.height()}, to)) {
        return {};
    }
    return out;
}

bool CLogoImage::SaveAsJpeg(const std::string& path, const QRectF& source) const {
    const QImage rendered = RenderOutput(source);
    if (rendered.isNull()) {
        return false;
    }
    const QImage flat = FlattenOntoWhite(rendered);
    if (flat.isNull()) {
        return false;
    }
    // Written beside the target and renamed into place, so a failed or interrupted
    // save never leaves a half-written logo that a run could pick up.
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, kJpegFormat);
    writer.setQuality(kLogoJpegQuality);
    if (!writer.write(flat)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::string CheckLogoJpeg(const std::string& path, QSize expected) {
    read_image_stu read;
    if (!ReadWholeImage(path, &read)) {
        return "it cannot be read back as an image";
    }
    if (std::string problem = PlainJpegProblemOf(read); !problem.empty()) {
        return problem;
    }
    if (read.image.size() != expected) {
        return "it holds " + SizeText(read.image.size()) + " pixels, not " + SizeText(expected);
    }
    if (!IsSmallImage(read.image.size())) {
        return "it is larger than the logo";
    }
    return {};
}

std::string ImageLoadFailureText(const std::string& path) {
    input_file_check file = CheckInputFile(path);
    if (file.problem == INPUT_FILE_MISSING) {
        return TranslateText(kNotFoundText) + " " + path;
    }
    if (file.problem != INPUT_FILE_OK) {
        return file.message;
    }
    QFile opened(QFile::decodeName(path.c_str()));
    if (opened.open(QIODevice::ReadOnly)) {
        const QSize size = HeaderSize(&opened);
        if (size.isValid() && qint64{size.width()} * size.height() > kMaxDecodedPixels) {
            return TranslateText(kTooLargeText) + " " + std::to_string(size.width()) + " x " +
                   std::to_string(size.height());
        }
    }
    return TranslateText(kLoadFailedText);
}

namespace {

void WriteQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    WRITE_DIAGNOSTIC(type == QtDebugMsg || type == QtInfoMsg ? DIAGNOSTIC_INFO : DIAGNOSTIC_ERROR,
                     "Qt: %s", text.toLocal8Bit().constData());
}

}  // namespace

void RouteQtMessagesToDiagnosticLog() {
    qInstallMessageHandler(WriteQtMessage);
}

logo_result_stu WriteLogoOutput(const std::string& program_folder, const CLogoImage& image,
                                const QRectF& source) {
    if (!image.IsLoaded()) {
        return {false, {}, TranslateText(kLoadFailedText)};
    }
    const std::string folder = InFolder(program_folder, kLogoOutputFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return {false, {}, TranslateText(kFolderFailedText) + " " + folder};
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path =
        LogoOutputPath(program_folder, image.Path(), local.tm_hour, local.tm_min, local.tm_sec);
    if (!image.SaveAsJpeg(path, source)) {
        return {false, {}, TranslateText(kSaveFailedText) + " " + path};
    }
    const QSize expected = image.IsSmall() ? image.Size() : QSize(kLogoWidth, kLogoHeight);
    if (const std::string problem = CheckLogoJpeg(path, expected); !problem.empty()) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "logo %s: %s", path.c_str(), problem.c_str());
        // Left in the folder, it could be chosen later as a logo prepared before.
        QFile::remove(QFile::decodeName(path.c_str()));
        return {false, {}, TranslateText(kReadBackFailedText) + " " + path};
    }
    return {true, path, {}};
}

std::string PreparedLogoPath(const std::string& program_folder, const CLogoImage& image) {
    if (!image.IsLoaded() || image.SendableAsIs()) {
        return image.Path();
    }
    // Any time of day: the stamp's width is fixed.
    return LogoOutputPath(program_folder, image.Path(), 0, 0, 0);
}

logo_result_stu PrepareLogo(const std::string& program_folder, const std::string& source,
                            std::optional<QPointF> crop_centre) {
    CLogoImage image;
    if (!image.LoadImage(source)) {
        return {false, {}, ImageLoadFailureText(source)};
    }
    if (image.SendableAsIs()) {
        return {true, source, {}};
    }
    if (image.IsSmall()) {
        // Whatever the device would make of these bytes, it is not sure to be what
        // the operator saw: it gets the image as decoded here, re-encoded.
        WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO, "logo %s is re-encoded as JPEG: %s", source.c_str(),
                         image.PlainJpegProblem().c_str());
        return WriteLogoOutput(program_folder, image, {});
    }
    if (crop_centre && !IsFinitePoint(*crop_centre)) {
        return {false, {}, TranslateText(kBadCentreText)};
    }
    return WriteLogoOutput(program_folder, image, QRectF(ImageCropBox(image.Size(), crop_centre)));
}

}  // namespace plindar
