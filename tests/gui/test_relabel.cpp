#include "gui/grid.h"
#include "app_fixture.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"
#include "gui/target_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

// Each main-window text with the key it must show.
QList<QPair<QString, QString>> main_texts() {
    auto& c = testing::controls();
    return {
        {c.file_frame_group->title(), "file_selection_group"},
        {c.loudness_settings_frame_group->title(), "loudness_settings_group"},
        {c.output_format_frame_group->title(), "output_format_group"},
        {c.process_information_frame_group->title(), "process_information_group"},
        {c.file_label->text(), "select_audio_file_label"},
        {c.browse_button->text(), "browse_file_button"},
        {c.play_button->text(), "play_audio_button"},
        {c.stop_button->text(), "stop_audio_button"},
        {c.lufs_preset_label->text(), "lufs_preset_label"},
        {c.true_peak_preset_label->text(), "true_peak_preset_label"},
        {c.lufs_label->text(), "target_lufs_label_custom"},
        {c.true_peak_label->text(), "true_peak_label"},
        {c.output_format_label->text(), "output_format_file_format_label"},
        {c.analyze_button->text(), "analyze_audio_button"},
        {c.start_button->text(), "start_normalization_button"},
        {c.cancel_button->text(), "cancel_normalization_button"},
    };
}

QStringList items(QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
    return out;
}

QStringList menu_texts() {
    QStringList out;
    for (QAction* menu : testing::main_window().menuBar()->actions()) {
        out << menu->text();
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator()) out << item->text();
    }
    return out;
}

void check_language_shown() {
    for (const auto& [shown, key] : main_texts()) QCOMPARE(shown, i18n::get_text(key));
    QCOMPARE(testing::main_window().windowTitle(),
             i18n::get_text(QStringLiteral("app_title")) + QStringLiteral(" v") + build::VERSION);
    QCOMPARE(menu_texts(), (QStringList{i18n::get_text("menu_file"), i18n::get_text("menu_file_options"),
                                        i18n::get_text("menu_file_batch"), i18n::get_text("menu_file_exit"), i18n::get_text("menu_info"),
                                        i18n::get_text("menu_info_about"), i18n::get_text("menu_info_updates")}));
    auto& c = testing::controls();
    QCOMPARE(items(c.lufs_preset_combobox), loudness::presets().lufs_names);
    QCOMPARE(items(c.true_peak_preset_combobox), loudness::presets().true_peak_names);
}

bool shown(QWidget* w) { return gui::grid_is_placed(testing::controls().loudness_grid, w); }

}  // namespace

class TestRelabel : public QObject {
    Q_OBJECT
private slots:
    void starts_in_the_saved_language() {
        testing::AppOptions options;
        options.options_ini = "[Settings]\nlanguage = de_DE\n";
        AppFixture fixture(options);
        QCOMPARE(i18n::current_language(), QStringLiteral("de_DE"));
        check_language_shown();
        auto& c = testing::controls();
        QCOMPARE(c.lufs_preset_combobox->currentText(),
                 i18n::get_text("lufs_preset_default_long", {{"lufs_value", "-14"}}));
        QVERIFY(!items(c.lufs_preset_combobox).contains(QStringLiteral("Spotify (-14 LUFS)")) ||
                i18n::get_text("lufs_preset_spotify") == QLatin1String("Spotify (-14 LUFS)"));
        QVERIFY(!shown(c.lufs_input) && !shown(c.lufs_label) && !shown(c.true_peak_input) && !shown(c.true_peak_label));
    }

    void initial_state() {
        AppFixture fixture;
        auto& c = testing::controls();
        QCOMPARE(testing::main_window().windowTitle(),
                 i18n::get_text("app_title") + QStringLiteral(" v") + build::VERSION);
        QCOMPARE(c.output_format_combobox->currentText(), QStringLiteral("WAV"));
        QCOMPARE(items(c.output_format_combobox), (QStringList{"WAV", "MP3", "FLAC", "AAC", "OGG"}));
        QCOMPARE(c.lufs_preset_combobox->currentText(), QStringLiteral("Default (-14 LUFS)"));
        QCOMPARE(c.true_peak_preset_combobox->currentText(), QStringLiteral("Default (-1 dBTP)"));
        QVERIFY(c.file_input->text().isEmpty());
        QCOMPARE(testing::main_window().size(), QSize(890, 630));
        QCOMPARE(testing::main_window().pos(), QPoint(515, 225));  // the double's screen is 1920 x 1080
    }

    void switching_languages() {
        AppFixture fixture;
        for (const QString& code : {QStringLiteral("de_DE"), QStringLiteral("pl_PL"), QStringLiteral("en_US")}) {
            testing::main_window().update_language_selection(code);
            QCOMPARE(i18n::current_language(), code);
            check_language_shown();
            auto& c = testing::controls();
            QCOMPARE(c.lufs_preset_combobox->currentIndex(), 0);
            QCOMPARE(c.true_peak_preset_combobox->currentIndex(), 0);
        }
        QVERIFY(!QFile::exists(fixture.dir().file("options.ini")));
    }

    void missing_language_file_falls_back() {
        AppFixture fixture;
        QVERIFY(QFile::remove(fixture.dir().file("lang/de_DE.json")));
        testing::main_window().update_language_selection(QStringLiteral("de_DE"));
        QCOMPARE(i18n::current_language(), QStringLiteral("de_DE"));
        QCOMPARE(testing::controls().browse_button->text(), QStringLiteral("&Browse..."));
        check_language_shown();
    }

    // A re-labelling (Save) and every change of language keep the selected presets, by what they
    // stand for since their names change, and what was typed into a custom-value field: the next
    // normalisation gets the user's targets.
    void targets_survive_relabelling_and_language_changes_data() {
        QTest::addColumn<QString>("lufs_preset");
        QTest::addColumn<QString>("lufs_typed");
        QTest::addColumn<QString>("true_peak_preset");
        QTest::addColumn<QString>("true_peak_typed");
        QTest::addColumn<QString>("lufs_target");
        QTest::addColumn<QString>("true_peak_target");
        QTest::newRow("custom LUFS, broadcast peak")
            << "Custom" << "-18.5" << "Broadcast (-2 dBTP)" << "" << "-18.5" << "-2";
        QTest::newRow("a -14 preset that is not the default")
            << "Spotify (-14 LUFS)" << "" << "Custom" << "-0.5" << "-14" << "-0.5";
        QTest::newRow("one of three at -16, strict CD")
            << "Podcast (-16 LUFS)" << "" << "CD Mastering (Strict, -0.3 dBTP)" << "" << "-16" << "-0.3";
    }
    void targets_survive_relabelling_and_language_changes() {
        QFETCH(QString, lufs_preset);
        QFETCH(QString, lufs_typed);
        QFETCH(QString, true_peak_preset);
        QFETCH(QString, true_peak_typed);
        QFETCH(QString, lufs_target);
        QFETCH(QString, true_peak_target);
        AppFixture fixture;
        auto& c = testing::controls();
        c.lufs_preset_combobox->setCurrentText(lufs_preset);
        testing::main_window().targets().update_lufs_entry_state();
        c.true_peak_preset_combobox->setCurrentText(true_peak_preset);
        testing::main_window().targets().update_true_peak_entry_state();
        if (!lufs_typed.isEmpty()) c.lufs_input->setText(lufs_typed);
        if (!true_peak_typed.isEmpty()) c.true_peak_input->setText(true_peak_typed);
        const gui::TargetSelection chosen = testing::main_window().targets().current_target_selection();
        const QString lufs_field = c.lufs_input->text();
        const QString true_peak_field = c.true_peak_input->text();

        auto check = [&](const char* step) {
            const gui::TargetSelection now = testing::main_window().targets().current_target_selection();
            QVERIFY2(now.lufs == chosen.lufs && now.true_peak == chosen.true_peak, step);
            QCOMPARE(c.lufs_input->text(), lufs_field);
            QCOMPARE(c.true_peak_input->text(), true_peak_field);
            QCOMPARE(shown(c.lufs_input), lufs_preset == QLatin1String("Custom"));
            QCOMPARE(shown(c.true_peak_input), true_peak_preset == QLatin1String("Custom"));
            QCOMPARE(c.lufs_input->isEnabled(), shown(c.lufs_input));
            const auto targets = testing::main_window().targets().resolve_loudness_targets(&testing::main_window());
            QVERIFY2(targets, step);
            QCOMPARE(targets->lufs.text, lufs_target);
            QCOMPARE(targets->true_peak.text, true_peak_target);
        };
        testing::main_window().apply_language(QStringLiteral("main"));
        check("re-labelled");
        QCOMPARE(c.lufs_preset_combobox->currentText(), lufs_preset);
        for (const char* code : {"de_DE", "pl_PL", "en_US", "en_US"}) {
            testing::main_window().update_language_selection(QLatin1String(code));
            check(code);
        }
        QCOMPARE(c.lufs_preset_combobox->currentText(), lufs_preset);
        QCOMPARE(c.true_peak_preset_combobox->currentText(), true_peak_preset);
        QVERIFY(fixture.desktop().calls.isEmpty());  // no box: the fields held valid values throughout
    }

    // Choosing the custom entry (again) is the user's choice of a fresh value: the default goes in.
    void choosing_custom_puts_the_default_in() {
        AppFixture fixture;
        auto& c = testing::controls();
        c.lufs_preset_combobox->setCurrentText(QStringLiteral("Custom"));
        testing::main_window().targets().update_lufs_entry_state();
        c.lufs_input->setText(QStringLiteral("-18"));
        emit c.lufs_preset_combobox->activated(c.lufs_preset_combobox->currentIndex());
        QCOMPARE(c.lufs_input->text(), QStringLiteral("-14"));
        QCOMPARE(c.lufs_label->text(), i18n::get_text("target_lufs_label_custom_short"));
        c.lufs_preset_combobox->setCurrentIndex(0);
        emit c.lufs_preset_combobox->activated(0);
        QVERIFY(!shown(c.lufs_input));
        QVERIFY(!c.lufs_input->isEnabled());
        QCOMPARE(c.lufs_label->text(), i18n::get_text("target_lufs_label_custom"));
    }

    // The "options" branch reaches a registered dialog by widget names; a missing widget stops it there.
    void relabels_an_open_options_dialog() {
        AppFixture fixture;
        QDialog dialog;
        auto* frame = new QGroupBox(&dialog);
        frame->setObjectName("language_frame");
        auto* ffmpeg = new QGroupBox(&dialog);
        ffmpeg->setObjectName("ffmpeg_frame");
        // no log_frame: the widgets after it keep their texts
        auto* save = new QPushButton(QStringLiteral("old"), &dialog);
        save->setObjectName("save_options_button");
        testing::main_window().register_options_dialog(&dialog);
        testing::main_window().apply_language(QStringLiteral("options"));
        QCOMPARE(dialog.windowTitle(), i18n::get_text("options_dialog_title"));
        QCOMPARE(frame->title(), i18n::get_text("options_language_group"));
        QCOMPARE(ffmpeg->title(), i18n::get_text("options_ffmpeg_path_group"));
        QCOMPARE(save->text(), QStringLiteral("old"));
        testing::main_window().unregister_options_dialog(&dialog);
        dialog.setWindowTitle(QStringLiteral("x"));
        testing::main_window().apply_language(QStringLiteral("options"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("x"));
    }

    // All extra height goes to the panel; extra width widens the stretching rows only.
    void resizing() {
        AppFixture fixture;
        auto& c = testing::controls();
        QMainWindow* window = &testing::main_window();
        QTest::qWait(20);
        const QSize panel = c.process_info_field->size();
        const QSize file = c.file_input->size();
        const QSize lufs_list = c.lufs_preset_combobox->size();
        const QSize analyze = c.analyze_button->size();
        window->resize(window->width() + 120, window->height() + 100);
        QTRY_COMPARE(c.process_info_field->height(), panel.height() + 100);
        QCOMPARE(c.process_info_field->width(), panel.width() + 120);
        QCOMPARE(c.file_input->width(), file.width() + 120);
        QCOMPARE(c.lufs_preset_combobox->size(), lufs_list);
        QVERIFY(c.analyze_button->width() >= analyze.width() + 39);
        QCOMPARE(c.file_input->height(), file.height());
    }
};

QTEST_MAIN(TestRelabel)
#include "test_relabel.moc"
