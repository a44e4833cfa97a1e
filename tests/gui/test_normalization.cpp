// Normalisation through the real window: the real ffmpeg on generated audio for the main paths,
// the fake tool for exit codes and timing.

#include "gui/activity.h"
#include "gui/app_state.h"
#include "gui/main_window.h"
#include "app_fixture.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "process_check.h"
#include "core/i18n/catalogue.h"
#include "core/logging/rolling_log.h"
#include "gui/target_fields.h"
#include "test_audio.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

QString panel() { return testing::controls().process_info_field->toPlainText(); }

bool idle() {
    auto& c = testing::controls();
    return !testing::main_window().job().running() && c.analyze_button->isEnabled() && c.start_button->isEnabled() &&
           !c.cancel_button->isEnabled();
}

// A file the fake tool is to "read" is made empty when missing: the window checks that it exists.
void begin(const QString& file, const QString& format = QStringLiteral("WAV")) {
    if (!QFileInfo::exists(file)) QFile(file).open(QIODevice::WriteOnly);
    auto& c = testing::controls();
    c.file_input->setText(file);
    c.output_format_combobox->setCurrentText(format);
    testing::main_window().start_normalization();
}

void normalise(const QString& file, const QString& format = QStringLiteral("WAV"), int timeout_ms = 120000) {
    begin(file, format);
    QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), timeout_ms);
}

// codec_name, sample_rate, channels and bit_rate of the first audio stream, by ffprobe.
QHash<QString, QString> probe(const QString& path) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_name,sample_rate,channels,bit_rate"),
                                        QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    p.waitForFinished(30000);
    QHash<QString, QString> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).trimmed());  // CR LF on Windows
    return out;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList tool_processes(const QString& marker) { return testing::live_processes_mentioning(marker); }

void choose_custom(const QString& lufs, const QString& tp) {
    auto& c = testing::controls();
    c.lufs_preset_combobox->setCurrentText(i18n::get_text(QStringLiteral("lufs_preset_custom")));
    testing::main_window().targets().update_lufs_entry_state();
    c.true_peak_preset_combobox->setCurrentText(i18n::get_text(QStringLiteral("true_peak_preset_custom")));
    testing::main_window().targets().update_true_peak_entry_state();
    c.lufs_input->setText(lufs);
    c.true_peak_input->setText(tp);
}

}  // namespace

class TestNormalization : public QObject {
    Q_OBJECT
private slots:
    void formats_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("bitrate_args");
        QTest::newRow("WAV") << "WAV" << ".wav" << "pcm_f32le" << "";
        QTest::newRow("MP3") << "MP3" << ".mp3" << "mp3" << "-b:a 320k -c:a libmp3lame";
        QTest::newRow("FLAC") << "FLAC" << ".flac" << "flac" << "";
        QTest::newRow("AAC") << "AAC" << ".m4a" << "aac" << "-b:a 512k -c:a aac";
        QTest::newRow("OGG") << "OGG" << ".ogg" << "vorbis" << "-b:a 500k -c:a libvorbis";
    }
    void formats() {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, codec);
        QFETCH(QString, bitrate_args);
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        // Mono at 44.1 kHz, so that the output shows the resampling and the two channels.
        const auto input = testing::make_sine(fixture.dir().path(), QStringLiteral("song.wav"), 6.0, 1000, -30, 1, 44100);
        QVERIFY2(input, qPrintable(input.error));
        normalise(input.path, format);
        // The box says where the details are: the panel's end is printed with it.
        QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                 qPrintable(fixture.desktop().of_kind(QStringLiteral("error")).value(0).text + QLatin1Char('\n') +
                            panel().right(3000)));
        const QString output = fixture.dir().file(QStringLiteral("song-Normalized") + extension);
        QVERIFY(QFile::exists(output));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp") + extension)));
        const auto streams = probe(output);
        QCOMPARE(streams.value(QStringLiteral("codec_name")), codec);
        QCOMPARE(streams.value(QStringLiteral("sample_rate")), QStringLiteral("48000"));
        QCOMPARE(streams.value(QStringLiteral("channels")), QStringLiteral("2"));
        if (format == QLatin1String("MP3")) QCOMPARE(streams.value(QStringLiteral("bit_rate")), QStringLiteral("320000"));
        const auto measured = testing::measure_loudness(output);
        QVERIFY2(measured, qPrintable(measured.error));
        QVERIFY2(qAbs(measured.integrated_lufs - (-14.0)) <= 0.5, qPrintable(QString::number(measured.integrated_lufs)));
        QVERIFY2(measured.true_peak_dbtp <= -1.0 + 0.1, qPrintable(QString::number(measured.true_peak_dbtp)));
        const QString log = QString::fromUtf8(fixture.dir().read(logging::LOG_FILE_NAME));
        // The dynamic normaliser on the input brought to two channels, its output metered beside the file.
        QVERIFY2(log.contains(QStringLiteral("channel_layouts=stereo,asplit=2[input][work];[work]loudnorm=I=-14:TP=-1.")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("-map [metered] -f f32le pipe:1")));
        if (!bitrate_args.isEmpty()) QVERIFY(log.contains(bitrate_args));
        // Before and after in one line: the mono -30 dBFS sine reads -33.0 LUFS as the two channels
        // the output carries (ffmpeg spreads it at -3 dB into each).
        static const QRegularExpression before_after(QStringLiteral("-33\\.0 \u2192 -1[34]\\.\\d LUFS"));
        QVERIFY2(before_after.match(panel()).hasMatch(), qPrintable(panel().right(1200)));
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("tone")).first().frequency_hz, 1000);
    }

    // A path from the desktop (a file:// address, percent-encoded, in quotes with blanks around, as a
    // paste or a text drop gives it) is the local file: the run writes beside it, leaves no temporary
    // file, and the completion gives the output's whole path with a button that opens its folder.
    // Meanwhile the fraction done stands beside the moving bar.
    void address_from_the_desktop_is_the_local_file() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::make_noise(fixture.dir().path(), QStringLiteral("Mój utwór #1.wav"), 40.0, -20);
        QVERIFY2(input, qPrintable(input.error));
        const QString address = QUrl::fromLocalFile(input.path).toString(QUrl::FullyEncoded);
        QVERIFY(address.contains(QStringLiteral("%20")));
        auto& c = testing::controls();
        c.file_input->setText(QStringLiteral("  '") + address + QStringLiteral("' "));
        c.start_button->click();
        QCOMPARE(c.file_input->text(), QDir::toNativeSeparators(input.path));
        QStringList progress_seen;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString shown = c.progress_label->isVisible() ? c.progress_label->text() : QString();
                if (!shown.isEmpty() && !progress_seen.contains(shown)) progress_seen << shown;
                return !testing::main_window().job().running();
            }(),
            120000);
        QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                 qPrintable(fixture.desktop().of_kind(QStringLiteral("error")).value(0).text));
        const QString output = fixture.dir().file(QStringLiteral("Mój utwór #1-Normalized.wav"));
        QVERIFY(QFile::exists(output));
        QStringList left = QDir(fixture.dir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected{"Mój utwór #1-Normalized.wav", "Mój utwór #1.wav", "lang", "normalization.log"};
        expected.sort();
        QCOMPARE(left, expected);  // no temporary file, no folder made of the address
        QVERIFY2(panel().contains(QDir::toNativeSeparators(output)), qPrintable(panel()));
        QVERIFY2(!progress_seen.isEmpty(), "no progress was shown");
        QVERIFY2(progress_seen.last().contains(QStringLiteral("%")), qPrintable(progress_seen.join(QLatin1Char('|'))));
        QVERIFY(!c.progress_label->isVisible());
        QVERIFY(c.open_folder_button->isVisible());
        c.open_folder_button->click();
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("open_folder")).value(0).title,
                 QFileInfo(output).absolutePath());
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty());
        // A desktop without a program for folders: said so, with the folder to copy.
        fixture.desktop().open_folder_answers = {false};
        c.open_folder_button->click();
        const auto failed = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().title, i18n::get_text(QStringLiteral("open_folder_failed_title")));
        QVERIFY2(failed.first().text.contains(QDir::toNativeSeparators(QFileInfo(output).absolutePath())),
                 qPrintable(failed.first().text));
        // The next job hides it again until it has written a file of its own.
        fixture.desktop().yes_no_answers = {true};
        c.start_button->click();
        QVERIFY(!c.open_folder_button->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), 120000);
    }

    void custom_targets() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::make_noise(fixture.dir().path(), QStringLiteral("noise.flac"), 6.0, -20);
        QVERIFY2(input, qPrintable(input.error));
        choose_custom(QStringLiteral("-18.5"), QStringLiteral("-2"));
        normalise(input.path, QStringLiteral("FLAC"));
        const auto measured = testing::measure_loudness(fixture.dir().file(QStringLiteral("noise-Normalized.flac")));
        QVERIFY2(measured, qPrintable(measured.error));
        QVERIFY2(qAbs(measured.integrated_lufs - (-18.5)) <= 0.5, qPrintable(QString::number(measured.integrated_lufs)));
        QVERIFY2(measured.true_peak_dbtp <= -2.0 + 0.3, qPrintable(QString::number(measured.true_peak_dbtp)));
        // The ceiling as typed, less the tenth the way back from 192 kHz may add.
        QVERIFY(QString::fromUtf8(fixture.dir().read(logging::LOG_FILE_NAME)).contains(QStringLiteral("loudnorm=I=-18.5:TP=-2.10")));
    }

    // Tone, then the question; No leaves everything as it was; Yes replaces it only after the tool succeeded.
    void existing_output() {
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString output = fixture.dir().file(QStringLiteral("song-Normalized.wav"));
        write_file(output, "old");
        // The tool waits after it writes, so the old output can be seen in place beside the temporary
        // file even on a loaded machine.
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg new;sleep 2000;exit 0"));

        // The panel shows an earlier run's completion; after No it must not seem to be this run's.
        testing::main_window().activity()._update_gui_after_process(
            jobs::JobStatus::Success, jobs::JobKind::Normalization, QStringLiteral("an earlier run's completion"), {});
        fixture.desktop().clear();
        fixture.desktop().yes_no_answers = {false};
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        QCOMPARE(fixture.desktop().kinds(), (QStringList{"tone", "question"}));
        QCOMPARE(panel(), i18n::get_text(QStringLiteral("normalization_overwrite_declined_message"),
                                         {{QStringLiteral("output_filename"), QStringLiteral("song-Normalized.wav")}}) +
                              QLatin1Char('\n'));
        QCOMPARE(fixture.desktop().calls.first().frequency_hz, 1500);
        QVERIFY(fixture.desktop().calls.at(1).text.contains(QStringLiteral("song-Normalized.wav")));
        QVERIFY(idle());
        QCOMPARE(read_file(output), QByteArray("old"));
        QVERIFY(!QFile::exists(fixture.dir().file(logging::LOG_FILE_NAME)));

        fixture.desktop().yes_no_answers = {true};
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        QTRY_VERIFY(QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"))));
        QCOMPARE(read_file(output), QByteArray("old"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        QCOMPARE(read_file(output), QByteArray("new"));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"))));
    }

    void cancel_a_real_run() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::make_noise(fixture.dir().path(), QStringLiteral("long.wav"), 300.0, -20);
        QVERIFY2(input, qPrintable(input.error));
        const QString output = fixture.dir().file(QStringLiteral("long-Normalized.wav"));
        write_file(output, "previous result");
        fixture.desktop().yes_no_answers = {true};
        begin(input.path);
        QTRY_VERIFY_WITH_TIMEOUT(panel().contains(QStringLiteral("size=")), 20000);
#ifdef Q_OS_WIN
        // Windows shows no other process's command line, and the real ffmpeg lies outside the test's
        // folder: which ffmpeg is this run's cannot be seen (the fake-tool cases check the child there).
        const bool sees_child = false;
#else
        const bool sees_child = true;
#endif
        // A normalisation runs more than one ffmpeg (a short look at the input first): the one
        // seen printing may have ended before the next starts, so wait for one to be there.
        if (sees_child) QTRY_VERIFY_WITH_TIMEOUT(!tool_processes(fixture.dir().path()).isEmpty(), testing::ENDS_WITHIN_MS);
        QElapsedTimer since_click;
        since_click.start();
        testing::main_window().cancel_normalization();
        // The worker kills the child on its own; the GUI thread only watches, running no events.
        while (sees_child && !tool_processes(fixture.dir().path()).isEmpty() && since_click.elapsed() < testing::ENDS_WITHIN_MS)
            QThread::msleep(2);
        if (sees_child) qInfo("child gone %lld ms after Cancel", static_cast<long long>(since_click.elapsed()));
        QVERIFY(tool_processes(fixture.dir().path()).isEmpty());
        const QString cancel_line = i18n::get_text(QStringLiteral("normalization_cancel_process_message"));
        QVERIFY(panel().endsWith(cancel_line + QLatin1Char('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        QVERIFY(panel().contains(i18n::get_text(QStringLiteral("normalization_canceled_by_user_message"))));
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty());
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("tone")).last().frequency_hz, 500);
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("long-Normalized.temp.wav"))));
        QCOMPARE(read_file(output), QByteArray("previous result"));
        const QByteArray log = fixture.dir().read(logging::LOG_FILE_NAME);
        QVERIFY(log.contains("size="));
        QVERIFY(!log.contains("ERROR: "));
        QVERIFY(tool_processes(fixture.dir().path()).isEmpty());
    }

    void tool_faults_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title_key");
        QTest::addColumn<QString>("in_text");
        QTest::newRow("exit 1 by itself is an error") << "err Output file does not exist;exit 1"
                                                      << "normalization_ffmpeg_error_title"
                                                      << "Output file does not exist";
        QTest::newRow("exit 2") << "write_last_arg half;err broken;exit 2" << "normalization_ffmpeg_error_title"
                                << "broken";
    }
    void tool_faults() {
        QFETCH(QString, script);
        QFETCH(QString, title_key);
        QFETCH(QString, in_text);
        AppFixture fixture;
        fixture.use_fake_tools();
        // The measurement succeeds; the normalising run shows the fault.
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;") + script);
        normalise(fixture.dir().file(QStringLiteral("song.wav")));
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, i18n::get_text(title_key));
        QVERIFY(boxes.first().text.contains(in_text));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"))));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.wav"))));
        QVERIFY(fixture.dir().read(logging::LOG_FILE_NAME).contains("ERROR: "));
    }

    void missing_tool_folder() {
        AppFixture fixture;
        gui::config().set_ffmpeg_path(fixture.dir().file(QStringLiteral("nowhere")));
        bool slot_was_set = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { slot_was_set |= testing::main_window().job().child_recorded(); });
        watch.start(1);
        normalise(fixture.dir().file(QStringLiteral("song.wav")));
        QVERIFY(!slot_was_set);
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, i18n::get_text(QStringLiteral("normalization_ffmpeg_not_found_error_title")));
        const QString log = fixture.dir().read_text(logging::LOG_FILE_NAME);
        QVERIFY(log.startsWith(QStringLiteral("========================")));
        QVERIFY(log.contains(QStringLiteral("ERROR: ") + i18n::get_text(QStringLiteral("normalization_ffmpeg_not_found_error_message"))));
    }

    // The rename cannot replace what stands at the output path: the old output stays as it was.
    void failing_rename_keeps_the_old_output() {
        AppFixture fixture;
        fixture.use_fake_tools();
        const QString output = fixture.dir().file(QStringLiteral("song-Normalized.wav"));
        QVERIFY(QDir().mkpath(output));
        write_file(output + QStringLiteral("/keep.txt"), "kept");
        fixture.desktop().yes_no_answers = {true};
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg new;exit 0"));
        normalise(fixture.dir().file(QStringLiteral("song.wav")));
        const auto boxes = fixture.desktop().of_kind(QStringLiteral("error"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, i18n::get_text(QStringLiteral("normalization_ffmpeg_error_title")));
        QCOMPARE(read_file(output + QStringLiteral("/keep.txt")), QByteArray("kept"));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"))));
    }

    // A temporary file from an earlier run is gone before the tool starts (the real tool would refuse it).
    void stale_temporary_file() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::make_sine(fixture.dir().path(), QStringLiteral("song.wav"), 2.0, 1000, -20);
        QVERIFY2(input, qPrintable(input.error));
        write_file(fixture.dir().file(QStringLiteral("song-Normalized.temp.wav")), "stale");
        normalise(input.path);
        QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                 qPrintable(fixture.desktop().of_kind(QStringLiteral("error")).value(0).text));
        QVERIFY(QFile(fixture.dir().file(QStringLiteral("song-Normalized.wav"))).size() > 1000);
    }

    // The completion tells the values before and after, the gain and the written file's values; a
    // file that misses the target is kept and gets the warning, which after one pass is a question
    // offering two passes (answered No here).
    void choices_in_the_completion_data() {
        QTest::addColumn<bool>("two_pass");
        QTest::addColumn<QString>("measured");  // I TP LRA, for the input and the written file alike
        QTest::addColumn<QStringList>("in_panel");
        QTest::addColumn<QString>("box");
        QTest::newRow("two passes, linear, on target")
            << true << "-14.0 -8.0 3.0" << QStringList{"+0.0 dB", "-14.0 LUFS"} << "";
        QTest::newRow("two passes, peaks over the ceiling")
            << true << "-20.0 -3.0 3.0" << QStringList{"+6.0 dB", "+3.0 dBTP"} << "warning";
        QTest::newRow("one pass, on target") << false << "-14.0 -8.0 3.0" << QStringList{} << "";
        QTest::newRow("one pass, off target") << false << "-20.0 -8.0 3.0" << QStringList{"-20.0 LUFS"} << "question";
    }
    void choices_in_the_completion() {
        QFETCH(bool, two_pass);
        QFETCH(QString, measured);
        QFETCH(QStringList, in_panel);
        QFETCH(QString, box);
        AppFixture fixture;
        fixture.use_fake_tools();
        gui::config().set_two_pass_enabled(two_pass);
        fixture.desktop().yes_no_answers = {false};
        testing::ScopedFakeToolScript run(QStringLiteral("meter ") + measured + QStringLiteral(";write_last_arg new;exit 0"));
        normalise(fixture.dir().file(QStringLiteral("song.wav")));
        QVERIFY2(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty(),
                 qPrintable(fixture.desktop().of_kind(QStringLiteral("error")).value(0).text));
        if (!two_pass) in_panel << i18n::get_text(QStringLiteral("normalization_method_dynamic"));
        for (const QString& text : in_panel) QVERIFY2(panel().contains(text), qPrintable(panel().right(1500)));
        const QString lufs = measured.section(QLatin1Char(' '), 0, 0);
        // The fake tool's input and output read alike: before and after are the same numbers.
        QVERIFY2(panel().contains(lufs + QStringLiteral(" \u2192 ") + lufs + QStringLiteral(" LUFS")), qPrintable(panel()));
        QStringList boxes;
        for (const QString& kind : fixture.desktop().kinds())
            if (kind == QLatin1String("warning") || kind == QLatin1String("question")) boxes << kind;
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
        if (!box.isEmpty()) {
            const testing::DesktopCall call = fixture.desktop().of_kind(box).first();  // a copy: the list is a temporary
            QCOMPARE(call.title, i18n::get_text(QStringLiteral("normalization_verify_warning_title")));
            QCOMPARE(call.text.contains(i18n::get_text(QStringLiteral("normalization_two_pass_offer_message"))),
                     box == QLatin1String("question"));
        }
        QVERIFY(idle());
        QCOMPARE(read_file(fixture.dir().file(QStringLiteral("song-Normalized.wav"))), QByteArray("new"));
    }

    // A quiet stretch, then a loud tail: the one-pass method levels the two towards each other, and
    // the completion says by how much it narrowed the range, naming the Options' two-pass choice.
    void a_narrowed_range_is_told() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::render_lavfi(
            fixture.dir().path(), QStringLiteral("tail.wav"),
            QStringLiteral("anoisesrc=color=pink:amplitude=0.5:seed=3:sample_rate=48000:duration=12,"
                           "volume='if(lt(t,9),0.03,0.5)':eval=frame"));
        QVERIFY2(input, qPrintable(input.error));
        normalise(input.path);
        QVERIFY(idle());
        const QString two_pass = i18n::without_mnemonic(i18n::get_text(QStringLiteral("options_two_pass_check")));
        static const QRegularExpression narrowed(QStringLiteral("by (\\d+\\.\\d) LU"));
        const QString text = panel();
        const QRegularExpressionMatch m = narrowed.match(text);
        QVERIFY2(m.hasMatch() && m.captured(1).toDouble() > 2.0 && text.contains(QLatin1Char('"') + two_pass + QLatin1Char('"')),
                 qPrintable(text.right(1500)));
    }

    // Yes to the offer runs the same file again with two passes, into the same output, without the
    // question about replacing it; that run offers nothing more.
    void a_missed_one_pass_runs_again_with_two_passes() {
        AppFixture fixture;
        fixture.use_fake_tools();
        fixture.desktop().yes_no_answers = {true};
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg new;exit 0"));
        normalise(fixture.dir().file(QStringLiteral("song.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("question")).size(), 1);
        // The second run measured the whole input first and applied the one gain that reaches the target.
        const QString log = fixture.dir().read_text(logging::LOG_FILE_NAME);
        const QString second = log.mid(log.lastIndexOf(QStringLiteral("========================")));
        QVERIFY2(second.contains(QStringLiteral(",volume=")) && !second.contains(QStringLiteral("loudnorm")), qPrintable(log));
        // Still off (the fake tool writes the same levels whatever it is given): a plain warning now.
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("warning")).size(), 1);
        QCOMPARE(read_file(fixture.dir().file(QStringLiteral("song-Normalized.wav"))), QByteArray("new"));
    }

    void cancel_without_a_child_says_so() {
        AppFixture fixture;
        testing::main_window().cancel_normalization();
        QCOMPARE(fixture.desktop().kinds(), QStringList{QStringLiteral("info")});
        QCOMPARE(fixture.desktop().calls.first().title, i18n::get_text(QStringLiteral("normalization_cancel_title")));
    }

    void start_and_cancel_at_random_moments() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        AppFixture fixture;
        const auto input = testing::make_noise(fixture.dir().path(), QStringLiteral("noise.wav"), 60.0, -20);
        QVERIFY2(input, qPrintable(input.error));
        auto* random = QRandomGenerator::global();
        for (int cycle = 0; cycle < 20; ++cycle) {
            begin(input.path);
            QTest::qWait(static_cast<int>(random->bounded(300)));
            if (testing::main_window().job().child_recorded()) testing::main_window().cancel_normalization();
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
            QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("noise-Normalized.temp.wav"))));
            QTRY_VERIFY(tool_processes(fixture.dir().path()).isEmpty());
            QFile::remove(fixture.dir().file(QStringLiteral("noise-Normalized.wav")));
            fixture.desktop().clear();
        }
    }

    void leaving_during_a_job_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("exit_item");
        QTest::newRow("exit item, no") << false << true;
        QTest::newRow("close control, no") << false << false;
        QTest::newRow("exit item, yes") << true << true;
        QTest::newRow("close control, yes") << true << false;
    }
    void leaving_during_a_job() {
        QFETCH(bool, answer);
        QFETCH(bool, exit_item);
        AppFixture fixture;
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript run(QStringLiteral("meter -20.0 -8.0 3.0;write_last_arg partial;hang"));
        begin(fixture.dir().file(QStringLiteral("song.wav")));
        const QString temporary = fixture.dir().file(QStringLiteral("song-Normalized.temp.wav"));
        QTRY_VERIFY(QFile::exists(temporary));
        fixture.desktop().yes_no_answers = {answer};
        if (exit_item)
            testing::main_window().exit_program();
        else
            testing::main_window().close();
        QCOMPARE(fixture.desktop().kinds().last(), QStringLiteral("question"));
        QCOMPARE(fixture.desktop().calls.last().title, i18n::get_text(QStringLiteral("app_exit_running_job_title")));
        QCOMPARE(testing::main_window().isVisible(), !answer);
        if (!answer) {
            QVERIFY(testing::main_window().job().kind() == jobs::JobKind::Normalization);
            QVERIFY(!tool_processes(fixture.dir().path()).isEmpty());
            testing::main_window().cancel_normalization();
            QTRY_VERIFY_WITH_TIMEOUT(idle(), testing::ENDS_WITHIN_MS);
        } else {
            // What the program does once its event loop has ended.
            testing::main_window().end_running_job_and_wait();
            QVERIFY(tool_processes(fixture.dir().path()).isEmpty());
            QVERIFY(!QFile::exists(temporary));
            QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("song-Normalized.wav"))));
        }
    }
};

QTEST_MAIN(TestNormalization)
#include "test_normalization.moc"
