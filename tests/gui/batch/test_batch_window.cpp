// The batch window through its own controls, offscreen with the desktop double: the real ffmpeg on
// generated files for the main paths, the fake tool for jobs that hang until they are ended.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/presets.h"
#include "gui/target_fields.h"
#include "csv_reader.h"
#include "fake_tool_script.h"
#include "gui/activity.h"
#include "process_check.h"
#include "gui/main_window.h"
#include "gui/app_state.h"
#include "gui/batch/batch_window.h"
#include "gui/file_field.h"
#include "gui/graph/graph_panel.h"
#include "media_probe.h"
#include "test_audio.h"
#include "core/tags/tag_values.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QAccessible>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace loudwise;
using loudwise::batch::RowStatus;
using loudwise::testing::AppFixture;

namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList temp_files(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.temp.*")}, QDir::Files);
}

gui::BatchWindow* open_with(const QStringList& files) {
    gui::BatchWindow* w = testing::main_window().open_batch_window();
    w->add_paths(files);
    return w;
}

bool finished(gui::BatchWindow* w) { return !w->run().running(); }

const batch::BatchRow& row_of(gui::BatchWindow* w, const QString& input) {
    for (const auto& row : w->model().list().rows())
        if (loudness::base_name(row.input) == input) return row;
    qFatal("no row %s", qPrintable(input));
}

// A fake ffmpeg that reports a one-minute input, gets halfway and waits to be killed.
const QString HANGING_TOOL = QStringLiteral(
    "err Duration: 00:01:00.00, start: 0.000000, bitrate: 1411 kb/s;"
    "err_cr size=N/A time=00:00:30.00 bitrate=N/A speed=1x;"
    "hang");

}  // namespace

class TestBatchWindow : public QObject {
    Q_OBJECT
private slots:
    void file_menu_opens_one_window() {
        AppFixture fixture;
        auto* action = testing::main_window().menuBar()->findChild<QAction*>(QStringLiteral("menu_file_batch"));
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QVERIFY(action->text().contains(QLatin1Char('&')));  // a mnemonic
        QVERIFY(!testing::main_window().batch_window());
        action->trigger();
        gui::BatchWindow* w = testing::main_window().batch_window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(testing::main_window().isEnabled());
        action->trigger();
        QCOMPARE(testing::main_window().batch_window(), w);
        // Half the cores, at least one.
        QCOMPARE(w->controls().jobs_spinbox->value(), qMax(1, QThread::idealThreadCount() / 2));
    }

    // 1024 x 600, and 1366 x 768 at 2x scaling (683 x 384) in each language: the window fits, the
    // settings and the buttons go below one another so that nothing scrolls sideways (the columns
    // fit the list), the list and the details give way before the content scrolls, and every action
    // button can be brought onto the screen.
    void fits_a_small_screen_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("1024x600") << QRect(0, 0, 1024, 600) << QByteArray("en_US");
        for (const char* language : {"en_US", "de_DE", "pl_PL"})
            QTest::newRow(qPrintable(QStringLiteral("1366x768 at 2x, %1").arg(QLatin1String(language))))
                << QRect(0, 0, 683, 384) << QByteArray(language);
    }
    void fits_a_small_screen() {
        QFETCH(QRect, screen);
        QFETCH(QByteArray, language);
        testing::AppOptions options;
        options.options_ini = "[Settings]\nlanguage = " + language + "\n";
        AppFixture fixture(options);
        fixture.desktop().available = screen;
        for (const char* name : {"01 Track.wav", "02 Track.wav"}) write_bytes(fixture.dir().file(QLatin1String(name)), "x");
        testing::main_window().show();
        gui::BatchWindow* w =
            open_with({fixture.dir().file(QStringLiteral("01 Track.wav")), fixture.dir().file(QStringLiteral("02 Track.wav"))});
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY2(screen.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3 x %4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
        const int line = QFontMetrics(w->controls().table->font()).lineSpacing();
        auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("batch_content_scroll"));
        QVERIFY(scroll);
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
        QTableView* table = w->controls().table;
        QTRY_VERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(table->horizontalHeader()->length()).arg(table->viewport()->width())));
        const bool scrolls = scroll->verticalScrollBar()->maximum() > 0;
        // It scrolls only once the list is at its least.
        QVERIFY2(!scrolls || table->minimumHeight() <= line * 4, qPrintable(QString::number(table->minimumHeight())));
        const auto& c = w->controls();
        for (QPushButton* button : {c.analyze_button, c.normalize_button, c.cancel_button, c.export_button, c.tag_button}) {
            scroll->ensureWidgetVisible(button);
            QApplication::processEvents();
            const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(on_screen) && button->visibleRegion().boundingRect().size() == button->size(),
                     qPrintable(button->text()));
        }
    }

    // Over the main window, with its targets and format; Ctrl+Q leaves as the exit item does,
    // asking first while a batch runs; a screen reader reads it as a window with its title.
    void opens_over_the_main_window_with_its_settings() {
        AppFixture fixture;
        auto& main = testing::main_window();
        auto& c = testing::controls();
        main.show();
        c.lufs_preset_combobox->setCurrentText(i18n::get_text(QStringLiteral("lufs_preset_custom")));
        main.targets().update_lufs_entry_state();
        c.lufs_input->setText(QStringLiteral("-17.5"));
        const QString peak = loudness::presets().true_peak_names.value(3);
        c.true_peak_preset_combobox->setCurrentText(peak);
        c.output_format_combobox->setCurrentText(QStringLiteral("FLAC"));
        gui::BatchWindow* w = main.open_batch_window();
        QCOMPARE(w->controls().lufs_preset_combobox->currentText(), c.lufs_preset_combobox->currentText());
        QCOMPARE(w->controls().lufs_input->text(), QStringLiteral("-17.5"));
        QCOMPARE(w->controls().true_peak_preset_combobox->currentText(), peak);
        QCOMPARE(w->controls().format_combobox->currentText(), QStringLiteral("FLAC"));
        const QPoint centre = main.frameGeometry().center();
        const QPoint off = w->frameGeometry().center() - centre;
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        // Only the first opening takes them over; later the batch keeps its own.
        w->controls().format_combobox->setCurrentText(QStringLiteral("MP3"));
        w->hide();
        QCOMPARE(main.open_batch_window()->controls().format_combobox->currentText(), QStringLiteral("MP3"));

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), w->windowTitle());

        // Ctrl+Q while a batch runs: the question, and No keeps everything.
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript script(HANGING_TOOL);
        const QString input = fixture.dir().file(QStringLiteral("song.wav"));
        write_bytes(input, "input");
        w->add_paths({input});
        w->analyze_all();
        QVERIFY(w->run().running());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("question")).size(), 1);
        QVERIFY(main.isVisible() && w->run().running());
        // Yes: the batch is cancelled and the main window closes, as with its exit item.
        fixture.desktop().yes_no_answers = {true};
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 10000);
        QVERIFY(!main.isVisible());
    }

    // The columns fit their texts: a status with its share done is never cut, and the names give
    // way so that every column fits the list's width.
    void columns_fit_their_texts() {
        AppFixture fixture;
        const QString long_name = QString(120, QLatin1Char('x')) + QStringLiteral(".wav");
        const QString input = fixture.dir().file(long_name);
        write_bytes(input, "x");
        write_bytes(fixture.dir().file(QStringLiteral("b.wav")), "x");
        gui::BatchWindow* w = open_with({input, fixture.dir().file(QStringLiteral("b.wav"))});
        w->resize(1000, 600);
        w->show();
        batch::BatchRow& row = w->model().row(0);
        row.status = RowStatus::Normalizing;
        row.progress = 1.0;
        row.output_file = fixture.dir().file(QString(100, QLatin1Char('y')) + QStringLiteral("-Normalized.wav"));
        w->relabel();
        auto* table = w->controls().table;
        auto* header = table->horizontalHeader();
        const QFontMetrics fm(table->font());
        QVERIFY(header->sectionSize(batch::COLUMN_STATUS) >
                fm.horizontalAdvance(w->model().index(0, batch::COLUMN_STATUS).data().toString()));
        int used = 0;
        for (int column = 0; column < batch::COLUMN_MESSAGE; ++column) used += header->sectionSize(column);
        QVERIFY2(used <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(used).arg(table->viewport()->width())));

        // Narrower than the columns with the names at their least: whole columns make way, their
        // values go to the details, and they come back with the room.
        row.duration_s = 125;
        w->relabel();
        table->setCurrentIndex(w->sorted()->index(0, 0));
        w->resize(500, 600);
        QTRY_VERIFY(header->isSectionHidden(batch::COLUMN_DURATION));
        QVERIFY(header->length() <= table->viewport()->width());
        QVERIFY(!header->isSectionHidden(batch::COLUMN_FILE) && !header->isSectionHidden(batch::COLUMN_STATUS));
        const QString duration = w->model().headerData(batch::COLUMN_DURATION, Qt::Horizontal).toString() +
                                 QStringLiteral(": ") + w->model().index(0, batch::COLUMN_DURATION).data().toString();
        QVERIFY2(w->controls().details_field->toPlainText().contains(duration),
                 qPrintable(w->controls().details_field->toPlainText()));
        w->resize(1300, 600);
        QTRY_VERIFY(!header->isSectionHidden(batch::COLUMN_DURATION));
        QVERIFY(!w->controls().details_field->toPlainText().contains(duration));
    }

    void adding_files_folders_and_drops() {
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        for (const char* name : {"a.wav", "b.mp3", "folder/c.flac", "folder/sub/d.ogg", "folder/notes.txt"})
            fixture.dir().write(QLatin1String(name), "x");
        gui::BatchWindow* w = testing::main_window().open_batch_window();
        auto& d = fixture.desktop();
        d.chosen_file_lists << QStringList{dir + QStringLiteral("/a.wav"), dir + QStringLiteral("/b.mp3")};
        w->add_files();
        QCOMPARE(d.of_kind(QStringLiteral("open_files")).value(0).filters, gui::file_dialog_filters());
        QCOMPARE(w->model().rowCount(), 2);

        w->controls().subfolders_check->setChecked(false);
        d.chosen_folders << dir + QStringLiteral("/folder");
        w->add_folder();
        QCOMPARE(w->model().rowCount(), 3);  // c.flac only: no subfolder, no text file

        // Dropped: the folder again with its subfolders, and a file already listed.
        w->controls().subfolders_check->setChecked(true);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/folder")), QUrl::fromLocalFile(dir + QStringLiteral("/a.wav"))});
        QWidget* viewport = w->controls().table->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QCOMPARE(w->model().rowCount(), 4);
        QCOMPARE(w->controls().added_label->text(),
                 i18n::get_text(QStringLiteral("batch_added_message"),
                                {{QStringLiteral("added"), QStringLiteral("1")}, {QStringLiteral("duplicates"), QStringLiteral("2")}}));

        // Remove the selected row (the Delete key), then clear.
        w->controls().table->setFocus();
        w->controls().table->selectRow(0);
        QTest::keyClick(w->controls().table, Qt::Key_Delete);
        QCOMPARE(w->model().rowCount(), 3);
        w->clear_list();
        QCOMPARE(w->model().rowCount(), 0);
        QVERIFY(!w->controls().normalize_button->isEnabled());
    }

    // Three good files and one that is no audio: the three are written and measured, the fourth
    // fails with its reason, and nothing but the outputs is left beside the inputs.
    void mixed_batch_with_an_unreadable_file() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        QStringList inputs;
        for (int i = 0; i < 3; ++i) {
            const auto tone = testing::make_tone_at_lufs(dir, QStringLiteral("tone%1.wav").arg(i), -20.0 - 4 * i, 4.0);
            QVERIFY2(tone, qPrintable(tone.error));
            inputs << tone.path;
        }
        // Written to the same output as tone0.wav: not written at all.
        const QString twin = dir + QStringLiteral("/tone0.flac");
        QVERIFY(QFile::copy(inputs[0], twin));
        inputs << twin;
        const QString broken = dir + QStringLiteral("/broken.wav");
        write_bytes(broken, "this is no audio at all\n");
        inputs << broken;
        QHash<QString, QByteArray> before;
        for (const QString& f : inputs) before.insert(f, bytes_of(f));

        gui::BatchWindow* w = open_with(inputs);
        w->controls().verify_check->setChecked(true);
        w->controls().jobs_spinbox->setValue(3);
        w->normalize_all();
        QVERIFY(w->run().running());
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 120000);

        for (int i = 0; i < 3; ++i) {
            const auto& row = row_of(w, QStringLiteral("tone%1.wav").arg(i));
            QCOMPARE(row.status, RowStatus::Done);
            QVERIFY(row.input_values);  // measured before it was written
            QVERIFY2(qAbs(row.input_values->input_i.toDouble() - (-20.0 - 4 * i)) < 0.15,
                     qPrintable(row.input_values->input_i));
            QVERIFY(QFile::exists(row.output_file));
            QVERIFY2(qAbs(row.output_i.toDouble() - -14.0) < 1.0, qPrintable(row.output_i));
            QVERIFY(row.duration_s > 3.9 && row.duration_s < 4.1);
        }
        const auto& bad = row_of(w, QStringLiteral("broken.wav"));
        QCOMPARE(bad.status, RowStatus::Failed);
        QCOMPARE(bad.message, QStringLiteral("Invalid data found when processing input"));
        QVERIFY(bad.output_file.isEmpty());
        QVERIFY(!QFile::exists(bad.output_file));
        // The reason shows in the row's tooltip and, with the tool's output, in the details.
        const int r = w->model().index_of(bad.id);
        QVERIFY(w->model().index(r, batch::COLUMN_STATUS).data(Qt::ToolTipRole).toString().contains(bad.message));
        w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(r, 0)));
        QVERIFY(w->controls().details_field->toPlainText().contains(bad.tool_output.trimmed().section('\n', -1)));

        const auto& twin_row = row_of(w, QStringLiteral("tone0.flac"));
        QCOMPARE(twin_row.status, RowStatus::Failed);
        QCOMPARE(twin_row.message, i18n::get_text(QStringLiteral("batch_same_output_message")));
        QVERIFY(twin_row.output_file.isEmpty());

        QCOMPARE(temp_files(dir), QStringList());
        for (const QString& f : inputs) QCOMPARE(bytes_of(f), before.value(f));
        QCOMPARE(w->controls().progress_label->text().left(1), QStringLiteral("5"));  // 5 of 5 done
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("tone")).last().frequency_hz, 1500);
    }

    // Two passes: each file gets one linear gain, shown with the note the job gives; the default
    // comes from the Options.
    void two_passes() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        gui::config().set_two_pass_enabled(true);
        gui::config().set_verify_output_enabled(true);
        const QString dir = fixture.dir().path();
        const auto tone = testing::make_tone_at_lufs(dir, QStringLiteral("tone.wav"), -23.0, 5.0);
        QVERIFY2(tone, qPrintable(tone.error));
        gui::BatchWindow* w = open_with({tone.path});
        QVERIFY(w->controls().two_pass_check->isChecked() && w->controls().verify_check->isChecked());
        w->normalize_all();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        const auto& row = row_of(w, QStringLiteral("tone.wav"));
        QCOMPARE(row.status, RowStatus::Done);
        QVERIFY(row.gain_db && qAbs(*row.gain_db - 9.0) < 0.15);
        QVERIFY2(row.message.startsWith(i18n::get_text(QStringLiteral("normalization_linear_gain_message"))
                                            .section(QLatin1Char('{'), 0, 0)),
                 qPrintable(row.message));
        QVERIFY2(qAbs(row.output_i.toDouble() - -14.0) <= 0.2, qPrintable(row.output_i));
        const auto measured = testing::measure_loudness(row.output_file);
        QVERIFY(qAbs(measured.integrated_lufs - -14.0) <= 0.2);
    }

    void existing_outputs_data() {
        QTest::addColumn<int>("setting");  // the entry of the existing-outputs list
        QTest::addColumn<int>("answer");   // to the one question (-1: closed)
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("started");
        QTest::newRow("ask, replace all") << int(gui::EXISTING_ASK) << 0 << true << true << true;
        QTest::newRow("ask, skip existing") << int(gui::EXISTING_ASK) << 1 << true << false << true;
        QTest::newRow("ask, box closed") << int(gui::EXISTING_ASK) << -1 << true << false << false;
        QTest::newRow("skip existing, no question") << int(gui::EXISTING_SKIP) << 0 << false << false << true;
        QTest::newRow("replace all, no question") << int(gui::EXISTING_REPLACE) << 1 << false << true << true;
    }
    void existing_outputs() {
        QFETCH(int, setting);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        QFETCH(bool, started);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        QStringList inputs;
        for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
            const auto tone = testing::make_sine(dir, QLatin1String(name), 2.0, 1000, -20);
            QVERIFY2(tone, qPrintable(tone.error));
            inputs << tone.path;
        }
        const QString old_one = dir + QStringLiteral("/one-Normalized.wav");
        const QString old_two = dir + QStringLiteral("/two-Normalized.wav");
        write_bytes(old_one, "old one");
        write_bytes(old_two, "old two");
        gui::BatchWindow* w = open_with(inputs);
        w->controls().existing_combobox->setCurrentIndex(setting);
        fixture.desktop().choice_answers << answer;
        w->normalize_all();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        const auto questions = fixture.desktop().of_kind(QStringLiteral("choice"));
        QCOMPARE(questions.size(), asked ? 1 : 0);  // once for the whole batch
        if (asked) QVERIFY(questions[0].text.contains(QLatin1String("2")));
        QCOMPARE(bytes_of(old_one) != "old one", replaced);
        QCOMPARE(bytes_of(old_two) != "old two", replaced);
        QCOMPARE(QFile::exists(dir + QStringLiteral("/three-Normalized.wav")), started);
        if (started && !replaced) {
            QCOMPARE(row_of(w, QStringLiteral("one.wav")).status, RowStatus::Skipped);
            QCOMPARE(row_of(w, QStringLiteral("three.wav")).status, RowStatus::Done);
        }
        if (!started) QCOMPARE(row_of(w, QStringLiteral("one.wav")).status, RowStatus::Waiting);
        QCOMPARE(temp_files(dir), QStringList());
    }

    // Cancel while two of five files are being written: those two end as cancelled without a
    // temporary file, the other three stay waiting, and the main window gets its buttons back.
    void cancel_in_the_middle() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        QStringList inputs;
        for (int i = 0; i < 5; ++i) {
            const auto noise = testing::make_noise(dir, QStringLiteral("in%1.wav").arg(i), 60.0, -20.0);
            QVERIFY2(noise, qPrintable(noise.error));
            inputs << noise.path;
        }
        // An earlier run's output, which this run would replace but never reaches.
        const QString earlier = dir + QStringLiteral("/in4-Normalized.wav");
        write_bytes(earlier, "an earlier run's output");
        gui::BatchWindow* w = open_with(inputs);
        w->controls().jobs_spinbox->setValue(2);
        w->controls().existing_combobox->setCurrentIndex(gui::EXISTING_REPLACE);
        w->normalize_all();
        auto& c = testing::controls();
        QVERIFY(!c.analyze_button->isEnabled() && !c.start_button->isEnabled());
        // Two files measured and being written, each with its temporary file.
        QTRY_COMPARE_WITH_TIMEOUT(temp_files(dir).size(), qsizetype(2), 60000);
        QCOMPARE(row_of(w, QStringLiteral("in0.wav")).status, RowStatus::Normalizing);
        QVERIFY(w->controls().cancel_button->isEnabled());
        w->controls().cancel_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 10000);
        // The two begun and the three never reached all say so, none with an output; nothing is done.
        for (const auto& row : w->model().list().rows()) {
            QCOMPARE(row.status, RowStatus::Cancelled);
            QCOMPARE(row.output_file, QString());
        }
        QCOMPARE(w->model().index(4, batch::COLUMN_OUTPUT_FILE).data().toString(), QString());
        QCOMPARE(w->run().files_finished(), 0);
        QCOMPARE(w->controls().progress_label->text(),
                 i18n::get_text(QStringLiteral("batch_progress_cancelled_message"),
                                {{"done", "0"}, {"total", "5"}, {"cancelled", "5"}}));
        const QString csv = dir + QStringLiteral("/results.csv");
        fixture.desktop().saved_files << csv;
        w->export_results();
        const auto records = testing::parse_csv(bytes_of(csv));
        QCOMPARE(records.size(), 6);
        for (int i = 1; i < records.size(); ++i) {
            QCOMPARE(records[i].value(batch::COLUMN_STATUS), QStringLiteral("Cancel"));
            QCOMPARE(records[i].value(batch::COLUMN_OUTPUT_FILE), QString());
        }
        QCOMPARE(temp_files(dir), QStringList());
        QCOMPARE(bytes_of(earlier), QByteArray("an earlier run's output"));  // left as it was
        QCOMPARE(QDir(dir).entryList({QStringLiteral("*-Normalized*")}, QDir::Files), QStringList{"in4-Normalized.wav"});
        QCOMPARE(gui::app().runner.running(), 0);
        if (testing::can_list_processes()) QCOMPARE(testing::live_processes_mentioning(dir), QStringList());
        QVERIFY(c.analyze_button->isEnabled() && c.start_button->isEnabled());
        QVERIFY(w->controls().normalize_button->isEnabled());
    }

    // Write loudness tags for an album: each file tagged where it is with the album's one gain (to
    // the tags' reference, not to the target), nothing else written; a second start skips the files,
    // and with the force box ticked they are written again.
    void tags_an_album_then_skips_and_forces() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().file(QStringLiteral("music"));
        QVERIFY(QDir().mkpath(dir));
        const auto loud = testing::make_tone_at_lufs(dir, QStringLiteral("loud.flac"), -20.0, 4.0);
        const auto quiet = testing::make_tone_at_lufs(dir, QStringLiteral("quiet.mp3"), -26.0, 4.0);
        QVERIFY2(loud && quiet, qPrintable(loud.error + quiet.error));
        gui::BatchWindow* w = open_with({loud.path, quiet.path});
        w->controls().album_check->setChecked(true);
        QVERIFY(w->controls().tag_button->isEnabled());
        w->controls().tag_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        const auto& album = w->run().album();
        QVERIFY(album);
        const QString album_gain = tags::replaygain_gain_text(album->loudness_lufs);
        for (const auto* file : {&loud, &quiet}) {
            const auto& row = row_of(w, QFileInfo(file->path).fileName());
            QCOMPARE(row.status, RowStatus::Done);
            QCOMPARE(row.output_file, row.input);
            QVERIFY(row.gain_db && qAbs(*row.gain_db - (-18.0 - album->loudness_lufs)) < 1e-9);
            QVERIFY2(row.tool_output.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN = ") + album_gain), qPrintable(row.tool_output));
            QCOMPARE(testing::probe_media(file->path).tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")), album_gain);
        }
        QVERIFY2(w->controls().album_label->text().contains(album_gain), qPrintable(w->controls().album_label->text()));
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("loud.flac"), QStringLiteral("quiet.mp3")}));

        const QByteArray tagged = bytes_of(loud.path);
        w->controls().tag_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        QCOMPARE(row_of(w, QStringLiteral("loud.flac")).status, RowStatus::Skipped);
        QCOMPARE(row_of(w, QStringLiteral("loud.flac")).message, i18n::get_text(QStringLiteral("tag_already_tagged_message")));
        QCOMPARE(bytes_of(loud.path), tagged);

        w->controls().force_tags_check->setChecked(true);
        w->controls().tag_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        QCOMPARE(row_of(w, QStringLiteral("loud.flac")).status, RowStatus::Done);
        QCOMPARE(row_of(w, QStringLiteral("quiet.mp3")).status, RowStatus::Done);
    }

    // One gain for both files: the 6 LU between them stay 6 LU in the outputs.
    void album_keeps_the_level_difference() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        const auto loud = testing::make_tone_at_lufs(dir, QStringLiteral("loud.wav"), -20.0, 6.0);
        const auto quiet = testing::make_tone_at_lufs(dir, QStringLiteral("quiet.flac"), -26.0, 6.0, 1);
        QVERIFY2(loud && quiet, qPrintable(loud.error + quiet.error));
        gui::BatchWindow* w = open_with({loud.path, quiet.path});
        w->controls().album_check->setChecked(true);
        // Analysing tells the album and its gain and writes nothing.
        w->analyze_all();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        QVERIFY(w->run().album());
        const double analysed_gain = w->run().album()->gain_db;
        QVERIFY(row_of(w, QStringLiteral("quiet.flac")).gain_db == analysed_gain);
        QCOMPARE(QDir(dir).entryList({QStringLiteral("*-Normalized*")}, QDir::Files), QStringList());
        w->normalize_all();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        const auto& a = row_of(w, QStringLiteral("loud.wav"));
        const auto& b = row_of(w, QStringLiteral("quiet.flac"));
        QCOMPARE(a.status, RowStatus::Done);
        QCOMPARE(b.status, RowStatus::Done);
        QVERIFY(a.gain_db && b.gain_db && *a.gain_db == *b.gain_db);
        QVERIFY(qAbs(*a.gain_db - analysed_gain) < 0.01);
        const auto ma = testing::measure_loudness(a.output_file);
        const auto mb = testing::measure_loudness(b.output_file);
        QVERIFY2(ma && mb, qPrintable(ma.error + mb.error));
        const double difference = ma.integrated_lufs - mb.integrated_lufs;
        qInfo("outputs %.3f and %.3f LUFS, %.3f LU apart (inputs 6 LU apart)", ma.integrated_lufs, mb.integrated_lufs,
              difference);
        QVERIFY2(qAbs(difference - 6.0) <= 0.1, qPrintable(QString::number(difference)));
        // Both files together reach the target: their powers averaged, 10*log10((1 + 10^-0.6)/2) below the loud one.
        const auto& album = w->run().album();
        QVERIFY(album && !album->peak_limited);
        QVERIFY2(qAbs(album->loudness_lufs - (-20.0 + 10 * std::log10((1 + std::pow(10, -0.6)) / 2))) < 0.1,
                 qPrintable(QString::number(album->loudness_lufs)));
        QVERIFY(qAbs(ma.integrated_lufs - (-14.0 + (-20.0 - album->loudness_lufs))) < 0.15);
        QVERIFY(w->controls().album_label->text().contains(batch::gain_text(album->gain_db)));
        // The selected row's picture: its input's and its written file's curves, with the album's target.
        w->controls().table->setCurrentIndex(w->sorted()->mapFromSource(w->model().index(1, 0)));
        const gui::GraphData& shown = w->controls().graph_panel->graph()->data();
        QVERIFY(shown.input.curve && shown.output && shown.output->curve);
        QCOMPARE(shown.output->file, b.output_file);
        QVERIFY(shown.album_target && shown.target_lufs.value_or(0) == -14.0);
        QVERIFY(shown.output->integrated_lufs && qAbs(*shown.output->integrated_lufs - mb.integrated_lufs) < 0.05);
        // A file added afterwards was not part of that album: its line goes.
        const auto more = testing::make_tone_at_lufs(dir, QStringLiteral("more.wav"), -30.0, 1.0);
        QVERIFY2(more, qPrintable(more.error));
        w->add_paths({more.path});
        QVERIFY(!w->run().album());
        QCOMPARE(w->controls().album_label->text(), QString());
    }

    void main_window_and_batch_block_each_other() {
        AppFixture fixture;
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript script(HANGING_TOOL);
        const QString input = fixture.dir().file(QStringLiteral("song.wav"));
        write_bytes(input, "input");
        gui::BatchWindow* w = open_with({input});
        auto& c = testing::controls();

        // A normalisation of the main window holds the batch's start buttons.
        c.file_input->setText(input);
        testing::main_window().start_normalization();
        QVERIFY(!w->controls().analyze_button->isEnabled() && !w->controls().normalize_button->isEnabled());
        w->analyze_all();
        QVERIFY(!w->run().running());
        QTRY_VERIFY_WITH_TIMEOUT(testing::main_window().job().child_recorded(), 10000);
        testing::main_window().cancel_normalization();
        QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), 10000);
        QVERIFY(w->controls().analyze_button->isEnabled() && w->controls().normalize_button->isEnabled());

        // A batch holds the main window's Analyze and Start, and its jobs do not start.
        w->analyze_all();
        QVERIFY(w->run().running());
        QVERIFY(!c.analyze_button->isEnabled() && !c.start_button->isEnabled());
        testing::main_window().analyze_audio();
        QVERIFY(!testing::main_window().job().running());
        // Leaving asks first; No keeps the batch running.
        fixture.desktop().yes_no_answers << false;
        QVERIFY(!testing::main_window().confirm_leaving());
        QVERIFY(w->run().running());
        // So does closing the batch window.
        fixture.desktop().yes_no_answers << false;
        QVERIFY(!w->close());
        QVERIFY(w->isVisible() && w->run().running());
        fixture.desktop().yes_no_answers << true;
        QVERIFY(testing::main_window().confirm_leaving());
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 10000);
        QCOMPARE(row_of(w, QStringLiteral("song.wav")).status, RowStatus::Cancelled);
        QVERIFY(c.analyze_button->isEnabled() && c.start_button->isEnabled());
    }

    void export_reads_back() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const QString dir = fixture.dir().path();
        const auto a = testing::make_sine(dir, QStringLiteral("first, take.wav"), 2.0, 1000, -20);
        const auto b = testing::make_sine(dir, QStringLiteral("second.wav"), 2.0, 1000, -30);
        QVERIFY2(a && b, qPrintable(a.error + b.error));
        gui::BatchWindow* w = open_with({a.path, b.path});
        w->analyze_all();
        QTRY_VERIFY_WITH_TIMEOUT(finished(w), 60000);
        const QString csv = dir + QStringLiteral("/results.csv");
        fixture.desktop().saved_files << csv;
        w->export_results();
        const auto records = testing::parse_csv(bytes_of(csv));
        // Offered in the output folder, named by the day.
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("save_file")).value(0).directory,
                 QDir(dir).filePath(QStringLiteral("loudness-") + QDate::currentDate().toString(Qt::ISODate) +
                                    QStringLiteral(".csv")));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].value(batch::COLUMN_INPUT_I), QStringLiteral("integrated_lufs"));
        QCOMPARE(records[1].value(batch::COLUMN_FILE), a.path);
        QCOMPARE(records[1].value(batch::COLUMN_STATUS), QStringLiteral("Success"));
        QVERIFY(qAbs(records[1].value(batch::COLUMN_INPUT_I).toDouble() - -20.0) < 0.2);
        QVERIFY(qAbs(records[2].value(batch::COLUMN_INPUT_I).toDouble() - -30.0) < 0.2);
        QVERIFY(qAbs(records[2].value(batch::COLUMN_DURATION).toDouble() - 2.0) < 0.05);
        // The output folder is the one of the row in focus (here the first: the inputs' folder).
        w->open_output_folder();
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("open_folder")).value(0).title, dir);
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("error")).size(), 0);
        // A folder that cannot be written gets the error box and leaves nothing.
        fixture.desktop().saved_files << dir + QStringLiteral("/missing/results.csv");
        w->export_results();
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("error")).size(), 1);
    }

    void relabels_with_the_language() {
        AppFixture fixture;
        const QString input = fixture.dir().file(QStringLiteral("song.wav"));
        write_bytes(input, "x");
        gui::BatchWindow* w = open_with({input});
        testing::main_window().update_language_selection(i18n::LANGUAGE_CODE_DE_DE);
        QCOMPARE(w->controls().normalize_button->text(), i18n::get_text(QStringLiteral("batch_normalize_button")));
        QCOMPARE(w->controls().normalize_button->text(), QStringLiteral("Alle &normalisieren"));
        QCOMPARE(w->model().headerData(batch::COLUMN_STATUS, Qt::Horizontal).toString(), QStringLiteral("Status"));
        QCOMPARE(w->model().index(0, batch::COLUMN_STATUS).data().toString(), QStringLiteral("Wartet"));
        QCOMPARE(w->controls().lufs_preset_combobox->currentText(), loudness::presets().lufs_names.first());
        QCOMPARE(w->controls().existing_combobox->itemText(gui::EXISTING_SKIP), QStringLiteral("Vorhandene überspringen"));
    }

    // The batch's presets are kept by what they stand for, and a typed custom value stays.
    void language_change_keeps_the_batch_targets() {
        AppFixture fixture;
        gui::BatchWindow* w = open_with({});
        const auto& c = w->controls();
        const auto& tables = loudness::presets();
        c.lufs_preset_combobox->setCurrentText(i18n::get_text(QStringLiteral("lufs_preset_custom")));
        const QString peak_name = tables.true_peak_names.value(2);
        const QString peak_value = loudness::preset_value(tables.true_peak, peak_name);
        c.true_peak_preset_combobox->setCurrentText(peak_name);
        w->select_targets(w->target_selection());  // shows the custom field as choosing it does
        c.lufs_input->setText(QStringLiteral("-18.5"));
        for (const QString& code : {i18n::LANGUAGE_CODE_DE_DE, i18n::LANGUAGE_CODE_PL_PL}) {
            testing::main_window().update_language_selection(code);
            QCOMPARE(c.lufs_preset_combobox->currentText(), i18n::get_text(QStringLiteral("lufs_preset_custom")));
            QVERIFY(c.lufs_input->isVisible() || !w->isVisible());
            QCOMPARE(c.lufs_input->text(), QStringLiteral("-18.5"));
            QCOMPARE(loudness::preset_value(loudness::presets().true_peak, c.true_peak_preset_combobox->currentText()),
                     peak_value);
        }
    }
};

QTEST_MAIN(TestBatchWindow)
#include "test_batch_window.moc"
