#include "core/settings/ui_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

namespace loudwise::settings {

namespace {

QString text_member(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) return {};
    const QString text = value.toString();
    return text.size() <= UI_STATE_MAX_TEXT_LENGTH ? text : QString();
}

loudness::PresetChoice choice_member(const QJsonObject& object, const char* name) {
    const QJsonObject choice = object.value(QLatin1String(name)).toObject();
    const QString value = text_member(choice, "value");
    const QJsonValue rank = choice.value(QLatin1String("rank"));
    if (value.isEmpty() || !rank.isDouble()) return {};
    const double r = rank.toDouble();
    if (r < 0 || r > 1000 || r != static_cast<int>(r)) return {};
    return {value, static_cast<int>(r)};
}

QJsonObject choice_object(const loudness::PresetChoice& choice) {
    return {{QStringLiteral("value"), choice.value}, {QStringLiteral("rank"), choice.rank}};
}

}  // namespace

QString ui_state_path(const QString& settings_file_name) {
    return QFileInfo(settings_file_name).dir().filePath(UI_STATE_FILE_NAME);
}

UiState parse_ui_state(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject object = doc.object();
    UiState state;
    state.browse_folder = text_member(object, "browse_folder");
    state.lufs_preset = choice_member(object, "lufs_preset");
    state.lufs_custom = text_member(object, "lufs_custom");
    state.true_peak_preset = choice_member(object, "true_peak_preset");
    state.true_peak_custom = text_member(object, "true_peak_custom");
    state.output_format = text_member(object, "output_format");
    state.graph_window_shown = object.value(QLatin1String("graph_window_shown")).toBool(false);
    return state;
}

UiState read_ui_state(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > UI_STATE_MAX_FILE_BYTES) return {};
    return parse_ui_state(file.read(UI_STATE_MAX_FILE_BYTES + 1));
}

QByteArray render_ui_state(const UiState& state) {
    const QJsonObject object{
        {QStringLiteral("browse_folder"), state.browse_folder},
        {QStringLiteral("lufs_preset"), choice_object(state.lufs_preset)},
        {QStringLiteral("lufs_custom"), state.lufs_custom},
        {QStringLiteral("true_peak_preset"), choice_object(state.true_peak_preset)},
        {QStringLiteral("true_peak_custom"), state.true_peak_custom},
        {QStringLiteral("output_format"), state.output_format},
        {QStringLiteral("graph_window_shown"), state.graph_window_shown},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool write_ui_state(const QString& path, const UiState& state) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;  // the user's folder, on first write
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(render_ui_state(state));
    return file.commit();
}

}  // namespace loudwise::settings
