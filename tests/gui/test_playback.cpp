#include "gui/app_state.h"
#include "gui/main_window.h"
#include "app_fixture.h"
#include "fake_tool_script.h"
#include "process_check.h"
#include "core/i18n/catalogue.h"
#include "gui/playback.h"
#include "core/tools/tools.h"
#include "test_audio.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

// Generous: ffplay may take a while to open its (dummy) audio device on a busy machine.
constexpr int PREVIEW_TIMEOUT_MS = 30000;

gui::MainControls& controls() { return testing::controls(); }
QProcess* recorded() { return testing::main_window().preview().playback_process(); }

// The playing state, with a live child recorded.
bool is_playing() {
    const auto& c = controls();
    return !c.play_button->isEnabled() && c.stop_button->isEnabled() && !c.browse_button->isEnabled() &&
           !c.analyze_button->isEnabled() && !c.start_button->isEnabled() && recorded() &&
           recorded()->state() == QProcess::Running;
}

// The idle state with nothing recorded; Play follows whether the file field names a file.
bool is_idle() {
    const auto& c = controls();
    return c.play_button->isEnabled() == QFileInfo(c.file_input->text()).isFile() && !c.stop_button->isEnabled() &&
           c.browse_button->isEnabled() && c.analyze_button->isEnabled() && c.start_button->isEnabled() &&
           !recorded();
}

QString describe_controls() {
    const auto& c = controls();
    return QStringLiteral("play=%1 stop=%2 browse=%3 analyze=%4 start=%5 recorded=%6")
        .arg(c.play_button->isEnabled())
        .arg(c.stop_button->isEnabled())
        .arg(c.browse_button->isEnabled())
        .arg(c.analyze_button->isEnabled())
        .arg(c.start_button->isEnabled())
        .arg(recorded() != nullptr);
}

QString ffplay_name() { return tools::executable_name(tools::Tool::Ffplay, tools::native_path_rule()); }

}  // namespace

class TestPlayback : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture_;

    testing::FakeDesktop& desktop() { return fixture_->desktop(); }
    QString file(const QString& name) const { return fixture_->dir().file(name); }

    // Points the tool folder at the real ffplay.
    void use_real_ffplay() { gui::config().set_ffmpeg_path(QFileInfo(testing::real_ffplay_path()).absolutePath()); }

    // Puts the fake tool in a folder of its own under the platform's ffplay name and uses that folder.
    bool use_fake_ffplay() {
        const QString folder = file(QStringLiteral("tools"));
        if (testing::install_fake_tool(folder, ffplay_name()).isEmpty()) return false;
        gui::config().set_ffmpeg_path(folder);
        return true;
    }

    QString sine(double seconds) {
        const auto audio = testing::make_sine(fixture_->dir().path(), QStringLiteral("tone.wav"), seconds, 440, -20);
        if (!audio) qWarning("%s", qPrintable(audio.error));
        return audio.path;
    }

    // Plays `path`; true when a preview is running.
    bool start_preview(const QString& path) {
        controls().file_input->setText(path);
        testing::main_window().play_audio();
        if (is_playing()) return true;
        qWarning("no preview: %s", qPrintable(describe_controls()));
        return false;
    }

private slots:
    void init() { fixture_ = std::make_unique<AppFixture>(); }
    void cleanup() {
        // Leaves no child for the window's destruction to wait on.
        testing::main_window().stop_audio();
        const bool children_gone =
            QTest::qWaitFor([] { return testing::main_window().findChildren<QProcess*>().isEmpty(); });
        testing::clear_fake_tool_scripts();
        fixture_.reset();
        QVERIFY2(children_gone, "a preview child outlived its test");
    }

    // --- with the real ffplay ---

    void preview_plays_to_its_end() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
        use_real_ffplay();
        const QString path = sine(2.0);
        QVERIFY(!path.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(start_preview(path));
        QTRY_VERIFY2_WITH_TIMEOUT(is_idle(), qPrintable(describe_controls()), PREVIEW_TIMEOUT_MS);
        // It played rather than failing at once.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(controls().play_button->isEnabled());
        QVERIFY(desktop().calls.isEmpty());
    }

    void unplayable_file_ends_preview_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::newRow("missing file") << QStringLiteral("absent.wav") << QByteArray();
        QTest::newRow("not audio") << QStringLiteral("notes.wav") << QByteArray("just some text\n");
    }
    void unplayable_file_ends_preview() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
        use_real_ffplay();
        if (!content.isEmpty()) fixture_->dir().write(name, content);
        QVERIFY(start_preview(file(name)));
        QTRY_VERIFY2_WITH_TIMEOUT(is_idle(), qPrintable(describe_controls()), PREVIEW_TIMEOUT_MS);
        QVERIFY(desktop().calls.isEmpty());
    }

    void stop_ends_preview() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
        use_real_ffplay();
        const QString path = sine(30.0);
        QVERIFY(!path.isEmpty());
        QVERIFY(start_preview(path));
        const qint64 pid = recorded()->processId();
        QPointer<QProcess> child = recorded();

        controls().stop_button->click();
        QVERIFY(!recorded());
        // The controls return once the click has been handled, not inside it.
        QVERIFY(controls().stop_button->isEnabled());
        QTRY_VERIFY(testing::process_gone(pid));
        QTRY_VERIFY(!child);  // deleted once finished
        QVERIFY2(is_idle(), qPrintable(describe_controls()));
        QCOMPARE(controls().file_input->text(), path);
        QVERIFY(controls().play_button->isEnabled());
        QVERIFY(desktop().calls.isEmpty());
    }

    void leaving_ends_preview_data() {
        QTest::addColumn<bool>("exit_item");
        QTest::newRow("File, exit") << true;
        QTest::newRow("close control") << false;
    }
    void leaving_ends_preview() {
        QFETCH(bool, exit_item);
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
        use_real_ffplay();
        const QString path = sine(30.0);
        QVERIFY(!path.isEmpty());
        QVERIFY(start_preview(path));
        const qint64 pid = recorded()->processId();
        QMainWindow* window = &testing::main_window();

        if (exit_item) {
            auto* exit = window->findChild<QAction*>(QStringLiteral("menu_file_exit"));
            QVERIFY(exit);
            exit->trigger();
        } else {
            // The window manager's close control arrives as a close request to the window.
            QVERIFY(window->windowHandle());
            window->windowHandle()->close();
        }
        QVERIFY(!window->isVisible());
        QVERIFY(!recorded());
        QTRY_VERIFY(testing::process_gone(pid));
    }

    // No working audio output: ffplay says why on standard error and ends, with status 0 here
    // (ALSA without the device). The user is told, with ffplay's reason.
    void no_audio_output_is_told() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffplay");
#ifdef Q_OS_WIN
        QSKIP("ALSA is Linux's");
#else
        use_real_ffplay();
        const QString path = sine(2.0);
        QVERIFY(!path.isEmpty());
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", "alsa");
        qputenv("AUDIODEV", "/nonexistent/device");
        const bool started = start_preview(path);
        qputenv("SDL_AUDIODRIVER", driver);
        qunsetenv("AUDIODEV");
        QVERIFY(started);
        QTRY_VERIFY2_WITH_TIMEOUT(is_idle(), qPrintable(describe_controls()), PREVIEW_TIMEOUT_MS);
        QCOMPARE(desktop().kinds(), QStringList{QStringLiteral("error")});
        const auto box = desktop().calls.first();
        QCOMPARE(box.title, i18n::get_text(QStringLiteral("play_failed_title")));
        QVERIFY2(box.text.contains(QStringLiteral("SDL_OpenAudio")), qPrintable(box.text));
        QVERIFY2(box.text.startsWith(i18n::get_text(QStringLiteral("play_failed_message")).section(QLatin1Char('\n'), 0, 0)),
                 qPrintable(box.text));
#endif
    }

    // --- with the fake tool ---

    // What ffplay writes when it finds no audio output, and what the box then tells; a preview
    // stopped by the user tells nothing, whatever it wrote.
    void audio_output_failures_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("reason");  // empty: no box
        QTest::newRow("device cannot be opened")
            << "err SDL_OpenAudio (2 channels, 44100 Hz): ALSA: Couldn't open audio device: No such file;"
               "err No more combinations to try, audio open failed;exit 0"
            << false << "SDL_OpenAudio (2 channels, 44100 Hz): ALSA: Couldn't open audio device: No such file";
        QTest::newRow("no audio system") << "err Could not initialize SDL - Audio target 'x' not available;exit 1"
                                         << false << "Could not initialize SDL - Audio target 'x' not available";
        QTest::newRow("only the summary") << "err audio open failed;exit 0" << false << "audio open failed";
        QTest::newRow("a file it cannot read") << "err song.wav: Invalid data found when processing input;exit 1"
                                               << false << QString();
        QTest::newRow("stopped") << "err SDL_OpenAudio (2 channels, 44100 Hz): busy;hang" << true << QString();
    }
    void audio_output_failures() {
        QFETCH(QString, script);
        QFETCH(bool, stop);
        QFETCH(QString, reason);
        QVERIFY(use_fake_ffplay());
        testing::ScopedFakeToolScript scripted(script);
        fixture_->dir().write(QStringLiteral("song.wav"), "RIFF");
        QVERIFY(start_preview(file(QStringLiteral("song.wav"))));
        if (stop) {
            QSignalSpy said(recorded(), &QProcess::readyReadStandardError);
            QTRY_VERIFY_WITH_TIMEOUT(said.count() > 0, PREVIEW_TIMEOUT_MS);  // its line has come
            testing::main_window().stop_audio();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(is_idle(), qPrintable(describe_controls()), PREVIEW_TIMEOUT_MS);
        if (reason.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(desktop().kinds(), QStringList());
            return;
        }
        QCOMPARE(desktop().kinds(), QStringList{QStringLiteral("error")});
        QCOMPARE(desktop().calls.first().text,
                 i18n::get_text(QStringLiteral("play_failed_message"), {{QStringLiteral("reason"), reason}}));
    }

    void missing_ffplay_starts_nothing() {
        // A tool folder that holds ffmpeg but no ffplay.
        const QString folder = file(QStringLiteral("tools"));
        QVERIFY(!testing::install_fake_tool(
                     folder, tools::executable_name(tools::Tool::Ffmpeg, tools::native_path_rule()))
                     .isEmpty());
        gui::config().set_ffmpeg_path(folder);
        fixture_->dir().write(QStringLiteral("song.wav"), "RIFF");
        controls().file_input->setText(file(QStringLiteral("song.wav")));
        QVERIFY(controls().play_button->isEnabled());

        testing::main_window().play_audio();
        QCOMPARE(desktop().kinds(), QStringList{QStringLiteral("error")});
        const auto box = desktop().calls.first();
        QCOMPARE(box.title, i18n::get_text(QStringLiteral("play_error_ffplay_not_found_title")));
        QCOMPARE(box.text, i18n::get_text(QStringLiteral("play_error_ffplay_not_found_message")));
        QVERIFY(!box.title.startsWith(QLatin1Char('[')));
        QVERIFY(!recorded());
        QVERIFY(testing::main_window().findChildren<QProcess*>().isEmpty());
        QTest::qWait(50);  // nothing posted either
        QVERIFY2(is_idle(), qPrintable(describe_controls()));
    }

    void start_failure_shows_playback_error_data() {
        QTest::addColumn<bool>("directory");
        QTest::newRow("ffplay is a folder") << true;
        QTest::newRow("ffplay is not executable") << false;
    }
    void start_failure_shows_playback_error() {
        QFETCH(bool, directory);
#ifdef Q_OS_WIN
        if (!directory) QSKIP("every file is executable on Windows");
#endif
        const QString folder = file(QStringLiteral("tools"));
        const QString ffplay = folder + QLatin1Char('/') + ffplay_name();
        if (directory) {
            QVERIFY(QDir().mkpath(ffplay));
        } else {
            QVERIFY(QDir().mkpath(folder));
            fixture_->dir().write(QStringLiteral("tools/") + ffplay_name(), QByteArray("\x7f" "ELF not really"));
            QVERIFY(QFile::setPermissions(ffplay, QFile::ReadOwner | QFile::WriteOwner));
        }
        gui::config().set_ffmpeg_path(folder);
        fixture_->dir().write(QStringLiteral("song.wav"), "RIFF");
        controls().file_input->setText(file(QStringLiteral("song.wav")));
        QVERIFY(controls().play_button->isEnabled());

        testing::main_window().play_audio();
        QCOMPARE(desktop().kinds(), QStringList{QStringLiteral("error")});
        const auto box = desktop().calls.first();
        QCOMPARE(box.title, QStringLiteral("Playback Error"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Failed to start playback:\n")), qPrintable(box.text));
        QVERIFY2(box.text.size() > QStringLiteral("Failed to start playback:\n").size(), "no system description");
        QVERIFY(!recorded());
        QTest::qWait(50);
        QVERIFY2(is_idle(), qPrintable(describe_controls()));
    }

    void path_reaches_tool_as_one_argument_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks and letters") << QStringLiteral("Mój  ulubiony utwór – Größe.wav");
        QTest::newRow("quotes and shell signs") << QStringLiteral("it's \"a\" $HOME & `x`; y.wav");
    }
    void path_reaches_tool_as_one_argument() {
        QFETCH(QString, name);
        QVERIFY(use_fake_ffplay());
        const QString args_file = file(QStringLiteral("args.txt"));
        const QString stdin_file = file(QStringLiteral("stdin.txt"));
        // Reading standard input to its end returns at once only from the null device.
        testing::ScopedFakeToolScript script(QStringLiteral("stdin_to ") + stdin_file + QStringLiteral(";args_to ") +
                                             args_file);
        const QString path = file(name);
        QVERIFY(start_preview(path));
        QTRY_VERIFY2_WITH_TIMEOUT(is_idle(), qPrintable(describe_controls()), PREVIEW_TIMEOUT_MS);
        QFile f(args_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({QStringLiteral("-nodisp"), QStringLiteral("-autoexit"), path}));
        QVERIFY(QFileInfo::exists(stdin_file));
        QCOMPARE(QFileInfo(stdin_file).size(), 0);
    }

    // A field of blanks (or a pair of quotes around nothing) is an empty field.
    void empty_field_does_nothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("quotes around nothing") << QStringLiteral(" \"\" ");
    }
    void empty_field_does_nothing() {
        QFETCH(QString, text);
        QVERIFY(use_fake_ffplay());
        testing::ScopedFakeToolScript script(QStringLiteral("hang"));
        // Without a preview: nothing is started.
        controls().file_input->setText(text);
        testing::main_window().play_audio();
        QVERIFY(!recorded());
        QVERIFY(testing::main_window().findChildren<QProcess*>().isEmpty());

        // During a preview: it plays on.
        QVERIFY(start_preview(file(QStringLiteral("song.wav"))));
        QProcess* child = recorded();
        controls().file_input->setText(text);
        testing::main_window().play_audio();
        QTest::qWait(50);
        QCOMPARE(recorded(), child);
        QCOMPARE(child->state(), QProcess::Running);
        QVERIFY(desktop().calls.isEmpty());
    }

    void late_reset_keeps_newer_preview_data() {
        QTest::addColumn<bool>("reset_between");
        // Stop, its own reset runs, then Play, all before the first child's end is noticed.
        QTest::newRow("stop, then play") << true;
        // Play during a preview stops it inside play_audio; that stop's reset comes after the new start.
        QTest::newRow("play during a preview") << false;
    }
    void late_reset_keeps_newer_preview() {
        QFETCH(bool, reset_between);
        QVERIFY(use_fake_ffplay());
        testing::ScopedFakeToolScript script(QStringLiteral("ignore_term;hang"));
        QVERIFY(start_preview(file(QStringLiteral("first.wav"))));
        QPointer<QProcess> first = recorded();

        if (reset_between) {
            testing::main_window().stop_audio();
            // Runs the posted reset only; the child's end waits for the event loop proper. (On Windows
            // that end arrives as a posted event too, so only posted calls are run here.)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            QVERIFY2(is_idle(), qPrintable(describe_controls()));
            QVERIFY(first && first->state() == QProcess::Running);
        }
        QVERIFY(start_preview(file(QStringLiteral("second.wav"))));
        QPointer<QProcess> second = recorded();
        QVERIFY(second != first);

        QTRY_VERIFY(!first);  // its end has been handled
        QTest::qWait(100);
        QCOMPARE(recorded(), second.data());
        QVERIFY2(is_playing(), qPrintable(describe_controls()));

        // And the newer preview can still be stopped.
        const qint64 pid = second->processId();
        controls().stop_button->click();
        QTRY_VERIFY(testing::process_gone(pid));
        QTRY_VERIFY2(is_idle(), qPrintable(describe_controls()));
    }

    // --- choosing the file ---

    void browse_offers_audio_filters() {
        desktop().chosen_files << file(QStringLiteral("a.wav"));
        controls().browse_button->click();
        const auto chooser = desktop().of_kind(QStringLiteral("open_file"));
        QCOMPARE(chooser.size(), 1);
        const auto t = [](const char* key) { return i18n::get_text(QLatin1String(key)); };
        QCOMPARE(chooser[0].title, t("file_dialog_title"));
        QVERIFY(!chooser[0].title.startsWith(QLatin1Char('[')));
        const QStringList expected = {
            t("file_dialog_audio_files") + QStringLiteral(" (*.wav *.mp3 *.flac *.aac *.ogg *.m4a)"),
            t("file_dialog_wav_files") + QStringLiteral(" (*.wav)"),
            t("file_dialog_mp3_files") + QStringLiteral(" (*.mp3)"),
            t("file_dialog_flac_files") + QStringLiteral(" (*.flac)"),
            t("file_dialog_aac_files") + QStringLiteral(" (*.aac *.m4a)"),
            t("file_dialog_ogg_files") + QStringLiteral(" (*.ogg)"),
            t("file_dialog_all_files") + QStringLiteral(" (*.*)"),
        };
        QCOMPARE(chooser[0].filters, expected);
        // QFileDialog::setDefaultSuffix wants the extension without its dot.
        QCOMPARE(chooser[0].default_suffix, QStringLiteral("wav"));
    }

    void browse_result_data() {
        QTest::addColumn<QString>("chosen");  // empty: cancelled
        QTest::addColumn<bool>("play_before");
        QTest::addColumn<bool>("stop_before");
        QTest::newRow("chosen, Play was disabled") << QStringLiteral("/music/new song.flac") << false << false;
        QTest::newRow("chosen, Stop was enabled") << QStringLiteral("/music/new song.flac") << true << true;
        QTest::newRow("cancelled, Play disabled") << QString() << false << false;
        QTest::newRow("cancelled, Play enabled") << QString() << true << false;
    }
    void browse_result() {
        QFETCH(QString, chosen);
        QFETCH(bool, play_before);
        QFETCH(bool, stop_before);
        const QString typed = QStringLiteral("typed by hand");
        controls().file_input->setText(typed);
        controls().play_button->setEnabled(play_before);
        controls().stop_button->setEnabled(stop_before);
        if (!chosen.isEmpty()) desktop().chosen_files << chosen;

        testing::main_window().browse_file();
        QCOMPARE(desktop().of_kind(QStringLiteral("open_file")).size(), 1);
        if (chosen.isEmpty()) {
            QCOMPARE(controls().file_input->text(), typed);
            QCOMPARE(controls().play_button->isEnabled(), play_before);
            QCOMPARE(controls().stop_button->isEnabled(), stop_before);
        } else {
            QCOMPARE(controls().file_input->text(), QDir::toNativeSeparators(chosen));  // "\\" on Windows
            QVERIFY(controls().play_button->isEnabled());
            QVERIFY(!controls().stop_button->isEnabled());
        }
    }

    void browse_stops_preview() {
        QVERIFY(use_fake_ffplay());
        testing::ScopedFakeToolScript script(QStringLiteral("hang"));
        QVERIFY(start_preview(file(QStringLiteral("song.wav"))));
        const qint64 pid = recorded()->processId();
        desktop().on_call = [](const testing::DesktopCall& call) {
            // The preview has been stopped before the chooser opens.
            if (call.kind == QStringLiteral("open_file")) QVERIFY(!recorded());
        };
        testing::main_window().browse_file();
        desktop().on_call = {};
        QCOMPARE(desktop().of_kind(QStringLiteral("open_file")).size(), 1);
        QTRY_VERIFY(testing::process_gone(pid));
        QTRY_VERIFY2(is_idle(), qPrintable(describe_controls()));
    }
};

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
