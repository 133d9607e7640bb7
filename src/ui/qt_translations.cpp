// Loading Qt's translations for the language of the language files.
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace plindar {

namespace {

// Languages of Language.ini and the locale Qt's translation files are named after.
struct qt_locale_stu {
    const char* language;
    const char* locale;
};
constexpr qt_locale_stu kQtLocales[] = {
    {"Chinese", "zh_CN"},
};

// The catalogue of Qt's widget and platform texts; the others hold modules the
// window does not use.
constexpr char kQtCatalogue[] = "qtbase";

// The one translator of Qt's texts installed now, if any.
std::unique_ptr<QTranslator>& InstalledTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString QtLocaleOfLanguage(const std::string& language) {
    for (const qt_locale_stu& entry : kQtLocales) {
        if (QString::fromStdString(language).compare(QLatin1String(entry.language),
                                                     Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(entry.locale);
        }
    }
    return QString();
}

bool UseQtTranslations(const std::string& language, const QString& folder) {
    std::unique_ptr<QTranslator>& installed = InstalledTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = QtLocaleOfLanguage(language);
    if (locale.isEmpty() || QCoreApplication::instance() == nullptr) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(locale), QString::fromLatin1(kQtCatalogue), QStringLiteral("_"),
                          folder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    installed = std::move(translator);
    return true;
}

bool UseQtTranslations(const std::string& language) {
    return UseQtTranslations(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace plindar
