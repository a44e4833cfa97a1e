#pragma once
// The loudness graph's own window, beside the main window: it shows the picture of the last
// analysis or normalisation and can be resized or maximised without touching the main window's
// layout. Opened by the main window's "Loudness graph" button; closing it only hides it.

#include "gui/graph/graph_panel.h"

#include <QWidget>

namespace loudwise::gui {

class LoudnessGraphWindow final : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessGraphWindow(QWidget* parent);

    LoudnessGraphPanel* panel() const { return panel_; }
    // The picture of `data`, with the shown file's name in the title.
    void set_data(GraphData data, const QString& file);
    void relabel();

signals:
    // The user closed the window (not when the application ends).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_title();

    LoudnessGraphPanel* panel_ = nullptr;
    QString file_;
};

}  // namespace loudwise::gui
