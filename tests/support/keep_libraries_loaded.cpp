// AddressSanitizer builds only: keeps libjpeg mapped until the process is gone.
//
// The image decoder loads its JPEG plugin, and with it libjpeg, whose data is
// partly thread-local, through dlopen, and unloads both when the process ends.
// LeakSanitizer's check at exit comes after that and follows the main thread's
// stale entry for the unloaded library's thread-local block into unmapped memory:
// the checker itself crashes, and a test that leaked nothing fails. Opened once
// more here with RTLD_NODELETE, the library is never unmapped.
#include <dlfcn.h>

namespace {

constexpr char kJpegLibrary[] = "libjpeg.so.62";

// Where the library is absent nothing can load it later either.
[[maybe_unused]] const bool kJpegKept = dlopen(kJpegLibrary, RTLD_NOW | RTLD_NODELETE) != nullptr;

}  // namespace
