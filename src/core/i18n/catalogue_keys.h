#pragma once
// Every catalogue key the application looks up, with the placeholder names its text may use.
// This is the schema of the language files: each file carries exactly these keys.

#include <QList>
#include <QString>
#include <QStringList>

namespace loudwise::i18n {

struct CatalogueKey {
    QString key;
    QStringList placeholders;  // empty: the text is used verbatim, braces included
};

// Grouped by the area that uses them: window and menus, presets, file chooser, analysis,
// normalisation, completion titles, options, about, leaving.
const QList<CatalogueKey>& catalogue_keys();

// The entry of `key`, or nullptr when it is not a catalogue key.
const CatalogueKey* find_catalogue_key(const QString& key);

}  // namespace loudwise::i18n
