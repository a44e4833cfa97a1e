#pragma once
// The persistent settings: one Config instance for the whole run, read once from options.ini.
// Each field may be read from a worker thread while the GUI thread stores a new value.

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace loudwise::settings {

struct FileLocations;

inline const QString CONFIG_FILE_NAME = QStringLiteral("options.ini");
inline const QString CONFIG_SECTION_SETTINGS = QStringLiteral("Settings");
inline const QString CONFIG_KEY_FFMPEG_PATH = QStringLiteral("ffmpeg_path");
inline const QString CONFIG_KEY_LOG_FILE_SIZE = QStringLiteral("log_file_size_kb");
inline const QString CONFIG_KEY_SINGLE_LOG_ENTRY = QStringLiteral("single_log_entry_enabled");
inline const QString CONFIG_KEY_LANGUAGE = QStringLiteral("language");
// Written after the four above; a file without them reads the defaults (off).
inline const QString CONFIG_KEY_TWO_PASS = QStringLiteral("two_pass_enabled");
inline const QString CONFIG_KEY_VERIFY_OUTPUT = QStringLiteral("verify_output_enabled");

// The default tool folder. It is a file name, kept on every platform, and means "no folder chosen yet".
inline const QString CONFIG_DEFAULT_FFMPEG_PATH = QStringLiteral("ffmpeg.exe");
inline constexpr qint64 STANDARD_LOG_FILE_SIZE_KB = 1024;
inline constexpr qint64 MAX_LOG_FILE_SIZE_KB = 10240;

// What a settings file holds; a key that is absent stays empty.
struct SettingsFileValues {
    std::optional<QString> ffmpeg_path;
    std::optional<QString> log_file_size_kb;  // raw text, converted by the caller
    std::optional<QString> single_log_entry_enabled;
    std::optional<QString> language;
    std::optional<QString> two_pass_enabled;
    std::optional<QString> verify_output_enabled;
};

// The opt-in normalisation choices.
struct NormalizationChoices {
    bool two_pass = false;       // measure first, then one linear gain where the ceiling allows it
    bool verify_output = false;  // measure the written file
};

// The INI dialect of options.ini:
// - "[name]" opens a section; names are compared exactly, with case; text after "]" is ignored.
// - "key = value" or "key: value": the first "=" or ":" separates; blanks (space, tab, vertical tab,
//   form feed) around key and value are dropped; keys are compared without ASCII case.
// - A line whose first non-blank character is "#" or ";" is a comment; there are no trailing comments,
//   so a value may hold "#" and ";". Values are literal: "%" has no meaning.
// - One pair of double quotes enclosing a whole value is removed, so `key = "  a "` gives "  a ".
//   The writer adds the pair only when a value begins or ends with a blank or a double quote, which
//   keeps such a value intact through the stripping of blanks; every other value is written bare.
// - LF, CRLF and CR all end a line.
// - Damage never stops reading: other lines are skipped, key lines before the first section are
//   ignored, a key given twice keeps its last value, a section given twice continues.
// - A file that begins with the UTF-8 byte-order mark is UTF-8; any other is in `encoding`.

// Parses options.ini (section "Settings" only). Never fails: damaged lines are skipped.
SettingsFileValues parse_settings_file(const QByteArray& bytes,
                                       QStringConverter::Encoding encoding = QStringConverter::System);

// The whole file as written by save_options(), with the platform's line ends, in `encoding` when every
// character can be represented in it, otherwise all of it in UTF-8 behind a byte-order mark.
// The values must not hold line breaks (save_options() refuses them).
QByteArray render_settings_file(const QString& ffmpeg_path, qint64 log_file_size_kb,
                                bool single_log_entry_enabled, const QString& language,
                                NormalizationChoices normalization = {},
                                QStringConverter::Encoding encoding = QStringConverter::System);

// A whole decimal number: blanks around it, an optional sign, digits only; 64-bit range.
std::optional<qint64> parse_whole_number(QStringView text);

class Config {
public:
    // Sets the defaults, then reads the file. `language` receives the file's language key, if any.
    explicit Config(QString& language, QString file_name = CONFIG_FILE_NAME);
    // The same with the settings file and the log folder where `where` puts them.
    Config(QString& language, const FileLocations& where);

    QString ffmpeg_path() const;
    void set_ffmpeg_path(const QString& value);
    qint64 log_file_size_kb() const { return log_file_size_kb_.load(); }
    void set_log_file_size_kb(qint64 value) { log_file_size_kb_.store(value); }
    bool single_log_entry_enabled() const { return single_log_entry_enabled_.load(); }
    void set_single_log_entry_enabled(bool value) { single_log_entry_enabled_.store(value); }
    bool two_pass_enabled() const { return two_pass_enabled_.load(); }
    void set_two_pass_enabled(bool value) { two_pass_enabled_.store(value); }
    bool verify_output_enabled() const { return verify_output_enabled_.load(); }
    void set_verify_output_enabled(bool value) { verify_output_enabled_.store(value); }

    void load_options();
    // Writes the record and the language through a temporary file renamed over the old one, so a failure
    // leaves the previous file whole. The file's folder is made first when it does not exist. On failure returns false and describes it in `error`; a value
    // holding a line break is refused before the file is touched.
    [[nodiscard]] bool save_options(QString* error = nullptr) const;
    void ensure_log_size_valid();

    const QString& file_name() const { return file_name_; }

    // The folder of the log files; empty: the working directory. Set before the first job.
    QString log_folder() const;
    void set_log_folder(const QString& folder);
    // A log file's path: `name` in the log folder.
    QString log_file_path(const QString& name) const;

private:
    QString& language_;
    QString file_name_;
    mutable std::mutex text_fields_mutex_;
    QString ffmpeg_path_ = CONFIG_DEFAULT_FFMPEG_PATH;
    QString log_folder_;
    std::atomic<qint64> log_file_size_kb_{STANDARD_LOG_FILE_SIZE_KB};
    std::atomic<bool> single_log_entry_enabled_{true};
    std::atomic<bool> two_pass_enabled_{false};
    std::atomic<bool> verify_output_enabled_{false};
};

}  // namespace loudwise::settings
