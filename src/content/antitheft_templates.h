// Named anti-theft templates: the switch, AC Name and DNS boxes kept in one INI file
// so that later batches can be filled from them. The lock code is never stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "content/antitheft_command.h"
#include "records/ini_document.h"

namespace plindar {

// What the anti-theft page holds: its boxes and switch, and the name of the
// template last loaded into it (empty until one is).
struct antitheft_page_stu {
    antitheft_values values;
    std::string template_name;
};

// The name box's limit, in characters.
constexpr size_t kTemplateNameMaxCharacters = 32;

// The template file of a program folder (which ends with a slash).
std::string TemplateFilePath(const std::string& program_folder);

// How the save dialog reacts. With `saved` the dialog closes with OK; otherwise it
// stays open and shows `message` (translated, never empty then), focusing the name
// box and first emptying it when `clear_name_box`.
struct template_save_result_stu {
    bool saved = false;
    std::string message;
    bool clear_name_box = false;
    bool write_failed = false;  // the file could not be locked, read back or written
    // The box whose value the Apply's checks refused (CheckTemplateValues); NONE
    // for any other refusal. Such a `message` is the check's own text alone.
    AntiTheftField refused_field = ANTITHEFT_FIELD_NONE;
};

// Adds the page's switch and boxes as template `name` and rewrites the file, under
// the file's lock and through a replacing rename; an empty DNS is written as the
// hint, as template files hold it. A value the Apply would refuse is refused with
// the Apply's message (CheckTemplateValues) and nothing is written. The file must
// exist: a file that cannot be read is reported and nothing is written; a file
// that cannot be written is reported with its path and the cause.
template_save_result_stu SaveTemplate(const std::string& file_path, const std::string& name,
                                      const antitheft_values& page);

// The load dialog: lists the templates, fills the page from one, deletes them. It
// reads the file when the list is shown and keeps that copy until it closes.
class CTemplateLoadDlgModel {
public:
    explicit CTemplateLoadDlgModel(std::string file_path);

    // Reads the file afresh and lists its templates, preselecting `remembered_name`
    // when present. Returns the translated load error to show, or an empty text.
    std::string ListTemplates(const std::string& remembered_name);

    const std::vector<std::string>& Names() const { return names_; }
    std::optional<size_t> Selected() const { return selected_; }
    // An index beyond the list clears the selection.
    void Select(std::optional<size_t> index);

    // Fills the page from the selected template (all values empty when nothing is
    // selected; a stored DNS hint becomes an empty DNS), empties both lock code
    // boxes and, when a template was selected, remembers its name on the page. The
    // dialog then closes with OK.
    void LoadTemplate(antitheft_page_stu* page) const;

    // Removes the selected template from the file (read again under the file's
    // lock, so others' saves since the list was read are kept) and the list, then
    // selects the first remaining entry. False when nothing was selected, or when the
    // file cannot be rewritten: then `error` (when given) says why and the list and
    // the file are unchanged.
    bool DeleteTemplate(std::string* error = nullptr);

private:
    std::string file_path_;
    IniDocument document_;
    bool loaded_ = false;
    std::vector<std::string> names_;
    std::optional<size_t> selected_;
};

}  // namespace plindar
