#pragma once
// The loudness graph with what is done with its picture: "Save picture…" writes it as a PNG file
// (chosen through the desktop seam), "Copy" puts it on the clipboard. Both are also in the graph's
// context menu and on its keys (Ctrl+S, Ctrl+C).

#include "gui/graph/loudness_graph.h"

#include <QWidget>

class QAction;
class QPushButton;

namespace loudwise::gui {

// Writes `image` as a PNG file, whole or not at all. False with the reason in `error`.
bool write_png(const QImage& image, const QString& path, QString* error);

class LoudnessGraphPanel final : public QWidget {
    Q_OBJECT
public:
    // The buttons' underlined letters: their own, or none in a window whose controls hold them all
    // already (the keys and the context menu do the same there).
    enum class Mnemonics { Own, None };
    // The buttons below the graph, or beside it (where height is scarce).
    enum class Buttons { Below, Beside };
    explicit LoudnessGraphPanel(QWidget* parent = nullptr, Mnemonics mnemonics = Mnemonics::Own,
                                Buttons buttons = Buttons::Below);

    LoudnessGraph* graph() const { return graph_; }
    void set_data(GraphData data);
    QPushButton* save_button() const { return save_button_; }
    QPushButton* copy_button() const { return copy_button_; }
    void relabel();

    // The picture as the screen shows it (at least twice the widget's size on a plain screen, so it
    // stays sharp in a document).
    QImage picture() const;
    void save_picture();
    void copy_picture();

private:
    void update_enabled();

    Mnemonics mnemonics_;
    LoudnessGraph* graph_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* copy_button_ = nullptr;
    QAction* save_action_ = nullptr;
    QAction* copy_action_ = nullptr;
};

}  // namespace loudwise::gui
