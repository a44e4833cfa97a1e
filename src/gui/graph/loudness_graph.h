#pragma once
// The loudness graph: a file's loudness over time, drawn with QPainter. Time runs across, LUFS up;
// the short-term loudness is the main line, the momentary a thinner, lighter one behind it, the
// loudness range a shaded band, the integrated loudness a dash-dot line, the target a solid one,
// and a mark stands wherever the true peak passes the ceiling. After a normalisation the output's
// curve lies over the input's (solid over dashed, in two colours, with a legend).
//
// Pointing shows the time and the values there; a click (or Enter at the keyboard's place) asks
// to play the file from that moment. Drawing costs what the width does: each curve is brought down
// to one pair of values per pixel column, kept until the size or the data change.

#include "core/curve/curve_columns.h"
#include "core/curve/curve_set.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace loudwise::gui {

// The picture's data: the core's set of curves (core/curve/curve_set.h).
using GraphCurve = curve::ShownCurve;
using GraphData = curve::CurveSet;

// The colours of the graph, all on the white of the plot (the light palette's Base). The lines and
// marks keep a contrast of at least 3:1 there and on the range bands' tints.
struct GraphColours {
    QColor background;
    QColor input_short_term, input_momentary;
    QColor output_short_term, output_momentary;
    QColor target, overs, text, grid, frame;
    int band_alpha = 0;  // the bands are the short-term colours at this opacity
};
const GraphColours& graph_colours();

// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrast_ratio(const QColor& a, const QColor& b);

class LoudnessGraph final : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessGraph(QWidget* parent = nullptr);

    void set_data(GraphData data);
    const GraphData& data() const { return data_; }
    // Takes the catalogue's texts again (legend, label, accessible name and description).
    void relabel();

    // The graph as it stands, `scale` device pixels to one of the widget's (a PNG, the clipboard).
    QImage picture(qreal scale) const;

    // The pointer's (or the keyboard's) place, with what the label shows there. Empty when none.
    std::optional<double> cursor_seconds() const { return cursor_seconds_; }
    QString hover_text() const;
    // Where `seconds` lies across the widget, and back; the plot's rectangle in widget coordinates.
    double x_of(double seconds) const;
    double seconds_at(double x) const;
    QRectF plot_rect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void play_requested(const QString& file, double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Reduced {
        int columns = -1;
        quint64 serial = 0;
        std::vector<curve::CurvePoint> short_term, momentary;
    };
    struct Scale {
        double low = -40, high = 0;
    };

    void paint(QPainter& p, QSizeF size, qreal device_scale) const;
    QRectF plot_rect_for(QSizeF size) const;
    double total_seconds() const;
    const Reduced& reduced(int which, int columns) const;
    void place_cursor(std::optional<double> seconds, int which);
    void update_label();
    void update_description();
    // 0 the input, 1 the output: the curve a click at `y` means (the one whose line lies nearer).
    int curve_near(double seconds, double y) const;
    const GraphCurve* curve_of(int which) const;
    enum class LegendSample { ShortTerm, Momentary, Band, Integrated, Target, Overs };
    struct LegendEntry {
        QString text;
        LegendSample sample;
        int which;  // 0 the input, 1 the output (2: the momentary lines of both)
    };
    std::vector<LegendEntry> legend_entries() const;
    std::vector<std::pair<LegendEntry, QRectF>> legend_layout(double left, double width, double height) const;
    int legend_height(double width, double height) const;

    GraphData data_;
    curve::CurveSummary summaries_[2];
    bool has_overs_ = false;
    quint64 serial_ = 0;
    Scale scale_;
    mutable Reduced reduced_[2];
    std::optional<double> cursor_seconds_;
    int cursor_curve_ = 0;
    QLabel* label_ = nullptr;
};

}  // namespace loudwise::gui
