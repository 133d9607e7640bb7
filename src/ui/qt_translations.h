// Qt's own texts (file dialogs, the edit boxes' context menus) in the language the
// language files chose, from Qt's translations folder (Debian: qt6-translations-l10n).
#pragma once

#include <QString>
#include <string>

namespace plindar {

// The Qt locale of a language named in Language.ini ("Chinese" gives "zh_CN"); empty
// for English, in which Qt's texts are written, and for a language without one here.
QString QtLocaleOfLanguage(const std::string& language);

// Replaces the Qt translations in use by those of `language`, read from `folder`.
// False when there are none to load (English, or the files are missing): Qt's
// dialogs then stay in English, as they are written.
bool UseQtTranslations(const std::string& language, const QString& folder);
// The same from Qt's own translations folder.
bool UseQtTranslations(const std::string& language);

}  // namespace plindar
