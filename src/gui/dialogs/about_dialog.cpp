#include "gui/dialogs/about_dialog.h"

#include "core/build_info.h"
#include "core/i18n/catalogue.h"
#include "gui/desktop.h"
#include "gui/dialogs/build_settings.h"
#include "gui/geometry.h"
#include "gui/screen_fit.h"
#include "gui/style.h"
#include "gui/widgets.h"

#include <QDate>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace loudwise::gui {

namespace {

using i18n::get_text;

// A label that opens its address on a press of the left mouse button anywhere on it, or on Enter
// or Space when it has the keyboard focus (it is reached with Tab, and underlined while focused).
class LinkLabel final : public QLabel {
public:
    LinkLabel(const QString& text, QString address, QWidget* parent) : QLabel(text, parent), address_(std::move(address)) {
        setTextFormat(Qt::PlainText);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QColor(QStringLiteral("blue")));
        setPalette(palette);
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text);
        setAccessibleDescription(address_);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QLabel::mousePressEvent(event);
            return;
        }
        event->accept();
        gui::desktop().open_url(address_);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            event->accept();
            gui::desktop().open_url(address_);
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        set_underlined(true);
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        set_underlined(false);
        QLabel::focusOutEvent(event);
    }

private:
    void set_underlined(bool on) {
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
    }
    QString address_;
};

enum class Look { Standard, Bold, Title };

QLabel* info_label(QWidget* parent, const char* name, const QString& text, Look look, Qt::Alignment text_alignment) {
    // Catalogue texts and build settings are never markup: a label shows plain text.
    auto* label = named(new QLabel(text, parent), name);
    label->setAlignment(text_alignment | Qt::AlignVCenter);
    if (look == Look::Bold) label->setFont(QFont(DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, QFont::Bold));
    if (look == Look::Title) label->setFont(QFont(DEFAULT_FONT_FAMILY, INFO_TITLE_FONT_SIZE, QFont::Bold));
    return label;
}

// Stacks `widget` below the previous items with its own padding: `alignment` centres it, or none
// lets it span the frame's width.
void stack(QVBoxLayout* column, QWidget* widget, Qt::Alignment alignment, int padx, int above, int below) {
    auto* wrapper = new QVBoxLayout;
    wrapper->setSpacing(0);
    wrapper->setContentsMargins(padx, above, padx, below);
    wrapper->addWidget(widget, 0, alignment);
    column->addLayout(wrapper);
}

// One entry per line that holds more than blanks, kept as it is (leading blanks included).
QStringList description_lines(const QString& text) {
    static const QRegularExpression line_end(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& line : text.split(line_end))
        if (!line.trimmed().isEmpty()) lines << line;
    return lines;
}

QDialog* build_info_box(QWidget* parent) {
    const int pad_x = gui::GUI_PADX;
    const int pad_y = gui::GUI_PADY;
    const QString year = QString::number(QDate::currentDate().year());

    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("info_dialog"));
    // The menu item's text, without the mnemonic that belongs to the menu.
    dialog->setWindowTitle(i18n::without_mnemonic(get_text(QStringLiteral("menu_info_about"))));

    // The content scrolls only on a screen too small for it (the dialog is as tall as its content).
    auto* dialog_layout = new QVBoxLayout(dialog);
    dialog_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new gui::ContentScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("info_scroll"));
    dialog_layout->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("info_content"));
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(pad_x, pad_y, pad_x, pad_y);
    outer->setSpacing(0);
    auto* frame = new QGroupBox(get_text(QStringLiteral("app_title_long")), content);
    frame->setObjectName(QStringLiteral("info_label_frame"));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(pad_x, pad_y, pad_x, pad_y);
    column->setSpacing(0);

    const auto centred = Qt::AlignHCenter;
    const auto full_width = Qt::Alignment();
    auto label = [&](const char* name, const QString& text, Look look, Qt::Alignment placement) {
        const Qt::Alignment text_alignment = placement == centred ? Qt::AlignHCenter : Qt::AlignLeft;
        return info_label(frame, name, text, look, text_alignment);
    };
    auto link = [&](const char* name, const char* key, const QString& address) {
        auto* item = new LinkLabel(get_text(QLatin1String(key)), address, frame);
        item->setObjectName(QLatin1String(name));
        stack(column, item, full_width, pad_x, 2, 2);
    };
    auto separator = [&] { stack(column, make_separator(frame, "info_separator"), full_width, pad_x, pad_y, pad_y); };

    stack(column, label("info_title_label", get_text(QStringLiteral("app_title_long")), Look::Title, centred), centred,
          0, pad_y, 2);
    stack(column,
          label("info_version_label",
                get_text(QStringLiteral("about_version"), {{QStringLiteral("version"), build::VERSION}}), Look::Bold,
                centred),
          centred, 0, 0, 0);
    stack(column,
          label("info_build_date_label",
                get_text(QStringLiteral("about_build_date"), {{QStringLiteral("build_date"), build::BUILD_DATE}}),
                Look::Standard, centred),
          centred, 0, 0, pad_y);
    separator();
    for (const QString& line : description_lines(get_text(QStringLiteral("about_description"))))
        stack(column, label("info_description_label", line, Look::Standard, full_width), full_width, pad_x, 2, 2);
    separator();
    stack(column,
          label("info_author_label", get_text(QStringLiteral("about_author"), {{QStringLiteral("author"), BUILD_AUTHOR}}),
                Look::Bold, full_width),
          full_width, pad_x, pad_y, 2);
    stack(column,
          label("info_email_label",
                get_text(QStringLiteral("about_email"), {{QStringLiteral("email"), BUILD_CONTACT_EMAIL}}),
                Look::Standard, full_width),
          full_width, pad_x, 0, pad_y);
    stack(column, label("info_website_header_label", get_text(QStringLiteral("about_website_header")), Look::Bold, full_width),
          full_width, pad_x, pad_y, 2);
    link("info_website_1_link", "about_website_1", BUILD_WEBSITE_URL);
    link("info_website_2_link", "about_website_2", BUILD_PROFILE_URL);
    stack(column, label("info_video_header_label", get_text(QStringLiteral("about_youtube_header")), Look::Bold, full_width),
          full_width, pad_x, pad_y, 2);
    link("info_video_link", "about_youtube_link", BUILD_VIDEO_URL);
    link("info_social_link", "about_bluesky_link", BUILD_SOCIAL_URL);
    separator();
    stack(column,
          label("info_opensource_label", get_text(QStringLiteral("about_opensource"), {{QStringLiteral("year"), year}}),
                Look::Standard, centred),
          centred, 0, pad_y, pad_y);
    stack(column, label("info_license_label", get_text(QStringLiteral("about_license")), Look::Standard, centred), centred,
          0, 0, pad_y);
    stack(column,
          label("info_copyright_label", get_text(QStringLiteral("about_copyright"), {{QStringLiteral("year"), year}}),
                Look::Standard, centred),
          centred, 0, 0, 0);
    auto* ok = new QPushButton(get_text(QStringLiteral("about_ok_button")), frame);
    ok->setObjectName(QStringLiteral("ok_info_button"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    ok->setDefault(true);
    // Enter closes the dialog at once; Tab leads back through the links.
    ok->setFocus(Qt::OtherFocusReason);
    stack(column, ok, centred, 0, pad_y, pad_y);
    return dialog;
}

}  // namespace

QPoint info_box_origin(const QSize& screen) {
    return {gui::floor_div(screen.width() - DIALOG_WIDTH_INFO, 2),
            gui::floor_div(screen.height() - DIALOG_HEIGHT_INFO, 2) + DIALOG_VERTICAL_OFFSET_INFO};
}

void show_info_box(QWidget* parent) {
    QPointer<QDialog> dialog = build_info_box(parent);
    // Placed on the screen, not on the window; a computed top edge above the screen is kept as it is.
    dialog->move(info_box_origin(gui::desktop().screen_size()));
    // ...but a screen too small for it gets it moved, and shrunk, onto the usable area.
    gui::keep_on_screen(dialog, gui::usable_area());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec();
    delete dialog.data();
}

void check_for_updates() { gui::desktop().open_url(BUILD_UPDATE_URL); }

}  // namespace loudwise::gui
