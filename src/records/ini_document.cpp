// INI document: parser, writer and accessors.
#include "records/ini_document.h"
#include "records/text_trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace plindar {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
// Editors on the operator's side may save the template file with a UTF-8 mark; it
// would otherwise glue itself to the first section header and hide that section.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr char kOpenError[] = "Cannot open file: ";
constexpr char kTooLargeError[] = "File too large: ";
constexpr char kDuplicatePrefix[] = "Duplicate section \"";
constexpr char kDuplicateSuffix[] = "\" found at line ";
constexpr char kWriteError[] = "Cannot write ";
// mkstemp fills in the X.
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr mode_t kSavedFileMode = 0644;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The writer's line feeds become CR LF, as a text-mode write stores them.
void AppendTextMode(std::string* out, std::string_view text) {
    // Turns "a=1\n" into "a=1\r\n"; Load drops that CR again, so a saved file reads back the same.
    for (char c : text) {
        if (c == '\n') {
            out->push_back('\r');
        }
        out->push_back(c);
    }
}

// Writes `content` to a temporary file in the target's folder, flushes it to disk
// and renames it over `path`: the rename is atomic, so the old or the new text is
// there at every moment, never a truncated one.
bool ReplaceFileContent(const std::string& path, const std::string& content, std::string* cause) {
    // The temporary file sits in the target's folder so the rename stays within one file system.
    // mkstemp rewrites the six X's in `temporary` in place, giving the name that unlink and rename
    // use.
    std::string temporary = path + kTemporarySuffix;
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *cause = std::strerror(errno);
        return false;
    }
    // mkstemp creates the file readable only by its owner; this gives the saved file the usual
    // 0644 mode.
    bool written = fchmod(fd, kSavedFileMode) == 0;
    // write may store fewer bytes than asked, so the loop goes on from `done`. A return of 0
    // counts as failure so the loop cannot spin.
    for (size_t done = 0; written && done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    written = written && fsync(fd) == 0;
    // Captures the errno of a failed fchmod, write or fsync before close can overwrite it.
    int saved_errno = errno;
    // close runs even when writing failed, so the descriptor is always released.
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    *cause = std::strerror(written ? errno : saved_errno);
    // Removes the temporary file so a failed save leaves no stray file beside `path`.
    unlink(temporary.c_str());
    return false;
}

}  // namespace

bool ReadIniFileBytes(const std::string& path, std::string* content, bool* too_large) {
    // Clearing first means every false return leaves `content` empty, whatever was read before the
    // failure.
    content->clear();
    if (too_large != nullptr) {
        *too_large = false;
    }
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return false;
    }
    char chunk[kReadChunkBytes];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), file.get());
        // The limit is checked before appending, so a file of exactly kMaxIniFileBytes passes: its
        // last read returns 0 bytes and the total does not exceed the limit. One byte more and the
        // whole read is refused.
        if (content->size() + got > kMaxIniFileBytes) {
            content->clear();
            if (too_large != nullptr) {
                *too_large = true;
            }
            return false;
        }
        content->append(chunk, got);
        // A short read means end of file or a read error; ferror below tells the two apart.
        if (got < sizeof(chunk)) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        content->clear();
        return false;
    }
    return true;
}

bool IniDocument::Load(const std::string& path) {
    std::string content;
    bool too_large = false;
    // Reading happens before Clear, so a file that cannot be read leaves the loaded sections in
    // place.
    if (!ReadIniFileBytes(path, &content, &too_large)) {
        last_error_ = (too_large ? kTooLargeError : kOpenError) + path;
        return false;
    }
    // Clear also empties last_error_, which is what keeps LastError empty after a successful Load.
    Clear();

    std::string_view rest = content;
    // The mark is only looked for at the very start of the text.
    if (rest.starts_with(kUtf8ByteOrderMark)) {
        rest.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::map<std::string, std::string>* current = nullptr;
    size_t line_number = 0;
    while (!rest.empty()) {
        ++line_number;
        // Accepts both LF and CR LF line ends. The CR is dropped only when a line feed followed
        // it, so an unterminated last line keeps any trailing CR for TrimBlanks to handle.
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }

        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        // "[]" opens a section named by the empty string. The name is not trimmed, so "[ net ]"
        // names " net ".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name(line.substr(1, line.size() - 2));
            auto [it, added] = sections_.try_emplace(name);
            if (!added) {
                last_error_ =
                    kDuplicatePrefix + name + kDuplicateSuffix + std::to_string(line_number);
                sections_.clear();
                return false;
            }
            current = &it->second;
            continue;
        }
        size_t equals = line.find('=');
        // Key lines before the first header and lines without '=' are skipped without an error.
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = TrimBlanks(line.substr(0, equals));
        // A line such as "=value" has no key and is skipped.
        if (key.empty()) {
            continue;
        }
        (*current)[std::string(key)] = std::string(TrimBlanks(line.substr(equals + 1)));
    }
    return true;
}

bool IniDocument::Save(const std::string& path, std::string* error) const {
    std::string out;
    for (const auto& [name, keys] : sections_) {
        // Sections and keys come out in the map's byte order, not in the order they were loaded.
        AppendTextMode(&out, "[" + name + "]\n");
        for (const auto& [key, value] : keys) {
            AppendTextMode(&out, key + "=" + value + "\n");
        }
        AppendTextMode(&out, "\n");
    }
    std::string cause;
    if (!ReplaceFileContent(path, out, &cause)) {
        if (error != nullptr) {
            *error = kWriteError + path + ": " + cause;
        }
        return false;
    }
    return true;
}

std::vector<std::string> IniDocument::GetSectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& entry : sections_) {
        names.push_back(entry.first);
    }
    return names;
}

std::string IniDocument::GetValue(const std::string& section, const std::string& key,
                                  const std::string& default_value) const {
    auto found_section = sections_.find(section);
    if (found_section == sections_.end()) {
        return default_value;
    }
    auto found_key = found_section->second.find(key);
    return found_key == found_section->second.end() ? default_value : found_key->second;
}

void IniDocument::SetValue(const std::string& section, const std::string& key,
                           const std::string& value) {
    // The map's operator[] creates a missing section or key as empty before the value is assigned.
    sections_[section][key] = value;
}

size_t IniDocument::EraseSection(const std::string& section) {
    return sections_.erase(section);
}

void IniDocument::Clear() {
    sections_.clear();
    last_error_.clear();
}

}  // namespace plindar
