#include "core/i18n/catalogue_keys.h"

#include <initializer_list>

namespace loudwise::i18n {

namespace {

CatalogueKey entry(const char* key, std::initializer_list<const char*> placeholders = {}) {
    CatalogueKey result{QString::fromLatin1(key), {}};
    for (const char* name : placeholders) result.placeholders << QString::fromLatin1(name);
    return result;
}

}  // namespace

const QList<CatalogueKey>& catalogue_keys() {
    static const QList<CatalogueKey> keys = {
        // Window title and menus
        entry("app_title"),
        entry("menu_file"),
        entry("menu_file_options"),
        entry("menu_file_exit"),
        entry("menu_info"),
        entry("menu_info_about"),
        entry("menu_info_updates"),

        // Main window
        entry("file_selection_group"),
        entry("select_audio_file_label"),
        entry("browse_file_button"),
        entry("play_audio_button"),
        entry("stop_audio_button"),
        entry("loudness_settings_group"),
        entry("lufs_preset_label"),
        entry("true_peak_preset_label"),
        entry("target_lufs_label_custom"),
        entry("target_lufs_label_custom_short"),
        entry("true_peak_label"),
        entry("output_format_group"),
        entry("output_format_file_format_label"),
        entry("analyze_audio_button"),
        entry("start_normalization_button"),
        entry("cancel_normalization_button"),
        entry("process_information_group"),

        // Presets
        entry("lufs_preset_default_long", {"lufs_value"}),
        entry("lufs_preset_youtube"),
        entry("lufs_preset_spotify"),
        entry("lufs_preset_applemusic"),
        entry("lufs_preset_tidal"),
        entry("lufs_preset_amazonmusic"),
        entry("lufs_preset_podcast"),
        entry("lufs_preset_podcast_speech"),
        entry("lufs_preset_gaming"),
        entry("lufs_preset_broadcast_long", {"lufs_value"}),
        entry("lufs_preset_custom"),
        entry("true_peak_preset_default_long", {"tp_value"}),
        entry("true_peak_preset_broadcast_long", {"tp_value"}),
        entry("true_peak_preset_cdmastering"),
        entry("true_peak_preset_cdmastering_strict"),
        entry("true_peak_preset_nolimit"),
        entry("true_peak_preset_custom"),

        // File chooser and preview playback
        entry("file_dialog_title"),
        entry("file_dialog_audio_files"),
        entry("file_dialog_wav_files"),
        entry("file_dialog_mp3_files"),
        entry("file_dialog_flac_files"),
        entry("file_dialog_aac_files"),
        entry("file_dialog_ogg_files"),
        entry("file_dialog_all_files"),
        entry("play_error_ffplay_not_found_title"),
        entry("play_error_ffplay_not_found_message"),

        // Analysis
        entry("analysis_no_file_error_title"),
        entry("analysis_no_file_error_message"),
        entry("analysis_start_message", {"filename"}),
        entry("analysis_log_ffmpeg_command_generating"),
        entry("analysis_log_ffmpeg_command"),
        entry("analysis_log_ffmpeg_output"),
        entry("analysis_log_json_error"),
        entry("analysis_ffmpeg_error_message", {"return_code", "stderr"}),
        entry("analysis_ffmpeg_not_found_error_message"),
        entry("analysis_unknown_error_message", {"error"}),
        entry("analysis_completed_message_process_info", {"filename"}),
        entry("analysis_result_input_i", {"input_i"}),
        entry("analysis_result_input_tp", {"input_tp"}),
        entry("analysis_result_lra", {"lra"}),
        entry("analysis_result_too_quiet"),
        entry("analysis_hint_log_file"),

        // Normalisation
        entry("normalization_no_file_error_title"),
        entry("normalization_no_file_error_message"),
        entry("normalization_custom_lufs_note_title"),
        entry("normalization_custom_lufs_note_message"),
        entry("normalization_invalid_lufs_error_title"),
        entry("normalization_invalid_lufs_error_message"),
        entry("normalization_custom_tp_note_title"),
        entry("normalization_custom_tp_note_message"),
        entry("normalization_invalid_tp_error_title"),
        entry("normalization_invalid_tp_error_message"),
        entry("normalization_overwrite_confirmation_title"),
        entry("normalization_overwrite_confirmation_message", {"output_filename"}),
        entry("normalization_start_message", {"filename", "target_lufs", "target_true_peak", "output_format",
                                               "lufs_preset_name", "true_peak_preset_name"}),
        entry("normalization_log_ffmpeg_command"),
        entry("normalization_log_measure_command"),
        entry("normalization_log_verify_command"),
        entry("normalization_ffmpeg_error_message", {"return_code", "stderr"}),
        entry("normalization_rename_error", {"error"}),
        entry("normalization_ffmpeg_not_found_error_message"),
        entry("normalization_unknown_error_message", {"error"}),
        entry("normalization_too_quiet_error_message"),
        entry("normalization_completed_message_process_info", {"output_filename"}),
        entry("normalization_hint_log_file"),
        entry("normalization_short_file_message", {"gain"}),
        entry("normalization_ceiling_limited_message", {"gain", "wanted_gain", "lufs", "ceiling"}),
        entry("normalization_linear_gain_message", {"gain"}),
        entry("normalization_fallback_message", {"gain", "true_peak", "ceiling"}),
        entry("normalization_fixed_gain_message", {"gain"}),
        entry("normalization_verify_result_message", {"lufs", "true_peak"}),
        entry("normalization_verify_warning_title"),
        entry("normalization_verify_warning_message", {"lufs", "true_peak", "target_lufs", "target_true_peak"}),
        entry("normalization_canceled_by_user_message"),
        entry("normalization_cancel_process_message"),
        entry("normalization_cancel_title"),
        entry("normalization_no_process_cancel_message"),

        // Completion titles: the process type in lower case followed by a suffix
        entry("analysis_ffmpeg_error_title"),
        entry("analysis_ffmpeg_not_found_error_title"),
        entry("analysis_unknown_error_title"),
        entry("analysis_unknown_error_message_title_only"),
        entry("normalization_ffmpeg_error_title"),
        entry("normalization_ffmpeg_not_found_error_title"),
        entry("normalization_unknown_error_title"),
        entry("normalization_unknown_error_message_title_only"),

        // Options dialog
        entry("options_dialog_title"),
        entry("options_language_group"),
        entry("options_language_label"),
        entry("options_ffmpeg_path_group"),
        entry("options_ffmpeg_path_label"),
        entry("options_browse_button"),
        entry("options_ffmpeg_path_dialog_title"),
        entry("options_log_settings_group"),
        entry("options_log_single_entry_check"),
        entry("options_log_size_label"),
        entry("options_normalization_group"),
        entry("options_two_pass_check"),
        entry("options_verify_output_check"),
        entry("options_save_button"),
        entry("options_error_invalid_ffmpeg_path_title"),
        entry("options_error_invalid_ffmpeg_path_message"),
        entry("options_error_ffmpeg_executable_title"),
        entry("options_error_ffmpeg_executable_message"),
        entry("options_error_invalid_log_size_title"),
        entry("options_error_invalid_log_size_positive_message"),
        entry("options_error_invalid_log_size_maximum_message", {"max_size_kb"}),
        entry("options_error_invalid_log_size_integer_message"),
        entry("options_error_save_failed_title"),
        entry("options_error_save_failed_message", {"error"}),

        // About dialog
        entry("app_title_long"),
        entry("about_version", {"version"}),
        entry("about_build_date", {"build_date"}),
        entry("about_description"),
        entry("about_author", {"author"}),
        entry("about_email", {"email"}),
        entry("about_website_header"),
        entry("about_website_1"),
        entry("about_website_2"),
        entry("about_youtube_header"),
        entry("about_youtube_link"),
        entry("about_bluesky_link"),
        entry("about_opensource", {"year"}),
        entry("about_license"),
        entry("about_copyright", {"year"}),
        entry("about_ok_button"),

        // Leaving while an analysis or normalisation runs
        entry("app_exit_running_job_title"),
        entry("app_exit_running_job_message"),

        // The command line
        entry("cli_output_exists_skipped", {"output_filename"}),
        entry("cli_interrupted"),
    };
    return keys;
}

const CatalogueKey* find_catalogue_key(const QString& key) {
    for (const CatalogueKey& entry : catalogue_keys())
        if (entry.key == key) return &entry;
    return nullptr;
}

}  // namespace loudwise::i18n
