#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace loudwise::gui {

namespace {

std::unique_ptr<QTranslator>& installed_translator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QStringList qt_translation_folders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

bool load_qt_translations(const QString& language_code) {
    auto& current = installed_translator();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    if (!QCoreApplication::instance()) return false;
    const QLocale locale(language_code);
    // English is Qt's own language: nothing to load (a system locale must not choose for us).
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : qt_translation_folders()) {
        // "qt" is the catalogue that pulls in qtbase and the other modules' files.
        if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            current = std::move(translator);
            return true;
        }
    }
    return false;
}

}  // namespace loudwise::gui
