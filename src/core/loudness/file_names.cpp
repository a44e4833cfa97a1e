#include "core/loudness/file_names.h"

namespace loudwise::loudness {

bool is_path_separator(QChar c, PathRule rule) {
    return c == QLatin1Char('/') || (rule == PathRule::Windows && c == QLatin1Char('\\'));
}

namespace {

qsizetype name_start(const QString& path, PathRule rule) {
    for (qsizetype i = path.size(); i > 0; --i)
        if (is_path_separator(path.at(i - 1), rule)) return i;
    return 0;
}

}  // namespace

QString base_name(const QString& path, PathRule rule) { return path.mid(name_start(path, rule)); }

QString extension_of(const QString& path, PathRule rule) {
    const qsizetype start = name_start(path, rule);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < start) return {};
    for (qsizetype i = start; i < dot; ++i)
        if (path.at(i) != QLatin1Char('.')) return path.mid(dot);
    return {};
}

OutputNames output_names(const QString& input_path, const QString& format_extension, PathRule rule) {
    const QString stem = input_path.chopped(extension_of(input_path, rule).size()) + OUTPUT_SUFFIX;
    return {stem + format_extension, stem + TEMP_FILE_EXTENSION + format_extension};
}

}  // namespace loudwise::loudness
