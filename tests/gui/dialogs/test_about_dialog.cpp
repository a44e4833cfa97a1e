// The About dialog, driven while show_info_box() runs it modally, and the update item.

#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/build_settings.h"
#include "app_fixture.h"
#include "core/build_info.h"
#include "core/i18n/catalogue.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace loudwise;
using loudwise::testing::AppFixture;

namespace {

QDialog* open_info_box() {
    return testing::main_window().findChild<QDialog*>(QStringLiteral("info_dialog"));
}

enum class OpenBy { Function, MenuItem };

// Opens the About dialog and runs `body` inside its modal loop; closes it afterwards if still open.
bool run_info_box(const std::function<void(QDialog*)>& body, OpenBy how = OpenBy::Function) {
    bool ran = false;
    QTimer timer;
    // Polls until the dialog is in its modal loop (opening from the menu spins the loop earlier).
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QPointer<QDialog> dialog = open_info_box();
        if (!dialog || !dialog->isVisible()) return;
        timer.stop();
        ran = true;
        body(dialog);
        if (dialog && dialog->isVisible()) dialog->close();
    });
    timer.start();
    if (how == OpenBy::MenuItem) {
        auto* item = testing::main_window().menuBar()->findChild<QAction*>(QStringLiteral("menu_info_about"));
        if (!item) return false;
        item->trigger();
    } else {
        testing::main_window().show_info_box();
    }
    return ran;
}

// The widgets stacked in a layout, top to bottom (each item sits in a wrapper layout of its own).
QList<QWidget*> stacked_widgets(QLayout* layout) {
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget())
            out << item->widget();
        else if (item->layout())
            out << stacked_widgets(item->layout());
    }
    return out;
}

QString text_of(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
    return QStringLiteral("<separator>");
}

// Texts of our own for every About key, so the test shows each placeholder being filled.
i18n::Catalogue about_texts(const QString& description) {
    return {
        {QStringLiteral("menu_info_about"), QStringLiteral("About it")},
        {QStringLiteral("app_title_long"), QStringLiteral("Long title")},
        {QStringLiteral("about_version"), QStringLiteral("Version {version}")},
        {QStringLiteral("about_build_date"), QStringLiteral("Built {build_date}")},
        {QStringLiteral("about_description"), description},
        {QStringLiteral("about_author"), QStringLiteral("By {author}")},
        {QStringLiteral("about_email"), QStringLiteral("Mail {email}")},
        {QStringLiteral("about_website_header"), QStringLiteral("Sites")},
        {QStringLiteral("about_website_1"), QStringLiteral("Site one")},
        {QStringLiteral("about_website_2"), QStringLiteral("Site two")},
        {QStringLiteral("about_youtube_header"), QStringLiteral("Media")},
        {QStringLiteral("about_youtube_link"), QStringLiteral("Videos")},
        {QStringLiteral("about_bluesky_link"), QStringLiteral("Social")},
        {QStringLiteral("about_opensource"), QStringLiteral("Open since {year}")},
        {QStringLiteral("about_license"), QStringLiteral("Licence line")},
        {QStringLiteral("about_copyright"), QStringLiteral("(c) {year}")},
        {QStringLiteral("about_ok_button"), QStringLiteral("Fine")},
    };
}

enum class Look { Standard, Bold, Title, Link, Separator, Button };

struct Item {
    QString text;
    Look look;
    bool centred;
};

}  // namespace

class TestAboutDialog : public QObject {
    Q_OBJECT
private slots:
    void items_in_order_with_their_look() {
        AppFixture fixture;
        i18n::set_catalogue(about_texts(QStringLiteral("Line one\nLine two")));
        const QString year = QString::number(QDate::currentDate().year());
        const QList<Item> expected = {
            {QStringLiteral("Long title"), Look::Title, true},
            {QStringLiteral("Version ") + build::VERSION, Look::Bold, true},
            {QStringLiteral("Built ") + build::BUILD_DATE, Look::Standard, true},
            {QStringLiteral("<separator>"), Look::Separator, false},
            {QStringLiteral("Line one"), Look::Standard, false},
            {QStringLiteral("Line two"), Look::Standard, false},
            {QStringLiteral("<separator>"), Look::Separator, false},
            {QStringLiteral("By ") + gui::BUILD_AUTHOR, Look::Bold, false},
            {QStringLiteral("Mail ") + gui::BUILD_CONTACT_EMAIL, Look::Standard, false},
            {QStringLiteral("Sites"), Look::Bold, false},
            {QStringLiteral("Site one"), Look::Link, false},
            {QStringLiteral("Site two"), Look::Link, false},
            {QStringLiteral("Media"), Look::Bold, false},
            {QStringLiteral("Videos"), Look::Link, false},
            {QStringLiteral("Social"), Look::Link, false},
            {QStringLiteral("<separator>"), Look::Separator, false},
            {QStringLiteral("Open since ") + year, Look::Standard, true},
            {QStringLiteral("Licence line"), Look::Standard, true},
            {QStringLiteral("(c) ") + year, Look::Standard, true},
            {QStringLiteral("Fine"), Look::Button, true},
        };
        QVERIFY(run_info_box([&](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("About it"));
            QVERIFY(dialog->isModal());
            // No background of its own, unlike the main window and the Options dialog.
            QCOMPARE(dialog->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
            auto* frame = dialog->findChild<QGroupBox*>(QStringLiteral("info_label_frame"));
            QVERIFY(frame);
            QCOMPARE(frame->title(), QStringLiteral("Long title"));
            // It fills the dialog (inside the scroll area that takes over only on a small screen).
            QCOMPARE(stacked_widgets(frame->parentWidget()->layout()), QList<QWidget*>{frame});

            const QList<QWidget*> items = stacked_widgets(frame->layout());
            QStringList texts;
            for (QWidget* item : items) texts << text_of(item);
            QStringList expected_texts;
            for (const Item& item : expected) expected_texts << item.text;
            QCOMPARE(texts, expected_texts);

            const int frame_middle = frame->contentsRect().center().x();
            const int full_width = items.at(4)->width();  // the first description line
            for (int i = 0; i < items.size(); ++i) {
                QWidget* item = items.at(i);
                const Item& want = expected.at(i);
                const QByteArray where = QByteArray::number(i) + ": " + want.text.toUtf8();
                const QFont font = item->font();
                switch (want.look) {
                case Look::Title:
                    QCOMPARE(font.family(), QStringLiteral("Helvetica"));
                    QCOMPARE(font.pointSize(), 11);
                    QCOMPARE(font.weight(), QFont::Bold);
                    break;
                case Look::Bold:
                    QCOMPARE(font.family(), QStringLiteral("Helvetica"));
                    QCOMPARE(font.pointSize(), 9);
                    QVERIFY2(font.weight() == QFont::Bold, where);
                    break;
                case Look::Standard:
                case Look::Button:
                    QVERIFY2(font == QApplication::font(item), where);
                    break;
                case Look::Link:
                    QCOMPARE(item->palette().color(QPalette::WindowText), QColor(Qt::blue));
                    QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);
                    QVERIFY2(font == QApplication::font(item), where);
                    break;
                case Look::Separator:
                    QCOMPARE(item->height(), 1);
                    QCOMPARE(item->palette().color(QPalette::Window), QColor(QStringLiteral("#cccccc")));
                    QVERIFY(item->autoFillBackground());
                    break;
                }
                if (want.centred) {
                    QVERIFY2(qAbs(item->geometry().center().x() - frame_middle) <= 1, where);
                } else {
                    // Full width, text at the left.
                    QVERIFY2(item->width() == full_width, where);
                    if (auto* label = qobject_cast<QLabel*>(item)) QVERIFY2(label->alignment() & Qt::AlignLeft, where);
                }
            }
            QCOMPARE(items.last()->objectName(), QStringLiteral("ok_info_button"));
            QCOMPARE(items.at(3)->width(), full_width);  // separators span the frame like the text rows
        }));
    }

    void description_lines_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("blank line and indented line")
            << true << "First paragraph\n\n   indented line\nlast line"
            << QStringList{"First paragraph", "   indented line", "last line"};
        QTest::newRow("blank-only line and CR LF ends")
            << true << "One\r\n \t \r\nTwo\rThree" << QStringList{"One", "Two", "Three"};
        QTest::newRow("missing key") << false << "" << QStringList{"[about_description]"};
    }
    void description_lines() {
        QFETCH(bool, present);
        QFETCH(QString, description);
        QFETCH(QStringList, lines);
        AppFixture fixture;
        i18n::Catalogue texts = about_texts(description);
        if (!present) texts.remove(QStringLiteral("about_description"));
        i18n::set_catalogue(texts);
        QVERIFY(run_info_box([&](QDialog* dialog) {
            QStringList shown;
            for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("info_description_label")))
                shown << label->text();
            QCOMPARE(shown, lines);
        }));
    }

    void links_open_their_addresses_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        QTest::newRow("first") << "info_website_1_link" << gui::BUILD_WEBSITE_URL;
        QTest::newRow("second") << "info_website_2_link" << gui::BUILD_PROFILE_URL;
        QTest::newRow("third") << "info_video_link" << gui::BUILD_VIDEO_URL;
        QTest::newRow("fourth") << "info_social_link" << gui::BUILD_SOCIAL_URL;
    }
    void links_open_their_addresses() {
        QFETCH(QString, link);
        QFETCH(QString, address);
        AppFixture fixture;
        QVERIFY(run_info_box([&](QDialog* dialog) {
            auto* label = dialog->findChild<QLabel*>(link);
            QVERIFY(label);
            QTest::mousePress(label, Qt::RightButton);
            QVERIFY(fixture.desktop().of_kind(QStringLiteral("url")).isEmpty());
            // Anywhere on the row, which spans the frame, not only on the text.
            QTest::mousePress(label, Qt::LeftButton, {}, QPoint(label->width() - 2, label->height() / 2));
            const auto opened = fixture.desktop().of_kind(QStringLiteral("url"));
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().title, address);
            QVERIFY(dialog->isVisible());
        }));
        QVERIFY(address.startsWith(QLatin1String("https://")));
    }

    void update_item_opens_the_update_page() {
        AppFixture fixture;
        const QString title = testing::main_window().windowTitle();
        auto* item = testing::main_window().menuBar()->findChild<QAction*>(QStringLiteral("menu_info_updates"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(fixture.desktop().kinds(), QStringList{QStringLiteral("url")});
        QCOMPARE(fixture.desktop().calls.first().title, gui::BUILD_UPDATE_URL);
        QCOMPARE(testing::main_window().windowTitle(), title);
        QVERIFY(!open_info_box());
    }

    void placement_on_the_screen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(735, 230);
        QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(458, 74);
        QTest::newRow("under 620 high: above the top") << QSize(1024, 599) << QPoint(287, -11);
        QTest::newRow("smaller than the dialog") << QSize(449, 300) << QPoint(-1, -160);
    }
    void placement_on_the_screen() {
        QFETCH(QSize, screen);
        QFETCH(QPoint, origin);
        QCOMPARE(gui::info_box_origin(screen), origin);
        // Through the dialog only where the test platform keeps the position: it pushes a window that
        // starts above or left of the screen back inside by its frame margin.
        if (origin.x() < 0 || origin.y() < 0) return;
        AppFixture fixture;
        fixture.desktop().screen = screen;
        QVERIFY(run_info_box([&](QDialog* dialog) {
            QCOMPARE(dialog->pos(), origin);
            // Only the position is set: the dialog takes the size of its content.
            QCOMPARE(dialog->size(), dialog->sizeHint());
        }));
    }

    // Closing re-labels the title and the menu bar with the texts they already had.
    void closing_leaves_the_texts_as_they_were_data() {
        QTest::addColumn<bool>("by_ok");
        QTest::newRow("OK button") << true;
        QTest::newRow("close control") << false;
    }
    void closing_leaves_the_texts_as_they_were() {
        QFETCH(bool, by_ok);
        AppFixture fixture;
        QMainWindow* window = &testing::main_window();
        auto snapshot = [&] {
            QStringList texts{window->windowTitle()};
            for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
                texts << menu->title();
                for (QAction* action : menu->actions()) texts << action->text();
            }
            for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
            for (QPushButton* button : window->findChildren<QPushButton*>()) texts << button->text();
            return texts;
        };
        const QStringList before = snapshot();
        QPointer<QMenuBar> old_bar = window->menuBar();
        QPointer<QDialog> shown;
        QVERIFY(run_info_box(
            [&](QDialog* dialog) {
                shown = dialog;
                if (by_ok)
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok_info_button")), Qt::LeftButton);
                else
                    dialog->close();
                QVERIFY(!dialog->isVisible());
            },
            OpenBy::MenuItem));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown);
        QCOMPARE(window->menuBar(), old_bar.data());  // renamed in place, never rebuilt
        QCOMPARE(snapshot(), before);
        QVERIFY(fixture.desktop().of_kind(QStringLiteral("url")).isEmpty());
    }
};

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
