// The Options dialog, driven through the real dialog while show_options_dialog() runs it modally.

#include "gui/app_state.h"
#include "app_fixture.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "process_check.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "core/tools/tools.h"
#include "core/settings/config.h"
#include "gui/dialogs/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace loudwise;
using loudwise::testing::AppFixture;
using loudwise::testing::AppOptions;

namespace {

const QColor BACKGROUND(QStringLiteral("#e0e0e0"));

struct OptionsUi {
    explicit OptionsUi(QWidget* widget)
        : dialog(qobject_cast<QDialog*>(widget)),
          language(widget->findChild<QComboBox*>(QStringLiteral("language_combobox"))),
          folder(widget->findChild<QLineEdit*>(QStringLiteral("ffmpeg_path_input"))),
          browse(widget->findChild<QPushButton*>(QStringLiteral("browse_ffmpeg_button"))),
          size(widget->findChild<QLineEdit*>(QStringLiteral("log_size_input"))),
          single(widget->findChild<QCheckBox*>(QStringLiteral("single_log_check"))),
          save(widget->findChild<QPushButton*>(QStringLiteral("save_options_button"))),
          two_pass(widget->findChild<QCheckBox*>(QStringLiteral("two_pass_check"))),
          verify(widget->findChild<QCheckBox*>(QStringLiteral("verify_output_check"))) {}
    bool complete() const {
        return dialog && language && folder && browse && size && single && save && two_pass && verify;
    }

    // What the user does when picking an entry of the list (also the one already shown).
    void choose_language(const QString& code) const {
        const int index = language->findData(code);
        QVERIFY2(index >= 0, qPrintable(code));
        language->setCurrentIndex(index);
        emit language->activated(index);
    }

    QDialog* dialog;
    QComboBox* language;
    QLineEdit* folder;
    QPushButton* browse;
    QLineEdit* size;
    QCheckBox* single;
    QPushButton* save;
    QCheckBox* two_pass;
    QCheckBox* verify;
};

enum class OpenBy { Function, MenuItem };

// Opens the dialog and runs `body` once it is in its modal loop; closes it afterwards (as the close
// control does) if the body left it open. Returns whether the body ran.
bool run_options_dialog(const std::function<void(OptionsUi&)>& body, OpenBy how = OpenBy::Function) {
    bool ran = false;
    QTimer timer;
    // Polls until the dialog is in its modal loop (opening from the menu spins the loop earlier).
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QPointer<QWidget> dialog = testing::main_window().open_options_dialog();
        if (!dialog || !dialog->isVisible()) return;
        timer.stop();
        ran = true;
        OptionsUi ui(dialog);
        if (ui.complete())
            body(ui);
        else
            QFAIL("a widget of the dialog is missing");
        if (dialog && dialog->isVisible()) dialog->close();
    });
    timer.start();
    if (how == OpenBy::MenuItem) {
        // Clicked in the open File menu, so the menu's own activation runs around the dialog.
        auto* menu = testing::main_window().menuBar()->findChild<QMenu*>(QStringLiteral("menu_file"));
        auto* item = menu ? menu->findChild<QAction*>(QStringLiteral("menu_file_options")) : nullptr;
        if (!item) return false;
        menu->popup(testing::main_window().mapToGlobal(QPoint(10, 10)));
        if (!QTest::qWaitForWindowExposed(menu)) return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    } else {
        testing::main_window().show_options_dialog();
    }
    return ran;
}

QByteArray expected_ini(const QString& folder, qint64 size, bool single, const QString& language,
                        bool two_pass = false, bool verify = false) {
#ifdef Q_OS_WIN
    const QByteArray eol = "\r\n";
#else
    const QByteArray eol = "\n";
#endif
    return "[Settings]" + eol + "ffmpeg_path = " + folder.toLocal8Bit() + eol +
           "log_file_size_kb = " + QByteArray::number(size) + eol + "single_log_entry_enabled = " +
           (single ? "True" : "False") + eol + "language = " + language.toLocal8Bit() + eol +
           "two_pass_enabled = " + (two_pass ? "True" : "False") + eol + "verify_output_enabled = " +
           (verify ? "True" : "False") + eol + eol;
}

// Where ffmpeg is while no folder is set: beside the program, else on the search path, else the
// program's own folder is offered.
QString where_the_tools_are_found() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg"));
    if (QFileInfo(beside).isFile()) return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!on_path.isEmpty()) return QDir::toNativeSeparators(QFileInfo(on_path).absolutePath());
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString tool_name() { return tools::executable_name(tools::Tool::Ffmpeg, tools::native_path_rule()); }

// A folder holding the fake tool under ffmpeg's name; it exits 0 unless a script says otherwise.
QString working_tool_folder(AppFixture& fixture, const QString& name = QStringLiteral("tools")) {
    const QString folder = fixture.dir().file(name);
    if (testing::install_fake_tool(folder, tool_name()).isEmpty()) return {};
    return QDir::toNativeSeparators(folder);
}

void expect_single_error(AppFixture& fixture, const QString& title, const QString& text) {
    const auto errors = fixture.desktop().of_kind(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().title, title);
    QCOMPARE(errors.first().text, text);
}

QString text_of(const char* key) { return i18n::get_text(QLatin1String(key)); }

}  // namespace

class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::clear_fake_tool_scripts(); }

    void opening_shows_the_settings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("folder");  // "<app>": the program's own folder
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("entries");
        const QStringList three = {QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("pl_PL")};
        QTest::newRow("no options.ini") << QByteArray() << "<app>" << "1024" << true << "en_US" << three;
        QTest::newRow("stored values")
            << QByteArray("[Settings]\nffmpeg_path = /opt/tools\nlog_file_size_kb = 20000\n"
                          "single_log_entry_enabled = False\nlanguage = pl_PL\n")
            << "/opt/tools" << "20000" << false << "pl_PL" << three;
        QTest::newRow("empty folder") << QByteArray("[Settings]\nffmpeg_path =\n") << "" << "1024" << true << "en_US"
                                      << three;
        QTest::newRow("unknown language code")
            << QByteArray("[Settings]\nlanguage = xx_XX\n") << "<app>" << "1024" << true << "xx_XX"
            << (three + QStringList{QStringLiteral("xx_XX")});
    }
    void opening_shows_the_settings() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, folder);
        QFETCH(QString, size);
        QFETCH(bool, single);
        QFETCH(QString, language);
        QFETCH(QStringList, entries);
        AppOptions options;
        options.options_ini = ini;
        AppFixture fixture(options);
        if (folder == QLatin1String("<app>")) folder = where_the_tools_are_found();

        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            QCOMPARE(ui.dialog->windowTitle(), text_of("options_dialog_title"));
            QVERIFY(ui.dialog->isModal());
            QCOMPARE(ui.folder->text(), folder);
            QCOMPARE(ui.size->text(), size);
            QCOMPARE(ui.single->isChecked(), single);
            QCOMPARE(ui.size->isEnabled(), !single);
            QCOMPARE(ui.language->currentData().toString(), language);
            QStringList shown;
            for (int i = 0; i < ui.language->count(); ++i) shown << ui.language->itemData(i).toString();
            QCOMPARE(shown, entries);
            // Each entry names its language where the catalogue has a name for it.
            for (int i = 0; i < ui.language->count(); ++i) {
                const QString code = ui.language->itemData(i).toString();
                const QString name_key = QStringLiteral("options_language_name_") + code;
                QCOMPARE(ui.language->itemText(i), i18n::has_text(name_key)
                                                       ? code + QStringLiteral(" \u2013 ") + i18n::get_text(name_key)
                                                       : code);
            }
            if (language == QLatin1String("pl_PL")) QCOMPARE(ui.language->currentText(), QStringLiteral("pl_PL \u2013 Polski"));
            if (language == QLatin1String("xx_XX")) QCOMPARE(ui.language->currentText(), QStringLiteral("xx_XX"));
            QVERIFY(!ui.language->isEditable());
        }));
        QVERIFY(!testing::main_window().open_options_dialog());
    }

    // The table of widgets: names, kinds, where they lie, their texts and the shared background.
    void widgets_look_and_placement() {
        AppFixture fixture;
        testing::main_window().setGeometry(200, 100, 890, 630);
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            const std::pair<const char*, const char*> texts[] = {
                {"language_frame", "options_language_group"},
                {"ffmpeg_frame", "options_ffmpeg_path_group"},
                {"log_frame", "options_log_settings_group"},
                {"normalization_frame", "options_normalization_group"},
            };
            for (const auto& [name, key] : texts) {
                auto* group = ui.dialog->findChild<QGroupBox*>(QLatin1String(name));
                QVERIFY2(group, name);
                QCOMPARE(group->parentWidget()->objectName(), QStringLiteral("options_content"));
                QCOMPARE(group->title(), text_of(key));
                QCOMPARE(group->palette().color(QPalette::Window), BACKGROUND);
            }
            const std::tuple<const char*, const char*, const char*> labels[] = {
                {"language_label", "language_frame", "options_language_label"},
                {"ffmpeg_path_label", "ffmpeg_frame", "options_ffmpeg_path_label"},
                {"log_size_label", "log_frame", "options_log_size_label"},
            };
            for (const auto& [name, frame, key] : labels) {
                auto* label = ui.dialog->findChild<QLabel*>(QLatin1String(name));
                QVERIFY2(label, name);
                QCOMPARE(label->parentWidget()->objectName(), QLatin1String(frame));
                QCOMPARE(label->text(), text_of(key));
                QCOMPARE(label->palette().color(QPalette::Window), BACKGROUND);
            }
            QCOMPARE(ui.language->parentWidget()->objectName(), QStringLiteral("language_frame"));
            QCOMPARE(ui.folder->parentWidget()->objectName(), QStringLiteral("ffmpeg_frame"));
            QCOMPARE(ui.browse->parentWidget()->objectName(), QStringLiteral("ffmpeg_frame"));
            QCOMPARE(ui.size->parentWidget()->objectName(), QStringLiteral("log_frame"));
            QCOMPARE(ui.single->parentWidget()->objectName(), QStringLiteral("log_frame"));
            QCOMPARE(ui.browse->text(), text_of("options_browse_button"));
            QCOMPARE(ui.single->text(), text_of("options_log_single_entry_check"));
            for (QCheckBox* check : {ui.two_pass, ui.verify})
                QCOMPARE(check->parentWidget()->objectName(), QStringLiteral("normalization_frame"));
            QCOMPARE(ui.two_pass->text(), text_of("options_two_pass_check"));
            QCOMPARE(ui.verify->text(), text_of("options_verify_output_check"));
            QCOMPARE(ui.save->text(), text_of("options_save_button"));
            QCOMPARE(ui.dialog->palette().color(QPalette::Window), BACKGROUND);
            QCOMPARE(ui.single->palette().color(QPalette::Window), BACKGROUND);
            // The fields keep the toolkit's own colours.
            QCOMPARE(ui.folder->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

            // Centred on the window's inner area by the nominal 450 x 220, whatever its real size.
            const QRect area = testing::main_window().geometry();
            QCOMPARE(ui.dialog->pos(), QPoint(area.x() + (area.width() - 450) / 2, area.y() + (area.height() - 220) / 2));
            QCOMPARE(ui.dialog->size(), ui.dialog->sizeHint());
            // The size field sits below the check box's row start, the check box under it.
            QVERIFY(ui.single->mapTo(ui.dialog, QPoint()).y() > ui.size->mapTo(ui.dialog, QPoint()).y());
            QVERIFY(ui.save->mapTo(ui.dialog, QPoint()).y() > ui.single->mapTo(ui.dialog, QPoint()).y());
        }));
    }

    void check_box_toggles_the_size_field() {
        AppFixture fixture;
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            QVERIFY(ui.single->isChecked());
            QVERIFY(!ui.size->isEnabled());
            QTest::mouseClick(ui.single, Qt::LeftButton);
            QVERIFY(!ui.single->isChecked());
            QVERIFY(ui.size->isEnabled());
            ui.size->setText(QStringLiteral("77"));
            QTest::mouseClick(ui.single, Qt::LeftButton);
            QVERIFY(!ui.size->isEnabled());
            QCOMPARE(ui.size->text(), QStringLiteral("77"));
        }));
        QLineEdit field;
        gui::update_log_size_state(false, &field);
        QVERIFY(field.isEnabled());
        gui::update_log_size_state(true, &field);
        QVERIFY(!field.isEnabled());
    }

    void browse_replaces_the_folder_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder chosen") << "/picked/folder" << QDir::toNativeSeparators(QStringLiteral("/picked/folder"));
        QTest::newRow("cancelled") << "" << "/typed/before";
    }
    void browse_replaces_the_folder() {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        AppFixture fixture;
        if (!chosen.isEmpty()) fixture.desktop().chosen_folders << chosen;
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(QStringLiteral("/typed/before"));
            QTest::mouseClick(ui.browse, Qt::LeftButton);
            const auto choosers = fixture.desktop().of_kind(QStringLiteral("folder"));
            QCOMPARE(choosers.size(), 1);
            QCOMPARE(choosers.first().title, text_of("options_ffmpeg_path_dialog_title"));
            QCOMPARE(ui.folder->text(), expected);
            QVERIFY(ui.dialog->isVisible());
        }));
    }

    // The two folder errors change nothing and keep the dialog open.
    void folder_rejected_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("title_key");
        QTest::addColumn<QString>("text_key");
        const QString missing_title = QStringLiteral("options_error_invalid_ffmpeg_path_title");
        const QString missing_text = QStringLiteral("options_error_invalid_ffmpeg_path_message");
        const QString broken_title = QStringLiteral("options_error_ffmpeg_executable_title");
        const QString broken_text = QStringLiteral("options_error_ffmpeg_executable_message");
        QTest::newRow("no tool in the folder") << "empty" << missing_title << missing_text;
        QTest::newRow("path of the tool instead of its folder") << "tool path" << missing_title << missing_text;
        QTest::newRow("tool exits 1") << "exit 1" << broken_title << broken_text;
        QTest::newRow("file that is not a program") << "text file" << broken_title << broken_text;
        QTest::newRow("no permission to run") << "not executable" << broken_title << broken_text;
        QTest::newRow("folder under the tool's name") << "folder" << broken_title << broken_text;
    }
    void folder_rejected() {
        QFETCH(QString, setup);
        QFETCH(QString, title_key);
        QFETCH(QString, text_key);
        AppFixture fixture;
        const QString folder = fixture.dir().file(QStringLiteral("tools"));
        QDir().mkpath(folder);
        const QString tool = QDir(folder).filePath(tool_name());
        QString typed = folder;
        std::optional<testing::ScopedFakeToolScript> script;
        if (setup == QLatin1String("tool path")) {
            QVERIFY(!testing::install_fake_tool(folder, tool_name()).isEmpty());
            typed = tool;
        } else if (setup == QLatin1String("exit 1")) {
            QVERIFY(!testing::install_fake_tool(folder, tool_name()).isEmpty());
            script.emplace(QStringLiteral("exit 1"));
        } else if (setup == QLatin1String("text file")) {
            QFile file(tool);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is not a program\n");
            file.close();
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
        } else if (setup == QLatin1String("not executable")) {
#ifdef Q_OS_WIN
            QSKIP("Windows has no execute permission bit");
#endif
            QVERIFY(!testing::install_fake_tool(folder, tool_name()).isEmpty());
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(tool));
        }
        const QString before = gui::config().ffmpeg_path();

        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(QDir::toNativeSeparators(typed));
            ui.single->setChecked(false);
            ui.size->setText(QStringLiteral("2048"));
            QTest::mouseClick(ui.save, Qt::LeftButton);
            expect_single_error(fixture, i18n::get_text(title_key), i18n::get_text(text_key));
            QVERIFY(ui.dialog->isVisible());
            QCOMPARE(ui.folder->text(), QDir::toNativeSeparators(typed));
            QCOMPARE(ui.size->text(), QStringLiteral("2048"));
            QVERIFY(!QApplication::overrideCursor());
        }));
        QCOMPARE(gui::config().ffmpeg_path(), before);
        QCOMPARE(gui::config().log_file_size_kb(), 1024);
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("options.ini"))));
    }

    // A tool that never ends is killed after the time limit and rejected like a failing one.
    void hanging_tool_is_killed_after_the_time_limit() {
        AppFixture fixture;
        const QString folder = working_tool_folder(fixture);
        QVERIFY(!folder.isEmpty());
        const QString pid_file = fixture.dir().file(QStringLiteral("probe.pid"));
        testing::ScopedFakeToolScript script(QStringLiteral("pid_to ") + pid_file + QStringLiteral(";hang"));
        qint64 elapsed = 0;
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(folder);
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(ui.save, Qt::LeftButton);
            elapsed = clock.elapsed();
            expect_single_error(fixture, text_of("options_error_ffmpeg_executable_title"),
                                text_of("options_error_ffmpeg_executable_message"));
            QVERIFY(ui.dialog->isVisible());
            QVERIFY(!QApplication::overrideCursor());
        }));
        QVERIFY2(elapsed >= gui::OPTIONS_PROBE_TIMEOUT_MS - 100, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < gui::OPTIONS_PROBE_TIMEOUT_MS + testing::ENDS_WITHIN_MS, qPrintable(QString::number(elapsed)));
        QCOMPARE(gui::config().ffmpeg_path(), settings::CONFIG_DEFAULT_FFMPEG_PATH);
        QFile pid(pid_file);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        bool number = false;
        const qint64 id = pid.readAll().trimmed().toLongLong(&number);
        QVERIFY(number);
        QVERIFY2(testing::process_gone(id), "the probe still runs");
    }

    // A tool that floods its output while it is probed: the probe runs beside the window, which keeps
    // up meanwhile, and keeps little of the output; it ends at the time limit as a failing tool.
    void flooding_tool_is_probed_beside_the_window() {
        AppFixture fixture;
        const QString folder = working_tool_folder(fixture);
        QVERIFY(!folder.isEmpty());
        testing::ScopedFakeToolScript script(QStringLiteral("endless_out"));
        qint64 longest_stall = 0;
        testing::reset_peak_memory();
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(folder);
            QElapsedTimer since_tick;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] { longest_stall = std::max(longest_stall, since_tick.restart()); });
            since_tick.start();
            ticker.start(10);
            QTest::mouseClick(ui.save, Qt::LeftButton);
            expect_single_error(fixture, text_of("options_error_ffmpeg_executable_title"),
                                text_of("options_error_ffmpeg_executable_message"));
        }));
        // A window that waited for the probe would stand still for the probe's whole time limit.
        qInfo("longest stall of the window during the probe: %lld ms", static_cast<long long>(longest_stall));
        QVERIFY2(longest_stall < gui::OPTIONS_PROBE_TIMEOUT_MS / 2, qPrintable(QString::number(longest_stall)));
        const qint64 peak = testing::peak_memory_bytes();
        if (peak >= 0) QVERIFY2(peak < 300LL * 1024 * 1024, qPrintable(QString::number(peak >> 20) + " MB"));
    }

    void save_writes_the_settings_and_closes_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("size_text");
        QTest::addColumn<qint64>("expected_size");
        QTest::addColumn<QString>("expected_language");
        QTest::addColumn<bool>("two_pass");  // what the boxes are set to; they open with the stored choices
        QTest::addColumn<bool>("verify");
        QTest::newRow("largest size") << QByteArray() << false << "10240" << qint64(10240) << "en_US" << false << false;
        QTest::newRow("size with blanks around") << QByteArray() << false << " 512 " << qint64(512) << "en_US" << false << false;
        QTest::newRow("size with a plus sign") << QByteArray() << false << "+64" << qint64(64) << "en_US" << false << false;
        // A size above the maximum read from options.ini goes back unchanged while the box is checked.
        QTest::newRow("checked box keeps the stored size")
            << QByteArray("[Settings]\nlog_file_size_kb = 20000\nsingle_log_entry_enabled = False\n") << true << "abc"
            << qint64(20000) << "en_US" << false << false;
        QTest::newRow("unknown language code kept")
            << QByteArray("[Settings]\nlanguage = xx_XX\n") << false << "300" << qint64(300) << "xx_XX" << false << false;
        QTest::newRow("both normalisation choices on") << QByteArray() << false << "1024" << qint64(1024) << "en_US"
                                                       << true << true;
        QTest::newRow("stored choice shown, then turned off")
            << QByteArray("[Settings]\ntwo_pass_enabled = True\n") << false << "1024" << qint64(1024) << "en_US"
            << false << true;
    }
    void save_writes_the_settings_and_closes() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, single);
        QFETCH(QString, size_text);
        QFETCH(qint64, expected_size);
        QFETCH(QString, expected_language);
        QFETCH(bool, two_pass);
        QFETCH(bool, verify);
        AppOptions options;
        options.options_ini = ini;
        AppFixture fixture(options);
        const QString folder = working_tool_folder(fixture);
        QVERIFY(!folder.isEmpty());
        // The probe records how it was called and what it could read from its standard input.
        const QString args_file = fixture.dir().file(QStringLiteral("probe_args.txt"));
        const QString stdin_file = fixture.dir().file(QStringLiteral("probe_stdin.txt"));
        testing::ScopedFakeToolScript script(QStringLiteral("args_to ") + args_file + QStringLiteral(";stdin_to ") +
                                             stdin_file);
        QPointer<QDialog> dialog;
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            dialog = ui.dialog;
            ui.folder->setText(folder);
            // Letters typed before the box is checked are not read.
            ui.single->setChecked(false);
            ui.size->setText(size_text);
            ui.single->setChecked(single);
            QCOMPARE(ui.two_pass->isChecked(), ini.contains("two_pass_enabled = True"));
            QVERIFY(!ui.verify->isChecked());
            ui.two_pass->setChecked(two_pass);
            ui.verify->setChecked(verify);
            QTest::mouseClick(ui.save, Qt::LeftButton);
            QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                     qPrintable(fixture.desktop().calls.value(0).text));
            QVERIFY(!ui.dialog->isVisible());
            QCOMPARE(ui.dialog->result(), int(QDialog::Accepted));
        }));
        QVERIFY(!dialog);
        QVERIFY(!testing::main_window().open_options_dialog());
        QCOMPARE(fixture.dir().read(QStringLiteral("options.ini")),
                 expected_ini(folder, expected_size, single, expected_language, two_pass, verify));
        QCOMPARE(gui::config().two_pass_enabled(), two_pass);
        QCOMPARE(gui::config().verify_output_enabled(), verify);
        QCOMPARE(gui::config().ffmpeg_path(), folder);
        QCOMPARE(gui::config().log_file_size_kb(), expected_size);
        QCOMPARE(gui::config().single_log_entry_enabled(), single);
        QCOMPARE(i18n::current_language(), expected_language);
        QCOMPARE(fixture.dir().read(QStringLiteral("probe_args.txt")), QByteArray("-version\n"));
        QVERIFY(QFile::exists(stdin_file));
        QCOMPARE(fixture.dir().read(QStringLiteral("probe_stdin.txt")), QByteArray());
    }

    // The size errors come after the folder has passed: the new folder is in force from then on.
    void size_rejected_data() {
        QTest::addColumn<QString>("size_text");
        QTest::addColumn<QString>("text_key");
        const QString integer = QStringLiteral("options_error_invalid_log_size_integer_message");
        const QString positive = QStringLiteral("options_error_invalid_log_size_positive_message");
        const QString maximum = QStringLiteral("options_error_invalid_log_size_maximum_message");
        QTest::newRow("letters") << "abc" << integer;
        QTest::newRow("decimal point") << "1.5" << integer;
        QTest::newRow("exponent") << "1e3" << integer;
        QTest::newRow("empty") << "" << integer;
        QTest::newRow("blank inside") << "1 0" << integer;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << integer;
        QTest::newRow("zero") << "0" << positive;
        QTest::newRow("negative") << "-3" << positive;
        QTest::newRow("one above the maximum") << "10241" << maximum;
    }
    void size_rejected() {
        QFETCH(QString, size_text);
        QFETCH(QString, text_key);
        AppFixture fixture;
        const QString folder = working_tool_folder(fixture);
        QVERIFY(!folder.isEmpty());
        // A text of our own, so the test does not hang on the wording of the shipped files.
        i18n::Catalogue texts = *i18n::catalogue();
        texts.insert(QStringLiteral("options_error_invalid_log_size_maximum_message"),
                     QStringLiteral("at most {max_size_kb} KB"));
        i18n::set_catalogue(texts);
        const QString expected_text = text_key.endsWith(QLatin1String("maximum_message"))
                                          ? QStringLiteral("at most 10240 KB")
                                          : i18n::get_text(text_key);
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(folder);
            ui.single->setChecked(false);
            ui.size->setText(size_text);
            QTest::mouseClick(ui.save, Qt::LeftButton);
            expect_single_error(fixture, text_of("options_error_invalid_log_size_title"), expected_text);
            QVERIFY(ui.dialog->isVisible());
            QCOMPARE(ui.size->text(), size_text);
            QCOMPARE(gui::config().ffmpeg_path(), folder);
            ui.dialog->close();  // the close control saves nothing
        }));
        QCOMPARE(gui::config().ffmpeg_path(), folder);
        QCOMPARE(gui::config().log_file_size_kb(), 1024);
        QVERIFY(gui::config().single_log_entry_enabled());
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("options.ini"))));
        // The next analysis would start the tool of the new folder.
        QCOMPARE(tools::tool_path(tools::Tool::Ffmpeg, gui::config().ffmpeg_path()),
                 tools::join_tool_path(folder, tool_name(), tools::native_path_rule()));
    }

    void save_failure_is_reported_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("options.ini is a folder") << "folder";
        QTest::newRow("working folder not writable") << "read-only";
    }
    void save_failure_is_reported() {
        QFETCH(QString, cause);
        AppFixture fixture;
        const QString folder = working_tool_folder(fixture);
        QVERIFY(!folder.isEmpty());
        const QString work = fixture.dir().path();
        const QString ini = fixture.dir().file(QStringLiteral("options.ini"));
        const QFile::Permissions writable = QFile::permissions(work);
        auto restore = qScopeGuard([&] { QFile::setPermissions(work, writable); });
        if (cause == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(ini));
        } else {
            QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
            QFile probe(fixture.dir().file(QStringLiteral("write_probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.close();
                probe.remove();
                QSKIP("a read-only folder still takes files here (running as root, or no folder permissions on this "
                      "platform); the row where options.ini is a folder covers the failure");
            }
        }
        // A marker in place of the error description shows where it goes in the message.
        const QString with_marker = i18n::get_text(QStringLiteral("options_error_save_failed_message"),
                                                   {{QStringLiteral("error"), QStringLiteral("\x01")}});
        const QString prefix = with_marker.section(QChar(1), 0, 0);
        const QString suffix = with_marker.section(QChar(1), 1);

        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            ui.folder->setText(folder);
            ui.single->setChecked(false);
            ui.size->setText(QStringLiteral("4096"));
            QTest::mouseClick(ui.save, Qt::LeftButton);
            const auto errors = fixture.desktop().of_kind(QStringLiteral("error"));
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().title, text_of("options_error_save_failed_title"));
            QVERIFY2(errors.first().text.startsWith(prefix) && errors.first().text.endsWith(suffix) &&
                         errors.first().text.size() > prefix.size() + suffix.size(),
                     qPrintable(errors.first().text));
            QVERIFY(ui.dialog->isVisible());
            // What Save stored before writing stays in force.
            QCOMPARE(gui::config().ffmpeg_path(), folder);
            QCOMPARE(gui::config().log_file_size_kb(), 4096);
            QVERIFY(!gui::config().single_log_entry_enabled());

            // Once the cause is gone, Save again succeeds and closes the dialog.
            if (cause == QLatin1String("folder"))
                QVERIFY(QDir().rmdir(ini));
            else
                QFile::setPermissions(work, writable);
            QTest::mouseClick(ui.save, Qt::LeftButton);
            QCOMPARE(fixture.desktop().of_kind(QStringLiteral("error")).size(), 1);
            QVERIFY(!ui.dialog->isVisible());
        }));
        QCOMPARE(fixture.dir().read(QStringLiteral("options.ini")), expected_ini(folder, 4096, false, "en_US"));
    }

    // Choosing a language switches at once, before and without Save, and survives the close control.
    void choosing_a_language_relabels_at_once() {
        AppFixture fixture;
        const auto german = i18n::read_catalogue_file(fixture.dir().file(QStringLiteral("lang/de_DE.json")));
        QVERIFY(german);
        const QString analyze_de = german->value(QStringLiteral("analyze_audio_button"));
        const QString save_de = german->value(QStringLiteral("options_save_button"));
        const QString group_de = german->value(QStringLiteral("options_language_group"));
        QVERIFY(!analyze_de.isEmpty() && analyze_de != text_of("analyze_audio_button"));
        QVERIFY(!save_de.isEmpty() && save_de != text_of("options_save_button"));
        const QString title_de = german->value(QStringLiteral("app_title")) + QStringLiteral(" v") + build::VERSION;
        auto& c = testing::controls();

        // Opened from the menu, as the user does: the switch renames that very menu and its items, which
        // are still on the call stack, instead of destroying them.
        auto& m = testing::controls();
        const QPointer<QMenuBar> bar = testing::main_window().menuBar();
        const QList<QPointer<QObject>> menu_parts = {m.menu_file, m.menu_file_options, m.menu_file_exit, m.menu_info,
                                                     m.menu_info_about, m.menu_info_updates};
        QVERIFY(run_options_dialog(
            [&](OptionsUi& ui) {
                ui.choose_language(QStringLiteral("de_DE"));
                for (const auto& part : menu_parts) QVERIFY(part);
                QCOMPARE(testing::main_window().menuBar(), bar.data());
                QCOMPARE(m.menu_file->title(), german->value(QStringLiteral("menu_file")));
                QCOMPARE(m.menu_file_options->text(), german->value(QStringLiteral("menu_file_options")));
                QCOMPARE(i18n::current_language(), QStringLiteral("de_DE"));
                QCOMPARE(c.analyze_button->text(), analyze_de);
                QCOMPARE(testing::main_window().windowTitle(), title_de);
                QCOMPARE(ui.save->text(), save_de);
                QCOMPARE(ui.dialog->findChild<QGroupBox*>(QStringLiteral("language_frame"))->title(), group_de);
                QVERIFY(ui.dialog->isVisible());
            },
            OpenBy::MenuItem));
        QCOMPARE(i18n::current_language(), QStringLiteral("de_DE"));
        QCOMPARE(c.analyze_button->text(), analyze_de);
        QCOMPARE(testing::main_window().windowTitle(), title_de);
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("options.ini"))));
        for (const auto& part : menu_parts) QVERIFY(part);
        // Closed with Esc this time, then the File menu opened and its items shown and used.
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            QTest::keyClick(ui.dialog, Qt::Key_Escape);
            QVERIFY(!ui.dialog->isVisible());
        }, OpenBy::MenuItem));
        m.menu_file->popup(testing::main_window().mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(m.menu_file));
        QVERIFY(!m.menu_file->actionGeometry(m.menu_file_exit).isEmpty());
        m.menu_file->close();
        // The new menu bar works: the dialog opens again from it, in German.
        QVERIFY(run_options_dialog([&](OptionsUi& ui) { QCOMPARE(ui.save->text(), save_de); }, OpenBy::MenuItem));
    }

    void choosing_the_shown_language_again_reloads_it() {
        AppFixture fixture;
        auto& c = testing::controls();
        c.lufs_preset_combobox->setCurrentIndex(2);
        QStringList loads;
        i18n::set_load_observer([&](const QString& path) { loads << path; });
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            QCOMPARE(ui.language->currentData().toString(), QStringLiteral("en_US"));
            ui.choose_language(QStringLiteral("en_US"));
        }));
        i18n::set_load_observer({});
        QCOMPARE(loads, QStringList{i18n::language_file_path(QStringLiteral("en_US"))});
        QCOMPARE(c.lufs_preset_combobox->currentIndex(), 2);  // the preset is kept
    }

    // While no folder is set the field shows where the tools are found (the tools' own search), and a
    // Save that leaves it as shown checks no tool and keeps the setting unset: a user who only wants
    // another language can have it.
    void save_with_the_folder_unchanged_data() {
        QTest::addColumn<bool>("tools_on_path");
        QTest::newRow("tools on the search path") << true;
        QTest::newRow("tools found nowhere") << false;
    }
    void save_with_the_folder_unchanged() {
        QFETCH(bool, tools_on_path);
        const QByteArray path = qgetenv("PATH");
        auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        if (!tools_on_path) qputenv("PATH", QFile::encodeName(QDir::tempPath() + QStringLiteral("/no-tools-here")));
        if (tools_on_path && QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not on the search path here");
        AppFixture fixture;
        const QString shown = tools_on_path ? QDir::toNativeSeparators(QFileInfo(QStandardPaths::findExecutable(
                                                                                     QStringLiteral("ffmpeg")))
                                                                           .absolutePath())
                                            : QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        QVERIFY(run_options_dialog([&](OptionsUi& ui) {
            QCOMPARE(ui.folder->text(), shown);
            ui.choose_language(QStringLiteral("de_DE"));
            QCOMPARE(ui.folder->text(), shown);
            QTest::mouseClick(ui.save, Qt::LeftButton);
            QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                     qPrintable(fixture.desktop().calls.value(0).title));
            QVERIFY(!ui.dialog->isVisible());
        }));
        QCOMPARE(gui::config().ffmpeg_path(), settings::CONFIG_DEFAULT_FFMPEG_PATH);
        QCOMPARE(fixture.dir().read(QStringLiteral("options.ini")),
                 expected_ini(settings::CONFIG_DEFAULT_FFMPEG_PATH, 1024, true, "de_DE"));
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
