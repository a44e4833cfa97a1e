#include "core/i18n/catalogue.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <mutex>

namespace loudwise::i18n {

namespace {

std::mutex catalogue_mutex;
std::shared_ptr<const Catalogue> active_catalogue = std::make_shared<const Catalogue>();
std::function<void(const QString&)> load_observer;
// Set at start-up, before any load (GUI thread).
QString active_language_folder = LANG_FOLDER_NAME;
QStringList language_folders_looked_at;

}  // namespace

QString& current_language() {
    static QString language = DEFAULT_LANGUAGE_CODE;
    return language;
}

std::shared_ptr<const Catalogue> catalogue() {
    std::lock_guard lock(catalogue_mutex);
    return active_catalogue;
}

void set_catalogue(Catalogue replacement) {
    auto next = std::make_shared<const Catalogue>(std::move(replacement));
    std::lock_guard lock(catalogue_mutex);
    active_catalogue = std::move(next);
}

QString get_text(const QString& key) {
    const auto texts = catalogue();
    const auto it = texts->constFind(key);
    if (it == texts->constEnd()) return QLatin1Char('[') + key + QLatin1Char(']');
    return it.value();
}

bool has_text(const QString& key) { return catalogue()->contains(key); }

QString without_mnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;  // "&x" gives "x", "&&" gives "&"
        out += text.at(i);
    }
    return out;
}

QChar mnemonic_of(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) != QLatin1Char('&')) return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

QString get_text(const QString& key, const FormatValues& values) { return format_text(get_text(key), values); }

QString format_text(const QString& text, const FormatValues& values) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('{')) {
                out += QLatin1Char('{');
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close > i) {
                const QString name = text.mid(i + 1, close - i - 1);
                const auto it = values.constFind(name);
                if (it != values.constEnd()) {
                    out += it.value();
                    i = close;
                    continue;
                }
            }
            out += c;
        } else if (c == QLatin1Char('}')) {
            out += c;
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Catalogue> read_catalogue_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parse_catalogue(file.readAll());
}

std::optional<Catalogue> parse_catalogue(const QByteArray& bytes) {
    // Qt's parser accepts a byte-order mark; the file format does not.
    if (bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Catalogue texts;
    // QJsonObject keeps the last of duplicate names.
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isString()) texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

QString language_folder() { return active_language_folder; }

void set_language_folder(const QString& folder, const QStringList& looked_at) {
    active_language_folder = folder;
    language_folders_looked_at = looked_at;
}

QString language_file_path(const QString& code) {
    return QDir::toNativeSeparators(active_language_folder + QLatin1Char('/') + code + LANG_FILE_EXTENSION);
}

std::optional<QString> default_catalogue_problem() {
    const QString path = language_file_path(DEFAULT_LANGUAGE_CODE);
    if (!QFile::exists(path)) {
        QStringList places;
        for (const QString& folder : language_folders_looked_at.isEmpty() ? QStringList{active_language_folder}
                                                                          : language_folders_looked_at)
            places << QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
        return QStringLiteral("The language file %1 is missing (looked for in %2). Texts may show as [key] names.")
            .arg(DEFAULT_LANGUAGE_CODE + LANG_FILE_EXTENSION, places.join(QStringLiteral(", ")));
    }
    if (!read_catalogue_file(path))
        return QStringLiteral("The language file %1 cannot be read: it is not a JSON object of texts in UTF-8 "
                              "without a byte-order mark. Texts may show as [key] names.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return std::nullopt;
}

void set_load_observer(std::function<void(const QString& path)> observer) { load_observer = std::move(observer); }

std::optional<QString> load_catalogue(const QString& code) {
    for (const QString& attempt : {code, DEFAULT_LANGUAGE_CODE}) {
        const QString path = language_file_path(attempt);
        if (load_observer) load_observer(path);
        if (auto texts = read_catalogue_file(path)) {
            set_catalogue(std::move(*texts));
            return attempt;
        }
    }
    return std::nullopt;
}

}  // namespace loudwise::i18n
