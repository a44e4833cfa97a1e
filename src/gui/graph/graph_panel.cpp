#include "gui/graph/graph_panel.h"

#include "core/i18n/catalogue.h"
#include "gui/desktop.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace loudwise::gui {

using i18n::get_text;

namespace {

// Pictures for documents are drawn at twice the widget's size at least.
constexpr qreal PICTURE_MIN_SCALE = 2;

}  // namespace

bool write_png(const QImage& image, const QString& path, QString* error) {
    QSaveFile file(path);
    if (image.isNull()) {
        if (error) *error = QStringLiteral("empty picture");
        return false;
    }
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

LoudnessGraphPanel::LoudnessGraphPanel(QWidget* parent, Mnemonics mnemonics, Buttons place)
    : QWidget(parent), mnemonics_(mnemonics) {
    setObjectName(QStringLiteral("loudness_graph_panel"));
    QBoxLayout* layout = place == Buttons::Below ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                 : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    graph_ = new LoudnessGraph(this);
    layout->addWidget(graph_, 1);
    QBoxLayout* buttons = place == Buttons::Below ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                  : static_cast<QBoxLayout*>(new QVBoxLayout);
    if (place == Buttons::Below) buttons->addStretch(1);
    save_button_ = new QPushButton(this);
    save_button_->setObjectName(QStringLiteral("loudness_graph_save_button"));
    save_button_->setAutoDefault(false);
    copy_button_ = new QPushButton(this);
    copy_button_->setObjectName(QStringLiteral("loudness_graph_copy_button"));
    copy_button_->setAutoDefault(false);
    buttons->addWidget(save_button_);
    buttons->addWidget(copy_button_);
    if (place == Buttons::Beside) buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(save_button_, &QPushButton::clicked, this, [this] { save_picture(); });
    connect(copy_button_, &QPushButton::clicked, this, [this] { copy_picture(); });

    save_action_ = new QAction(this);
    save_action_->setShortcut(QKeySequence::Save);
    save_action_->setShortcutContext(Qt::WidgetShortcut);
    copy_action_ = new QAction(this);
    copy_action_->setShortcut(QKeySequence::Copy);
    copy_action_->setShortcutContext(Qt::WidgetShortcut);
    connect(save_action_, &QAction::triggered, this, [this] { save_picture(); });
    connect(copy_action_, &QAction::triggered, this, [this] { copy_picture(); });
    graph_->addAction(save_action_);
    graph_->addAction(copy_action_);
    graph_->setContextMenuPolicy(Qt::ActionsContextMenu);
    relabel();
}

void LoudnessGraphPanel::relabel() {
    const QString save = get_text(QStringLiteral("loudness_graph_save_button"));
    const QString copy = get_text(QStringLiteral("loudness_graph_copy_button"));
    const bool own = mnemonics_ == Mnemonics::Own;
    save_button_->setText(own ? save : i18n::without_mnemonic(save));
    copy_button_->setText(own ? copy : i18n::without_mnemonic(copy));
    save_action_->setText(i18n::without_mnemonic(save));
    copy_action_->setText(i18n::without_mnemonic(copy));
    graph_->relabel();
    update_enabled();
}

void LoudnessGraphPanel::set_data(GraphData data) {
    graph_->set_data(std::move(data));
    update_enabled();
}

void LoudnessGraphPanel::update_enabled() {
    const bool has = !graph_->data().empty();
    save_button_->setEnabled(has);
    copy_button_->setEnabled(has);
    save_action_->setEnabled(has);
    copy_action_->setEnabled(has);
}

QImage LoudnessGraphPanel::picture() const {
    return graph_->picture(std::max(PICTURE_MIN_SCALE, graph_->devicePixelRatioF()));
}

void LoudnessGraphPanel::save_picture() {
    if (graph_->data().empty()) return;
    const QString path = gui::desktop().choose_save_file(
        window(), get_text(QStringLiteral("loudness_graph_save_dialog_title")),
        {get_text(QStringLiteral("loudness_graph_png_files")) + QStringLiteral(" (*.png)")}, QStringLiteral("png"));
    if (path.isEmpty()) return;
    QString error;
    if (!write_png(picture(), path, &error))
        gui::desktop().show_error(window(), get_text(QStringLiteral("loudness_graph_save_error_title")),
                                       get_text(QStringLiteral("loudness_graph_save_error_message"),
                                                {{QStringLiteral("error"), error}}));
}

void LoudnessGraphPanel::copy_picture() {
    if (graph_->data().empty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture());
}

}  // namespace loudwise::gui
