#pragma once
// The language catalogue: texts looked up by key, loaded from <code>.json in the language folder
// (lang/ in the working directory unless start-up chose another).
// The catalogue is immutable once loaded and replaced as a whole, so a lookup on any thread sees
// either the complete old or the complete new catalogue.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace loudwise::i18n {

inline const QString LANGUAGE_CODE_EN_US = QStringLiteral("en_US");
inline const QString LANGUAGE_CODE_DE_DE = QStringLiteral("de_DE");
inline const QString LANGUAGE_CODE_PL_PL = QStringLiteral("pl_PL");
inline const QStringList LANGUAGE_CODES_LIST = {LANGUAGE_CODE_EN_US, LANGUAGE_CODE_DE_DE, LANGUAGE_CODE_PL_PL};
inline const QString DEFAULT_LANGUAGE_CODE = LANGUAGE_CODE_EN_US;
inline const QString LANG_FOLDER_NAME = QStringLiteral("lang");
inline const QString LANG_FILE_EXTENSION = QStringLiteral(".json");

using Catalogue = QHash<QString, QString>;
using FormatValues = QHash<QString, QString>;

// The active language code (GUI thread only). Loading never changes it.
QString& current_language();

// The catalogue's text for `key`, or "[key]" when the catalogue has no such member.
QString get_text(const QString& key);
// The same, with the {name} placeholders of the text replaced.
QString get_text(const QString& key, const FormatValues& values);

// Whether the catalogue has a member `key` (get_text would not give the bracketed key).
bool has_text(const QString& key);

// A control's text without its mnemonic marker: "&File" gives "File", "&&" gives "&". For the places
// that show such a text where no mnemonic applies (a window title, a message).
QString without_mnemonic(const QString& text);
// The mnemonic letter of a control's text (lower case), or a null QChar when it has none.
QChar mnemonic_of(const QString& text);

// Replaces each {name} by its value; "{{" and "}}" stand for single braces. A name without a value,
// and a single unpaired brace, stay as they are.
QString format_text(const QString& text, const FormatValues& values);

// Reads one language file. Empty when the file is missing or unreadable, begins with a UTF-8
// byte-order mark, is not valid JSON or is not a JSON object. Members that are not strings are left out;
// of a name given twice the last counts.
std::optional<Catalogue> read_catalogue_file(const QString& path);
// The same for the file's bytes.
std::optional<Catalogue> parse_catalogue(const QByteArray& bytes);

// The folder the language files are read from: "lang" in the working directory unless start-up
// chose another (an installed copy reads them beside the program or from its data folder).
// `looked_at`: the folders start-up looked at, named by the message when the default language is missing.
QString language_folder();
void set_language_folder(const QString& folder, const QStringList& looked_at = {});

// <code>.json in the language folder.
QString language_file_path(const QString& code);

// Loads the catalogue of `code`, falling back to the default language once. Returns the code whose
// file was loaded, or nothing (the catalogue stays as it was). load_language (language.h) also
// rebuilds the preset tables; this is the catalogue half only.
std::optional<QString> load_catalogue(const QString& code);

// When the default language's file (lang/en_US.json) is missing or cannot be read as a catalogue,
// a sentence in English that says so, for the start of a program: without that file every text
// may show as "[key]", and no catalogue text can explain why.
std::optional<QString> default_catalogue_problem();

// The catalogue in force, and replacing it whole (tests and load_language).
std::shared_ptr<const Catalogue> catalogue();
void set_catalogue(Catalogue catalogue);

// Tests can count the files that load_language tries.
void set_load_observer(std::function<void(const QString& path)> observer);

}  // namespace loudwise::i18n
