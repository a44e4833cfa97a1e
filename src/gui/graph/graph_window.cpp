#include "gui/graph/graph_window.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "gui/desktop.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace loudwise::gui {

using i18n::get_text;

namespace {

constexpr int GRAPH_WINDOW_WIDTH = 900;
constexpr int GRAPH_WINDOW_HEIGHT = 420;
constexpr int GRAPH_WINDOW_PADDING = 10;

}  // namespace

LoudnessGraphWindow::LoudnessGraphWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("loudness_graph_window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(GRAPH_WINDOW_PADDING, GRAPH_WINDOW_PADDING, GRAPH_WINDOW_PADDING, GRAPH_WINDOW_PADDING);
    panel_ = new LoudnessGraphPanel(this);
    layout->addWidget(panel_);
    // A smaller screen gets a smaller window.
    const QRect screen = gui::desktop().available_geometry(parent);
    resize(std::min(GRAPH_WINDOW_WIDTH, screen.width() * 95 / 100),
           std::min(GRAPH_WINDOW_HEIGHT, screen.height() * 80 / 100));
    update_title();
}

void LoudnessGraphWindow::set_data(GraphData data, const QString& file) {
    file_ = file;
    panel_->set_data(std::move(data));
    update_title();
}

void LoudnessGraphWindow::relabel() {
    panel_->relabel();
    update_title();
}

void LoudnessGraphWindow::update_title() {
    QStringList parts{get_text(QStringLiteral("loudness_graph_title"))};
    if (!file_.isEmpty()) parts << loudness::base_name(file_);
    parts << get_text(QStringLiteral("app_title"));
    setWindowTitle(parts.join(QStringLiteral(" \u2013 ")));
}

void LoudnessGraphWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

void LoudnessGraphWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, as it would a dialog (the graph keeps it while it shows a place).
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace loudwise::gui
