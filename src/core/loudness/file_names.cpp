#include "core/loudness/file_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace loudwise::loudness {

QString source_path_from_text(const QString& text) {
    QString path = text.trimmed();
    if (path.size() >= 2) {
        const QChar first = path.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && path.back() == first)
            path = path.sliced(1, path.size() - 2);
    }
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        QUrl url(path);
        // "file://localhost/..." is this machine, not a share of that name.
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) url.setHost(QString());
        if (url.isValid() && url.isLocalFile()) {
            const QString local = url.toLocalFile();
            if (!local.isEmpty()) return QDir::toNativeSeparators(local);
        }
    }
    return path;
}

bool is_path_separator(QChar c, tools::PathRule rule) {
    return c == QLatin1Char('/') || (rule == tools::PathRule::Windows && c == QLatin1Char('\\'));
}

namespace {

qsizetype name_start(const QString& path, tools::PathRule rule) {
    for (qsizetype i = path.size(); i > 0; --i)
        if (is_path_separator(path.at(i - 1), rule)) return i;
    return 0;
}

}  // namespace

QString base_name(const QString& path, tools::PathRule rule) { return path.mid(name_start(path, rule)); }

QString extension_of(const QString& path, tools::PathRule rule) {
    const qsizetype start = name_start(path, rule);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < start) return {};
    for (qsizetype i = start; i < dot; ++i)
        if (path.at(i) != QLatin1Char('.')) return path.mid(dot);
    return {};
}

namespace {

// A file name's length as its file system counts it.
qsizetype name_length(const QString& path, tools::PathRule rule) {
    const QString name = base_name(path, rule);
    return rule == tools::PathRule::Windows ? name.size() : name.toUtf8().size();
}

}  // namespace

OutputNames output_names(const QString& input_path, const QString& format_extension, tools::PathRule rule,
                         qsizetype max_name_length) {
    const QString stem = input_path.chopped(extension_of(input_path, rule).size());
    OutputNames names{stem + OUTPUT_SUFFIX + format_extension,
                      stem + OUTPUT_SUFFIX + TEMP_FILE_EXTENSION + format_extension};
    if (name_length(names.temporary_output_file, rule) > max_name_length)
        names.temporary_output_file = stem + SHORT_TEMP_MARKER + format_extension;
    return names;
}

QString tag_temporary_path(const QString& path, const QString& token, tools::PathRule rule, qsizetype max_name_length) {
    const QString extension = extension_of(path, rule);
    const QString marker = QLatin1Char('.') + token + TEMP_FILE_EXTENSION + extension;
    const QString temporary = path.chopped(extension.size()) + TAG_TEMP_MARKER + marker;
    if (name_length(temporary, rule) <= max_name_length) return temporary;
    const QByteArray hash =
        QCryptographicHash::hash(base_name(path, rule).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return path.left(name_start(path, rule)) + QStringLiteral("loudwise-tags-") + QString::fromLatin1(hash) + marker;
}

bool is_tag_temporary_name(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("(?:\\.loudwise-tags|^loudwise-tags-[0-9a-f]{16})"
                                                           "\\.[0-9a-f]{%1}\\.temp(?:\\.[^.]*)?$")
                                                .arg(RUN_TOKEN_LENGTH),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QString new_run_token() {
    QString token;
    while (token.size() < RUN_TOKEN_LENGTH)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return token.left(RUN_TOKEN_LENGTH);
}

namespace {

// The short form keeps this much of the token: with its dot and ".temp" it is as long as
// OUTPUT_SUFFIX, so the short temporary name is exactly as long as the output's.
constexpr qsizetype SHORT_TOKEN_LENGTH = 5;

}  // namespace

QString run_temporary_file(const QString& output_file, const QString& token, tools::PathRule rule, qsizetype max_name_length) {
    const QString extension = extension_of(output_file, rule);
    const QString base = output_file.chopped(extension.size());
    const QString full = base + QLatin1Char('.') + token + TEMP_FILE_EXTENSION + extension;
    if (name_length(full, rule) <= max_name_length || !base.endsWith(OUTPUT_SUFFIX)) return full;
    return base.chopped(OUTPUT_SUFFIX.size()) + QLatin1Char('.') + token.left(SHORT_TOKEN_LENGTH) + TEMP_FILE_EXTENSION +
           extension;
}

bool is_own_temporary_name(const QString& name, tools::PathRule rule) {
    const QString file = base_name(name, rule);
    const QString stem = file.chopped(extension_of(file, rule).size());
    // A temporary file as output_names() names it, one of a run (both forms), or a tagging's copy.
    static const QRegularExpression own(
        QStringLiteral("(?:-Normalized(?:\\.[0-9a-f]{%1})?\\.temp|-Norm\\.temp|\\.[0-9a-f]{%2}\\.temp)$")
            .arg(RUN_TOKEN_LENGTH)
            .arg(SHORT_TOKEN_LENGTH),
        QRegularExpression::CaseInsensitiveOption);
    return own.match(stem).hasMatch() || is_tag_temporary_name(file);
}

bool is_own_file_name(const QString& name, tools::PathRule rule) {
    const QString file = base_name(name, rule);
    return file.chopped(extension_of(file, rule).size()).endsWith(OUTPUT_SUFFIX) || is_own_temporary_name(file, rule);
}

}  // namespace loudwise::loudness
