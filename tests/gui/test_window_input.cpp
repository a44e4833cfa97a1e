// What the window takes from the desktop and keeps for the user: paths typed, pasted or dropped,
// files dropped anywhere on the window, and the state it remembers between runs.

#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/loudness/presets.h"
#include "core/settings/ui_state.h"
#include "gui/batch/batch_window.h"
#include "gui/playback.h"
#include "gui/remembered_state.h"
#include "gui/target_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace loudwise;
using loudwise::testing::AppFixture;
using loudwise::testing::AppOptions;

namespace {

gui::MainControls& controls() { return testing::controls(); }

// Drags `data` over `target` and drops it there, as the desktop would; true when the drag was
// accepted. Drag events a widget does not take go on to its parents.
bool drag_and_drop(QWidget* target, QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QMimeData* with_urls(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QMimeData* with_text(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

}  // namespace

class TestWindowInput : public QObject {
    Q_OBJECT
private slots:
    // What a user means by a path that came from the desktop.
    void desktop_paths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("as it is") << "/music/a.wav" << "/music/a.wav";
        QTest::newRow("blanks around") << "  /music/a.wav \t" << "/music/a.wav";
        QTest::newRow("double quotes") << "\"/music/my song.wav\"" << "/music/my song.wav";
        QTest::newRow("single quotes, blanks outside") << "  '/music/my song.wav' " << "/music/my song.wav";
        QTest::newRow("blanks inside the quotes stay") << "\" /music/a.wav\"" << " /music/a.wav";
        QTest::newRow("one quote is part of the name") << "/music/it's.wav" << "/music/it's.wav";
        QTest::newRow("quotes that do not pair") << "\"/music/a.wav'" << "\"/music/a.wav'";
        QTest::newRow("file address") << "file:///music/a.wav" << QDir::toNativeSeparators("/music/a.wav");
        QTest::newRow("percent-encoded")
            << "file:///music/M%C3%B3j%20utw%C3%B3r%20%231.wav" << QDir::toNativeSeparators("/music/Mój utwór #1.wav");
        QTest::newRow("address in quotes") << " 'file:///music/a%20b.wav' " << QDir::toNativeSeparators("/music/a b.wav");
        QTest::newRow("upper-case scheme") << "FILE:///music/a.wav" << QDir::toNativeSeparators("/music/a.wav");
        QTest::newRow("localhost") << "file://localhost/music/a.wav" << QDir::toNativeSeparators("/music/a.wav");
        QTest::newRow("another scheme stays text") << "http://example.org/a.wav" << "http://example.org/a.wav";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("quotes around nothing") << "\"\"" << "";
    }
    void desktop_paths() {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(loudness::source_path_from_text(text), path);
    }

    // Entered (Enter, or leaving the field) the field shows what will be used, and Play follows it.
    void field_is_cleaned_when_entered() {
        AppFixture fixture;
        fixture.dir().write(QStringLiteral("take one.wav"), "RIFF");
        const QString path = QDir::toNativeSeparators(fixture.dir().file(QStringLiteral("take one.wav")));
        QLineEdit* field = controls().file_input;
        field->setText(QStringLiteral(" \"") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                       QStringLiteral("\" "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), path);
        QVERIFY(controls().play_button->isEnabled());
        // Nothing typed is cleaned away while typing: a blank at the end stays until Enter.
        field->setText(QString());
        QTest::keyClicks(field, QStringLiteral("a "));
        QCOMPARE(field->text(), QStringLiteral("a "));
        QVERIFY(!controls().play_button->isEnabled());
    }

    // A file dropped anywhere on the window (also onto a control that takes no drop, or onto the
    // file field) becomes the source file; several files, or a folder, go to the batch window.
    void dropping_files_data() {
        QTest::addColumn<QString>("kind");    // "one", "text", "several", "folder", "web"
        QTest::addColumn<QString>("target");  // objectName of the widget dropped on
        QTest::newRow("a file onto the window") << "one" << "window";
        QTest::newRow("a file onto the panel") << "one" << "process_info_field";
        QTest::newRow("a file onto the file field") << "one" << "file_input";
        QTest::newRow("a file onto a button") << "one" << "start_button";
        QTest::newRow("an address as text") << "text" << "file_input";
        QTest::newRow("several files") << "several" << "window";
        QTest::newRow("a folder") << "folder" << "window";
        QTest::newRow("a web address") << "web" << "window";
    }
    void dropping_files() {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        AppFixture fixture;
        fixture.dir().write(QStringLiteral("a.wav"), "RIFF");
        fixture.dir().write(QStringLiteral("b b.flac"), "fLaC");
        const QString a = QDir::toNativeSeparators(fixture.dir().file(QStringLiteral("a.wav")));
        const QString b = QDir::toNativeSeparators(fixture.dir().file(QStringLiteral("b b.flac")));
        QMainWindow* window = &testing::main_window();
        QWidget* on = target == QLatin1String("window") ? window : window->findChild<QWidget*>(target);
        QVERIFY(on);
        controls().file_input->setText(QStringLiteral("typed before"));

        QMimeData* data = nullptr;
        if (kind == QLatin1String("one")) data = with_urls({QUrl::fromLocalFile(b)});
        if (kind == QLatin1String("text")) data = with_text(QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded) + "\n");
        if (kind == QLatin1String("several")) data = with_urls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        if (kind == QLatin1String("folder")) data = with_urls({QUrl::fromLocalFile(fixture.dir().path())});
        if (kind == QLatin1String("web")) data = with_urls({QUrl(QStringLiteral("https://example.org/a.wav"))});
        std::unique_ptr<QMimeData> owned(data);

        const bool taken = drag_and_drop(on, data);
        if (kind == QLatin1String("web")) {
            QVERIFY(!taken);
            QCOMPARE(controls().file_input->text(), QStringLiteral("typed before"));
            QVERIFY(!testing::main_window().batch_window() || !testing::main_window().batch_window()->isVisible());
            return;
        }
        QVERIFY(taken);
        if (kind == QLatin1String("one") || kind == QLatin1String("text")) {
            QCOMPARE(controls().file_input->text(), b);
            QVERIFY(controls().play_button->isEnabled());
            QVERIFY(!testing::main_window().batch_window() || !testing::main_window().batch_window()->isVisible());
        } else {
            QCOMPARE(controls().file_input->text(), QStringLiteral("typed before"));
            QVERIFY(testing::main_window().batch_window() && testing::main_window().batch_window()->isVisible());
            testing::main_window().batch_window()->close();
        }
    }

    // The chooser's folder, the targets and the format are remembered in a file of their own beside
    // options.ini (which only Save writes) and come back at the next start, also in another language.
    void remembered_across_runs_data() {
        QTest::addColumn<QByteArray>("next_language");
        QTest::newRow("same language") << QByteArray();
        QTest::newRow("German next time") << QByteArray("de_DE");
    }
    void remembered_across_runs() {
        QFETCH(QByteArray, next_language);
        QByteArray state;
        QString music;
        {
            AppFixture fixture;
            QVERIFY(QDir().mkpath(fixture.dir().file(QStringLiteral("music"))));
            music = fixture.dir().file(QStringLiteral("music"));
            fixture.desktop().chosen_files << music + QStringLiteral("/a.wav");
            controls().browse_button->click();
            auto& c = controls();
            const auto pick = [](QComboBox* list, const QString& name) {
                list->setCurrentIndex(list->findText(name));
                emit list->activated(list->currentIndex());
            };
            pick(c.lufs_preset_combobox, QStringLiteral("Spotify (-14 LUFS)"));
            pick(c.true_peak_preset_combobox, QStringLiteral("Custom"));
            c.true_peak_input->setText(QStringLiteral("-0.7"));
            emit c.true_peak_input->editingFinished();
            pick(c.output_format_combobox, QStringLiteral("FLAC"));
            state = fixture.dir().read(settings::UI_STATE_FILE_NAME);
            QVERIFY(!state.isEmpty());
            QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("options.ini"))));
        }
        AppOptions options;
        options.state_file = state;
        if (!next_language.isEmpty()) options.options_ini = "[Settings]\nlanguage = " + next_language + "\n";
        AppFixture fixture(options);
        auto& c = controls();
        QCOMPARE(c.lufs_preset_combobox->currentText(), next_language.isEmpty()
                                                             ? QStringLiteral("Spotify (-14 LUFS)")
                                                             : i18n::get_text(QStringLiteral("lufs_preset_spotify")));
        QCOMPARE(c.true_peak_preset_combobox->currentIndex(), c.true_peak_preset_combobox->count() - 1);  // custom
        QVERIFY(c.true_peak_input->isEnabled());
        QCOMPARE(c.true_peak_input->text(), QStringLiteral("-0.7"));
        QCOMPARE(c.output_format_combobox->currentText(), QStringLiteral("FLAC"));
        const auto targets = testing::main_window().targets().resolve_loudness_targets(&testing::main_window());
        QVERIFY(targets);
        QCOMPARE(targets->lufs.text, QStringLiteral("-14"));
        QCOMPARE(targets->true_peak.text, QStringLiteral("-0.7"));
        c.browse_button->click();
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("open_file")).value(0).directory, music);
    }

    // A missing or damaged state file gives the defaults, and the window works as on a first start.
    void damaged_state_gives_defaults_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("lufs_preset = Spotify\n");
        QTest::newRow("cut short") << QByteArray("{\"output_format\": \"FL");
        QTest::newRow("not an object") << QByteArray("[\"FLAC\"]");
        QTest::newRow("wrong kinds") << QByteArray("{\"lufs_preset\": 5, \"output_format\": [1], \"browse_folder\": {}}");
        QTest::newRow("values that are not there")
            << QByteArray("{\"lufs_preset\": {\"value\": \"-99\", \"rank\": 0}, \"true_peak_preset\": {\"value\": \"-1\","
                          " \"rank\": 7000}, \"output_format\": \"WMA\"}");
        QTest::newRow("too large") << (QByteArray("{\"browse_folder\": \"") + QByteArray(100000, 'x') + "\"}");
    }
    void damaged_state_gives_defaults() {
        QFETCH(QByteArray, bytes);
        AppOptions options;
        options.state_file = bytes;
        AppFixture fixture(options);
        auto& c = controls();
        QCOMPARE(c.lufs_preset_combobox->currentIndex(), 0);
        QCOMPARE(c.true_peak_preset_combobox->currentIndex(), 0);
        QCOMPARE(c.output_format_combobox->currentIndex(), 0);
        QVERIFY(!c.lufs_input->isEnabled() && !c.true_peak_input->isEnabled());
        c.browse_button->click();
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("open_file")).value(0).directory, QString());
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("error")).isEmpty());
    }
};

QTEST_MAIN(TestWindowInput)
#include "test_window_input.moc"
