#include "core/settings/config.h"

#include "core/settings/file_locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace loudwise::settings {

namespace {

constexpr QByteArrayView UTF8_BOM("\xEF\xBB\xBF");
constexpr QChar QUOTE = u'"';

#ifdef Q_OS_WIN
constexpr QStringView LINE_END = u"\r\n";
#else
constexpr QStringView LINE_END = u"\n";
#endif

bool is_blank(QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

bool is_line_break(QChar c) { return c == u'\r' || c == u'\n'; }

QStringView strip_blanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// Keys and "true" are ASCII; Unicode case folding would let look-alikes such as the Kelvin sign match.
bool equals_ignoring_ascii_case(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i].unicode()) != ascii_lower(b[i].unicode())) return false;
    }
    return true;
}

// Without the quotes the reader would strip these blanks, and a value's own outer quotes would be
// taken for the wrapping.
QString quote_if_needed(const QString& value) {
    if (value.isEmpty()) return value;
    const QChar first = value.front();
    const QChar last = value.back();
    if (is_blank(first) || is_blank(last) || first == QUOTE || last == QUOTE) return QUOTE + value + QUOTE;
    return value;
}

QStringView unquote(QStringView value) {
    if (value.size() >= 2 && value.front() == QUOTE && value.back() == QUOTE) return value.sliced(1, value.size() - 2);
    return value;
}

QString decode_settings_bytes(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    if (bytes.startsWith(UTF8_BOM)) {
        QStringDecoder utf8(QStringConverter::Utf8);
        return utf8.decode(QByteArrayView(bytes).sliced(UTF8_BOM.size()));
    }
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

// Calls `visit` with each line of `text`; LF, CRLF and CR each end a line.
template <typename Visit>
void for_each_line(QStringView text, Visit visit) {
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && !is_line_break(text[end])) ++end;
        visit(text.sliced(start, end - start));
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
}

std::optional<qsizetype> separator_index(QStringView line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'=' || line[i] == u':') return i;
    }
    return std::nullopt;
}

}  // namespace

SettingsFileValues parse_settings_file(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    const QString text = decode_settings_bytes(bytes, encoding);
    SettingsFileValues values;
    bool in_settings = false;  // key lines before the first header belong to no section
    for_each_line(text, [&](QStringView raw_line) {
        const QStringView line = strip_blanks(raw_line);
        if (line.isEmpty() || line.front() == u'#' || line.front() == u';') return;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                in_settings = line.sliced(1, close - 1) == CONFIG_SECTION_SETTINGS;
                return;
            }
        }
        const std::optional<qsizetype> separator = separator_index(line);
        if (!separator || !in_settings) return;
        const QStringView key = strip_blanks(line.first(*separator));
        const QString value = unquote(strip_blanks(line.sliced(*separator + 1))).toString();
        if (equals_ignoring_ascii_case(key, CONFIG_KEY_FFMPEG_PATH)) {
            values.ffmpeg_path = value;
        } else if (equals_ignoring_ascii_case(key, CONFIG_KEY_LOG_FILE_SIZE)) {
            values.log_file_size_kb = value;
        } else if (equals_ignoring_ascii_case(key, CONFIG_KEY_SINGLE_LOG_ENTRY)) {
            values.single_log_entry_enabled = value;
        } else if (equals_ignoring_ascii_case(key, CONFIG_KEY_LANGUAGE)) {
            values.language = value;
        } else if (equals_ignoring_ascii_case(key, CONFIG_KEY_TWO_PASS)) {
            values.two_pass_enabled = value;
        } else if (equals_ignoring_ascii_case(key, CONFIG_KEY_VERIFY_OUTPUT)) {
            values.verify_output_enabled = value;
        }
    });
    return values;
}

QByteArray render_settings_file(const QString& ffmpeg_path, qint64 log_file_size_kb, bool single_log_entry_enabled,
                                const QString& language, NormalizationChoices normalization,
                                QStringConverter::Encoding encoding) {
    const auto flag = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    QString text;
    const auto add_line = [&text](const QString& key, const QString& value) {
        text.append(key).append(u" = ").append(value).append(LINE_END);
    };
    text.append(u'[').append(CONFIG_SECTION_SETTINGS).append(u']').append(LINE_END);
    add_line(CONFIG_KEY_FFMPEG_PATH, quote_if_needed(ffmpeg_path));
    add_line(CONFIG_KEY_LOG_FILE_SIZE, QString::number(log_file_size_kb));
    add_line(CONFIG_KEY_SINGLE_LOG_ENTRY, flag(single_log_entry_enabled));
    add_line(CONFIG_KEY_LANGUAGE, quote_if_needed(language));
    add_line(CONFIG_KEY_TWO_PASS, flag(normalization.two_pass));
    add_line(CONFIG_KEY_VERIFY_OUTPUT, flag(normalization.verify_output));
    text.append(LINE_END);

    // Some code pages map a missing character to a look-alike without reporting it, hence the round trip.
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError() && QStringDecoder(encoding).decode(bytes) == text) return bytes;
    return UTF8_BOM.toByteArray() + text.toUtf8();
}

std::optional<qint64> parse_whole_number(QStringView text) {
    text = strip_blanks(text);
    std::string digits;
    digits.reserve(std::size_t(text.size()));
    qsizetype i = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        if (text.front() == u'-') digits.push_back('-');
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        digits.push_back(char(c));
    }
    qint64 value = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

Config::Config(QString& language, QString file_name) : language_(language), file_name_(std::move(file_name)) {
    load_options();
}

Config::Config(QString& language, const FileLocations& where) : Config(language, where.settings_file()) {
    log_folder_ = where.log_folder;
}

QString Config::log_folder() const {
    std::lock_guard lock(text_fields_mutex_);
    return log_folder_;
}

void Config::set_log_folder(const QString& folder) {
    std::lock_guard lock(text_fields_mutex_);
    log_folder_ = folder;
}

QString Config::log_file_path(const QString& name) const { return file_in_folder(log_folder(), name); }

QString Config::ffmpeg_path() const {
    std::lock_guard lock(text_fields_mutex_);
    return ffmpeg_path_;
}

void Config::set_ffmpeg_path(const QString& value) {
    std::lock_guard lock(text_fields_mutex_);
    ffmpeg_path_ = value;
}

void Config::load_options() {
    QFile file(file_name_);
    // A file that cannot be opened or read counts as absent: the current values stay.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            const SettingsFileValues values = parse_settings_file(bytes);
            if (values.ffmpeg_path) set_ffmpeg_path(*values.ffmpeg_path);
            if (values.log_file_size_kb) {
                set_log_file_size_kb(parse_whole_number(*values.log_file_size_kb).value_or(STANDARD_LOG_FILE_SIZE_KB));
            }
            if (values.single_log_entry_enabled) {
                set_single_log_entry_enabled(equals_ignoring_ascii_case(*values.single_log_entry_enabled, u"true"));
            }
            if (values.language) language_ = *values.language;
            if (values.two_pass_enabled)
                set_two_pass_enabled(equals_ignoring_ascii_case(*values.two_pass_enabled, u"true"));
            if (values.verify_output_enabled)
                set_verify_output_enabled(equals_ignoring_ascii_case(*values.verify_output_enabled, u"true"));
        }
    }
    ensure_log_size_valid();
}

bool Config::save_options(QString* error) const {
    const auto fail = [&](const QString& description) {
        if (error) *error = description;
        return false;
    };
    const QString path = ffmpeg_path();
    const QString language = language_;
    // A line break would end the line early and turn the rest of the value into lines of its own.
    if (std::any_of(path.cbegin(), path.cend(), is_line_break) ||
        std::any_of(language.cbegin(), language.cend(), is_line_break)) {
        return fail(QStringLiteral("Cannot save %1: a value holds a line break").arg(file_name_));
    }
    const QByteArray bytes = render_settings_file(path, log_file_size_kb(), single_log_entry_enabled(), language,
                                                  {two_pass_enabled(), verify_output_enabled()});

    // The user's settings folder is made by the first save, never at start-up.
    const QString folder = QFileInfo(file_name_).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot write %1: the folder %2 cannot be made")
                        .arg(file_name_, QDir::toNativeSeparators(folder)));
    QSaveFile file(file_name_);
    // Unbuffered, so a short write (disk full) shows in write()'s count: a buffered flush drops it silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(QStringLiteral("Cannot write %1: %2").arg(file_name_, file.errorString()));
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("only %1 of %2 bytes could be written")
                                         .arg(QString::number(std::max<qint64>(written, 0)), QString::number(bytes.size()));
        file.cancelWriting();
        return fail(QStringLiteral("Cannot write %1: %2").arg(file_name_, reason));
    }
    if (!file.commit()) return fail(QStringLiteral("Cannot write %1: %2").arg(file_name_, file.errorString()));
    return true;
}

void Config::ensure_log_size_valid() {
    if (log_file_size_kb_.load() <= 0) log_file_size_kb_.store(STANDARD_LOG_FILE_SIZE_KB);
}

}  // namespace loudwise::settings
