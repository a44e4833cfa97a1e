#pragma once
// Switching the interface language: the one place that loads a catalogue and then rebuilds the
// preset tables from it (the tables read the catalogue; the catalogue knows nothing of them).

#include <QString>

namespace loudwise::i18n {

// Loads the catalogue of `code`, falling back to the default language once; on success the preset
// tables are rebuilt for the language that was loaded. False when nothing was loaded (everything
// stays as it was).
bool load_language(const QString& code);

}  // namespace loudwise::i18n
