#include "settings/config.h"

// Placeholder implementation; the INI reader and writer replace it.

namespace loudwise::settings {

SettingsFileValues parse_settings_file(const QByteArray&) { return {}; }

QByteArray render_settings_file(const QString&, qint64, bool, const QString&) { return {}; }

std::optional<qint64> parse_whole_number(QStringView) { return std::nullopt; }

Config::Config(QString& language, QString file_name) : language_(language), file_name_(std::move(file_name)) {
    load_options();
}

QString Config::ffmpeg_path() const {
    std::lock_guard lock(ffmpeg_path_mutex_);
    return ffmpeg_path_;
}

void Config::set_ffmpeg_path(const QString& value) {
    std::lock_guard lock(ffmpeg_path_mutex_);
    ffmpeg_path_ = value;
}

void Config::load_options() { ensure_log_size_valid(); }

bool Config::save_options(QString*) const { return false; }

void Config::ensure_log_size_valid() {
    if (log_file_size_kb_.load() <= 0) log_file_size_kb_.store(STANDARD_LOG_FILE_SIZE_KB);
}

}  // namespace loudwise::settings
