// Reaching the window without a mouse, with a screen reader, under a dark desktop theme, on a small
// or scaled screen, and with Qt's own texts in the interface language.

#include "app_fixture.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"
#include "core/i18n/catalogue.h"
#include "gui/activity.h"
#include "gui/main_window.h"
#include "gui/style.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/startup.h"
#include "gui/target_fields.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>

using namespace loudwise;
using loudwise::testing::AppFixture;
using loudwise::testing::AppOptions;

namespace {

gui::MainControls& controls() { return testing::controls(); }

// Controls whose Alt+letter keys share one window (or one menu): each needs a letter of its own.
const QList<QPair<QString, QStringList>> MNEMONIC_GROUPS = {
    {QStringLiteral("main window"),
     {"menu_file", "menu_info", "select_audio_file_label", "browse_file_button", "play_audio_button",
      "stop_audio_button", "lufs_preset_label", "true_peak_preset_label", "target_lufs_label_custom_short",
      "true_peak_label", "output_format_file_format_label", "analyze_audio_button", "start_normalization_button",
      "cancel_normalization_button", "open_output_folder_button"}},
    {QStringLiteral("the hidden custom LUFS label"), {"target_lufs_label_custom"}},
    {QStringLiteral("batch window"),
     {"batch_add_files_button", "batch_add_folder_button", "batch_subfolders_check", "batch_remove_button",
      "batch_clear_button", "lufs_preset_label", "true_peak_preset_label", "target_lufs_label_custom_short",
      "true_peak_label", "output_format_file_format_label", "batch_existing_label", "batch_jobs_label",
      "batch_album_check", "batch_two_pass_check", "batch_verify_check", "batch_force_tags_check", "batch_analyze_button",
      "batch_normalize_button", "batch_tag_button",
      "batch_cancel_button", "batch_open_folder_button", "batch_export_button"}},
    {QStringLiteral("File menu"), {"menu_file_options", "menu_file_batch", "menu_file_exit"}},
    {QStringLiteral("Info menu"), {"menu_info_about", "menu_info_updates"}},
    {QStringLiteral("Options dialog"),
     {"options_language_label", "options_ffmpeg_path_label", "options_browse_button", "options_log_size_label",
      "options_log_single_entry_check", "options_two_pass_check", "options_verify_output_check",
      "options_save_button"}},
    {QStringLiteral("About dialog"), {"about_ok_button"}},
};

// WCAG's contrast ratio of two colours.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette dark_palette() {
    QPalette p;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        p.setColor(role, QColor(QStringLiteral("#2b2b2b")));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        p.setColor(role, QColor(QStringLiteral("#eeeeee")));
    return p;
}

// The text colour of `w` against its background, as it paints itself.
double own_contrast(const QWidget* w) {
    const QPalette& p = w->palette();
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return contrast(p.color(QPalette::Text), p.color(QPalette::Base));
    if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w))
        return contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button));
    return contrast(p.color(QPalette::WindowText), p.color(QPalette::Window));
}

QString accessible_name(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Runs `body` with the modal dialog that `open` shows, once it is up; closes it afterwards if the
// body did not. True when the body ran.
bool with_modal_dialog(const std::function<void()>& open, const std::function<void(QDialog*)>& body) {
    bool ran = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer.stop();
        ran = true;
        body(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    timer.start();
    open();
    return ran;
}

}  // namespace

class TestWindowAccess : public QObject {
    Q_OBJECT
private slots:
    void languages_data() {
        QTest::addColumn<QString>("code");
        for (const QString& code : i18n::LANGUAGE_CODES_LIST) QTest::newRow(qPrintable(code)) << code;
    }

    // Every menu, item, labelled field and button has a mnemonic, and no two in one window or menu
    // share a letter, in every language.
    void mnemonics_data() { languages_data(); }
    void mnemonics() {
        QFETCH(QString, code);
        const auto texts = i18n::read_catalogue_file(testing::source_dir() + QStringLiteral("/lang/") + code +
                                                     i18n::LANG_FILE_EXTENSION);
        QVERIFY(texts);
        for (const auto& [group, keys] : MNEMONIC_GROUPS) {
            QHash<QChar, QString> taken;
            for (const QString& key : keys) {
                const QString text = texts->value(key);
                const QChar letter = i18n::mnemonic_of(text);
                QVERIFY2(!letter.isNull(), qPrintable(group + QStringLiteral(": no mnemonic in ") + key));
                QVERIFY2(!taken.contains(letter), qPrintable(group + QStringLiteral(": ") + key + QStringLiteral(" and ") +
                                                             taken.value(letter) + QStringLiteral(" share ") + letter));
                taken.insert(letter, key);
            }
        }
        // The hidden LUFS label uses the letter of the shown one, so its field keeps its key.
        QCOMPARE(i18n::mnemonic_of(texts->value("target_lufs_label_custom")),
                 i18n::mnemonic_of(texts->value("target_lufs_label_custom_short")));
    }

    // A label with a mnemonic leads to its field (its buddy), and a screen reader names each field by
    // its own label: the custom fields by theirs, not by the group's caption.
    void fields_are_named_by_their_labels_data() { languages_data(); }
    void fields_are_named_by_their_labels() {
        QFETCH(QString, code);
        AppOptions options;
        options.options_ini = "[Settings]\nlanguage = " + code.toUtf8() + "\n";
        AppFixture fixture(options);
        auto& c = controls();
        c.lufs_preset_combobox->setCurrentIndex(c.lufs_preset_combobox->count() - 1);
        testing::main_window().targets().update_lufs_entry_state();
        c.true_peak_preset_combobox->setCurrentIndex(c.true_peak_preset_combobox->count() - 1);
        testing::main_window().targets().update_true_peak_entry_state();
        const auto plain = [](const char* key) { return i18n::without_mnemonic(i18n::get_text(QLatin1String(key))); };
        const QList<QPair<QWidget*, QString>> named = {
            {c.file_input, plain("select_audio_file_label")},
            {c.lufs_preset_combobox, plain("lufs_preset_label")},
            {c.true_peak_preset_combobox, plain("true_peak_preset_label")},
            {c.lufs_input, plain("target_lufs_label_custom_short")},
            {c.true_peak_input, plain("true_peak_label")},
            {c.output_format_combobox, plain("output_format_file_format_label")},
            {c.progressbar, i18n::get_text(QStringLiteral("progress_accessible_name"))},
            {c.process_info_field, plain("process_information_group")},
        };
        for (const auto& [widget, name] : named) {
            QVERIFY(!name.startsWith(QLatin1Char('[')));
#ifdef Q_OS_UNIX
            // Here a list's name is its current entry; its label reaches the reader as a relation.
            if (auto* list = qobject_cast<QComboBox*>(widget)) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
                QStringList labels;
                for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                    labels << other->text(QAccessible::Name);
                QVERIFY2(labels.contains(name), qPrintable(labels.join(QLatin1Char('|'))));
                continue;
            }
#endif
            QCOMPARE(accessible_name(widget), name);
        }
        for (QLabel* label : testing::main_window().findChildren<QLabel*>())
            if (!i18n::mnemonic_of(label->text()).isNull())
                QVERIFY2(label->buddy(), qPrintable(label->objectName()));
        QVERIFY(with_modal_dialog([] { testing::main_window().show_options_dialog(); }, [](QDialog* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (!i18n::mnemonic_of(label->text()).isNull()) QVERIFY2(label->buddy(), qPrintable(label->objectName()));
            auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("ffmpeg_path_input"));
            QCOMPARE(accessible_name(folder),
                     i18n::without_mnemonic(i18n::get_text(QStringLiteral("options_ffmpeg_path_label"))));
        }));
    }

    // The completion line reaches a screen reader as an event on the panel.
    void completion_is_announced() {
        AppFixture fixture;
        static QList<QPair<QObject*, QAccessible::Event>> seen;
        seen.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) { seen << qMakePair(event->object(), event->type()); });
        testing::main_window().activity()._update_gui_after_process(jobs::JobStatus::Success, jobs::JobKind::Analysis,
                                                                    QStringLiteral("Measured."), {});
        QAccessible::installUpdateHandler(nullptr);
        QPlainTextEdit* panel = controls().process_info_field;
        QCOMPARE(panel->accessibleDescription(), QStringLiteral(">>>> Measured. <<<<"));
        // Events reach a handler only while assistive technology is active, which the offscreen
        // platform never is; where it is, the panel's alert must be among them.
        if (QAccessible::isActive()) QVERIFY(seen.contains(qMakePair(static_cast<QObject*>(panel), QAccessible::Alert)));
    }

    // Browse, Exit and About have their keys; the mnemonics press their buttons.
    void keyboard_shortcuts() {
        AppFixture fixture;
        QMainWindow* window = &testing::main_window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(fixture.desktop().of_kind(QStringLiteral("open_file")).size(), 1);

        // Alt and Analyze's letter: Analyze with an empty field says so.
        const QChar analyze = i18n::mnemonic_of(i18n::get_text(QStringLiteral("analyze_audio_button")));
        QTest::keyClick(window, static_cast<Qt::Key>(analyze.toUpper().unicode()), Qt::AltModifier);
        QTRY_COMPARE(fixture.desktop().of_kind(QStringLiteral("error")).value(0).title,
                     i18n::get_text(QStringLiteral("analysis_no_file_error_title")));

        QString about_title;
        QVERIFY(with_modal_dialog([&] { QTest::keyClick(window, Qt::Key_F1); },
                                  [&](QDialog* dialog) {
                                      about_title = dialog->windowTitle();
                                      // Esc closes it.
                                      QTest::keyClick(dialog, Qt::Key_Escape);
                                      QVERIFY(!dialog->isVisible());
                                  }));
        QCOMPARE(about_title, i18n::without_mnemonic(i18n::get_text(QStringLiteral("menu_info_about"))));
        QCOMPARE(controls().menu_file_exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window->isVisible());
    }

    // Esc closes the Options dialog too (without saving).
    void escape_closes_the_options_dialog() {
        AppFixture fixture;
        QVERIFY(with_modal_dialog([] { testing::main_window().show_options_dialog(); }, [](QDialog* dialog) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
        }));
        QVERIFY(!QFile::exists(fixture.dir().file(QStringLiteral("options.ini"))));
    }

    // The About links are reached with Tab and opened with Enter; OK has the focus first.
    void about_links_by_keyboard() {
        AppFixture fixture;
        QVERIFY(with_modal_dialog([] { testing::main_window().show_info_box(); }, [&](QDialog* dialog) {
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok_info_button"));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ok));
            QTest::keyClick(ok, Qt::Key_Tab);
            auto* link = qobject_cast<QLabel*>(QApplication::focusWidget());
            QVERIFY2(link && link->objectName().endsWith(QLatin1String("_link")),
                     qPrintable(QApplication::focusWidget()->objectName()));
            QTest::keyClick(link, Qt::Key_Return);
            QCOMPARE(fixture.desktop().of_kind(QStringLiteral("url")).size(), 1);
            QVERIFY(dialog->isVisible());
            QTest::keyClick(link, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != link);
        }));
    }

    // Under a dark desktop theme every text keeps its contrast against the fixed light backgrounds.
    void dark_desktop_theme() {
        const QPalette before = QApplication::palette();
        // As a dark desktop theme gives it: for the application and for kinds of control.
        QApplication::setPalette(dark_palette());
        for (const char* kind : {"QAbstractButton", "QComboBox", "QLineEdit", "QLabel", "QGroupBox", "QCheckBox"})
            QApplication::setPalette(dark_palette(), kind);
        gui::apply_application_look();
        {
            AppFixture fixture;
            auto check = [](QWidget* root) {
                for (QWidget* w : root->findChildren<QWidget*>()) {
                    // Disabled controls are greyed on purpose (and exempt from contrast rules).
                    if (!w->isVisibleTo(root) || !w->isEnabled() || !(qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) ||
                                                  qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                                  qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w)))
                        continue;
                    QVERIFY2(own_contrast(w) >= 4.5,
                             qPrintable(w->objectName() + QStringLiteral(": ") + QString::number(own_contrast(w))));
                }
            };
            check(&testing::main_window());
            QCOMPARE(testing::main_window().palette().color(QPalette::Window), QColor(gui::background_color));
            QVERIFY(with_modal_dialog([] { testing::main_window().show_options_dialog(); }, check));
            QVERIFY(with_modal_dialog([] { testing::main_window().show_info_box(); }, check));
        }
        QApplication::setPalette(before);
    }

    // On a screen smaller than the window (or scaled), it lies within the usable area, its menus at
    // the top edge or below, and shrinks to fit with the panel taking the loss; the dialogs too.
    void small_and_scaled_screens_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("available");
        QTest::newRow("1366x768 at 2x") << QSize(683, 384) << QRect(0, 0, 683, 384);
        QTest::newRow("1366x768 at 1.25x, panel at the top") << QSize(1093, 614) << QRect(0, 27, 1093, 587);
        QTest::newRow("1920x1080 at 2x, panel at the left") << QSize(960, 540) << QRect(48, 0, 912, 540);
    }
    void small_and_scaled_screens() {
        QFETCH(QSize, screen);
        QFETCH(QRect, available);
        AppOptions options;
        options.prepare_desktop = [&](testing::FakeDesktop& d) {
            d.screen = screen;
            d.available = available;
        };
        AppFixture fixture(options);
        QMainWindow* window = &testing::main_window();
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        QVERIFY(window->menuBar()->mapTo(window, QPoint(0, 0)).y() + window->y() >= available.top());
        // Everything above the panel keeps its size; the panel keeps at least five lines (a result).
        const QFontMetrics fm(controls().process_info_field->font());
        QVERIFY(controls().process_info_field->height() >= fm.lineSpacing() * 5);
        // Nothing needs scrolling sideways, in any language, with both custom fields shown too.
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("content_scroll"));
        QVERIFY(scroll);
        for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
            testing::main_window().update_language_selection(code);
            for (const bool custom : {false, true}) {
                controls().lufs_preset_combobox->setCurrentIndex(custom ? controls().lufs_preset_combobox->count() - 1 : 0);
                controls().true_peak_preset_combobox->setCurrentIndex(
                    custom ? controls().true_peak_preset_combobox->count() - 1 : 0);
                testing::main_window().targets().update_lufs_entry_state();
                testing::main_window().targets().update_true_peak_entry_state();
                QApplication::processEvents();
                const int needs = controls().content_frame->minimumSizeHint().width();
                QVERIFY2(needs <= scroll->viewport()->width(),
                         qPrintable(QStringLiteral("%1%2: %3 > %4")
                                        .arg(code, custom ? QStringLiteral(" custom") : QString())
                                        .arg(needs)
                                        .arg(scroll->viewport()->width())));
            }
        }
        testing::main_window().update_language_selection(QStringLiteral("en_US"));
        // The content scrolled to its top, a job brings its buttons and its panel into view.
        scroll->verticalScrollBar()->setValue(0);
        fixture.use_fake_tools();
        testing::ScopedFakeToolScript run(QStringLiteral("err_cr frame= 1;hang"));
        fixture.dir().write(QStringLiteral("x.wav"), {});
        controls().file_input->setText(QStringLiteral("x.wav"));
        testing::main_window().analyze_audio();
        const auto seen = [&](QWidget* w) {
            const QRect in_view(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return scroll->viewport()->rect().contains(in_view);
        };
        QTRY_VERIFY(seen(controls().process_info_field) && seen(controls().cancel_button));
        controls().cancel_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!testing::main_window().job().running(), testing::ENDS_WITHIN_MS);
        for (auto open : {std::function<void()>([] { testing::main_window().show_options_dialog(); }),
                          std::function<void()>([] { testing::main_window().show_info_box(); })})
            QVERIFY(with_modal_dialog(open, [&](QDialog* dialog) {
                // A dialog is fitted just after it is shown, which this check may come before (Windows).
                const auto g = [dialog] { return dialog->frameGeometry(); };
                QTRY_VERIFY2(available.contains(g()), qPrintable(dialog->objectName() + QStringLiteral(" %1,%2 %3x%4 min %5x%6")
                                                                     .arg(g().x()).arg(g().y()).arg(g().width())
                                                                     .arg(g().height())
                                                                     .arg(dialog->minimumSizeHint().width())
                                                                     .arg(dialog->minimumSizeHint().height())));
            }));
    }

    // Qt's own texts (Yes and No, the file chooser) follow the interface language, from start-up on.
    void qt_texts_follow_the_language() {
        AppOptions options;
        options.options_ini = "[Settings]\nlanguage = de_DE\n";
        AppFixture fixture(options);
        const auto yes = [] {
            QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
            return box.button(QMessageBox::Yes)->text();
        };
        QCOMPARE(yes(), QStringLiteral("&Ja"));
        testing::main_window().update_language_selection(QStringLiteral("pl_PL"));
        QCOMPARE(yes(), QStringLiteral("&Tak"));
        testing::main_window().update_language_selection(QStringLiteral("en_US"));
        QCOMPARE(yes(), QStringLiteral("&Yes"));
    }
};

QTEST_MAIN(TestWindowAccess)
#include "test_window_access.moc"
