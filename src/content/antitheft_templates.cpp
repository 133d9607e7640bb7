// Anti-theft templates: saving, listing, loading and deleting them in IniTemplate/Config.ini.
#include "content/antitheft_templates.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "records/file_lock.h"
#include "records/text_trim.h"
#include "records/translate_text.h"
#include "records/utf8_codec.h"

namespace plindar {

namespace {

constexpr char kTemplateFile[] = "IniTemplate/Config.ini";

constexpr char kAcNameKey[] = "ACName";
constexpr char kPrimaryDnsKey[] = "PrimaryDns";
constexpr char kSecondaryDnsKey[] = "SecondaryDns";
constexpr char kSwitchOnKey[] = "SwitchOn";
constexpr char kSwitchOnValue[] = "1";
constexpr char kSwitchOffValue[] = "0";

constexpr char kEnterNameMessage[] = "Please enter the Template Name!";
constexpr char kNameExistsPrefix[] = "The name ";
constexpr char kNameExistsSuffix[] = " has already exists.Please re-enter!";
constexpr char kLineBreakMessage[] = "Line breaks cannot be stored in a template!";

// The first stored field whose bytes are not UTF-8 gives the message: the page
// shows a template in boxes that would garble such bytes, and the device would be
// sent them.
const char* InvalidTextMessage(const std::string& name, const antitheft_values& page) {
    const std::pair<const std::string*, const char*> fields[] = {
        {&name, "The Template Name is not valid UTF-8 text!"},
        {&page.ac_name, "The AC Name is not valid UTF-8 text!"},
        {&page.primary_dns, "The Primary DNS is not valid UTF-8 text!"},
        {&page.secondary_dns, "The Secondary DNS is not valid UTF-8 text!"},
    };
    // With the switch off only the name is stored.
    const size_t stored = page.enable ? std::size(fields) : 1;
    for (size_t i = 0; i < stored; ++i) {
        const auto& [text, message] = fields[i];
        if (!IsValidUtf8(*text)) {
            return message;
        }
    }
    return nullptr;
}

// Template files hold the DNS hint for a DNS left empty, as the boxes once held it
// as their text; these two translate between that form and the page's, where only
// an empty text means "no DNS server".
std::string DnsToTemplate(const std::string& dns) {
    return dns.empty() ? std::string(kDnsPlaceholder) : dns;
}

std::string DnsFromTemplate(const std::string& stored) {
    return stored == kDnsPlaceholder ? std::string() : stored;
}

// A line break would split the entry into lines of its own, which the next read
// takes as other keys or sections.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string TemplateFilePath(const std::string& program_folder) {
    return program_folder + kTemplateFile;
}

template_save_result_stu SaveTemplate(const std::string& file_path, const std::string& name,
                                      const antitheft_values& page) {
    template_save_result_stu result;
    // Another copy of the program may be saving too: the read, the change and the
    // write happen under one lock, or its template and ours would overwrite each other.
    CFileLock lock(file_path);
    if (!lock.Held()) {
        result.message = lock.Error();
        result.write_failed = true;
        return result;
    }
    IniDocument document;
    if (!document.Load(file_path)) {
        result.message = TranslateText(document.LastError());
        return result;
    }
    if (name.empty()) {
        result.message = TranslateText(kEnterNameMessage);
        return result;
    }
    std::vector<std::string> existing = document.GetSectionNames();
    for (const std::string& section : existing) {
        if (section == name) {
            result.message =
                TranslateText(kNameExistsPrefix) + name + TranslateText(kNameExistsSuffix);
            result.clear_name_box = true;
            return result;
        }
    }
    if (HasLineBreak(name) ||
        (page.enable && (HasLineBreak(page.ac_name) || HasLineBreak(page.primary_dns) ||
                         HasLineBreak(page.secondary_dns)))) {
        result.message = TranslateText(kLineBreakMessage);
        return result;
    }
    if (const char* message = InvalidTextMessage(name, page)) {
        result.message = TranslateText(message);
        return result;
    }
    // A template fills the page that sends it: a value the Apply would refuse is
    // refused here already, with its message, instead of being kept for later.
    if (const antitheft_check check = CheckTemplateValues(page); !check.ok) {
        result.message = check.message;
        result.refused_field = check.focus;
        return result;
    }

    // With the switch off the boxes are hidden, so whatever they still hold is not
    // part of the template.
    document.SetValue(name, kAcNameKey, page.enable ? page.ac_name : "");
    document.SetValue(name, kPrimaryDnsKey, page.enable ? DnsToTemplate(page.primary_dns) : "");
    document.SetValue(name, kSecondaryDnsKey, page.enable ? DnsToTemplate(page.secondary_dns) : "");
    document.SetValue(name, kSwitchOnKey, page.enable ? kSwitchOnValue : kSwitchOffValue);
    std::string error;
    if (!document.Save(file_path, &error)) {
        result.message = error;
        result.write_failed = true;
        return result;
    }
    result.saved = true;
    return result;
}

CTemplateLoadDlgModel::CTemplateLoadDlgModel(std::string file_path)
    : file_path_(std::move(file_path)) {}

std::string CTemplateLoadDlgModel::ListTemplates(const std::string& remembered_name) {
    if (loaded_) {
        document_.Clear();
    }
    names_.clear();
    selected_.reset();
    loaded_ = true;
    if (!document_.Load(file_path_)) {
        return TranslateText(document_.LastError());
    }
    names_ = document_.GetSectionNames();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == remembered_name) {
            selected_ = i;
            break;
        }
    }
    return {};
}

void CTemplateLoadDlgModel::Select(std::optional<size_t> index) {
    if (index.has_value() && *index >= names_.size()) {
        index.reset();
    }
    selected_ = index;
}

void CTemplateLoadDlgModel::LoadTemplate(antitheft_page_stu* page) const {
    std::string section = selected_.has_value() ? names_[*selected_] : std::string();
    bool selected = selected_.has_value();
    auto read = [&](const char* key) {
        return selected ? document_.GetValue(section, key, "") : std::string();
    };
    page->values.enable = read(kSwitchOnKey) == kSwitchOnValue;
    page->values.lock_code.clear();
    page->values.confirm_lock_code.clear();
    page->values.ac_name = read(kAcNameKey);
    page->values.primary_dns = DnsFromTemplate(read(kPrimaryDnsKey));
    page->values.secondary_dns = DnsFromTemplate(read(kSecondaryDnsKey));
    if (selected) {
        page->template_name = std::string(TrimText(section));
    }
}

bool CTemplateLoadDlgModel::DeleteTemplate(std::string* error) {
    if (!selected_.has_value()) {
        return false;
    }
    // The file is read again under the lock, so templates saved by another copy of
    // the program since the list was shown are kept.
    CFileLock lock(file_path_);
    IniDocument current;
    std::string failure;
    if (!lock.Held()) {
        failure = lock.Error();
    } else if (!current.Load(file_path_)) {
        failure = current.LastError();
    } else {
        // The entry is erased by its exact name: trimming it first would miss a
        // template whose name was saved with blanks at its ends.
        current.EraseSection(names_[*selected_]);
        current.Save(file_path_, &failure);
    }
    if (!failure.empty()) {
        if (error != nullptr) {
            *error = failure;
        }
        return false;
    }
    document_ = std::move(current);
    names_ = document_.GetSectionNames();
    selected_.reset();
    if (!names_.empty()) {
        selected_ = 0;
    }
    return true;
}

}  // namespace plindar
