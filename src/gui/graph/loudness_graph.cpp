#include "gui/graph/loudness_graph.h"

#include "core/curve/curve_text.h"
#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/text/clock_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace loudwise::gui {

using i18n::get_text;

namespace {

constexpr double MARGIN = 8;
constexpr double LEGEND_SAMPLE = 26;  // the length of a legend's sample line
constexpr double LEGEND_GAP = 6;      // between a sample and its text
constexpr double LEGEND_SPACING = 18; // between entries
// A graph this high has room for three rows of legend, or two; a lower one for one.
constexpr double LEGEND_THREE_ROWS_HEIGHT = 300;
constexpr double LEGEND_TWO_ROWS_HEIGHT = 220;
constexpr double SHORT_TERM_WIDTH = 2.0;
constexpr double SHORT_TERM_CASING = 1.0;
constexpr double MOMENTARY_WIDTH = 1.0;
constexpr double LEVEL_LINE_WIDTH = 1.5;
constexpr double OVER_MARK = 7;
// Marks closer than this (pixels) are one mark.
constexpr double OVER_MARK_MIN_DISTANCE = 5;
// The scale keeps this much room below the quietest passage and above the loudest value.
constexpr double SCALE_ROOM_BELOW = 6;
constexpr double SCALE_ROOM_ABOVE = 3;
constexpr double SCALE_MIN_SPAN = 20;
constexpr double SCALE_TOP_LIMIT = 10;
// Arrows move the keyboard's place by this share of the file (Ctrl: ten times as far).
constexpr double KEY_STEP_SHARE = 0.01;
// The input's line, when the output's lies over it: dashes of this length (pixels).
constexpr double INPUT_DASH = 7;
constexpr double INPUT_SPACE = 4;

double floor_to(double v, double step) { return std::floor(v / step) * step; }
double ceil_to(double v, double step) { return std::ceil(v / step) * step; }

// The accessible role of the graph is a chart; its name and description are the widget's own.
class GraphAccessible final : public QAccessibleWidget {
public:
    explicit GraphAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Chart) {}
};

QAccessibleInterface* graph_accessible_factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("loudwise::gui::LoudnessGraph") && object && object->isWidgetType())
        return new GraphAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

double linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// What a caption shows of a file: its name.
QString shown_name(const QString& file) { return loudness::base_name(file); }

}  // namespace

const GraphColours& graph_colours() {
    static const GraphColours colours{
        QColor(0xff, 0xff, 0xff),  // background: the light palette's Base
        QColor(0x1f, 0x5f, 0xa8),  // input short-term: blue
        QColor(0x4f, 0x7b, 0xbd),  // input momentary: lighter blue
        QColor(0xa3, 0x3f, 0x00),  // output short-term: dark orange
        QColor(0xb8, 0x5c, 0x1e),  // output momentary: lighter orange
        QColor(0x40, 0x40, 0x40),  // target
        QColor(0xc0, 0x00, 0x1a),  // overs: red
        QColor(0x20, 0x20, 0x20),  // text
        QColor(0xdc, 0xdc, 0xdc),  // grid
        QColor(0x9a, 0x9a, 0x9a),  // frame
        30,                        // band opacity (of 255)
    };
    return colours;
}

double contrast_ratio(const QColor& a, const QColor& b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

LoudnessGraph::LoudnessGraph(QWidget* parent) : QWidget(parent) {
    static const bool factory_installed = [] {
        QAccessible::installFactory(graph_accessible_factory);
        return true;
    }();
    (void)factory_installed;
    setObjectName(QStringLiteral("loudness_graph"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("loudness_graph_hover_label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFrameShape(QFrame::Box);
    label_->setMargin(4);
    label_->setAutoFillBackground(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label_->palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    label_->setPalette(p);
    label_->hide();
    relabel();
}

void LoudnessGraph::set_data(GraphData data) {
    data_ = std::move(data);
    ++serial_;
    // The scale: from below the quietest passage to above the loudest value of every curve shown.
    double low = 0, high = -70;
    bool any = false;
    auto take = [&](double v) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
        any = true;
    };
    has_overs_ = false;
    for (int which = 0; which < 2; ++which) {
        summaries_[which] = {};
        const GraphCurve* c = curve_of(which);
        if (!c) continue;
        const curve::CurveSummary& s = summaries_[which] = curve::summarise(*c->curve, data_.ceiling_dbtp);
        has_overs_ |= s.over_count > 0;
        if (s.quietest) take(s.quietest->lufs - SCALE_ROOM_BELOW);
        if (s.range) take(s.range->low_lufs - SCALE_ROOM_BELOW);
        if (c->integrated_lufs && *c->integrated_lufs > curve::CURVE_GATE_LUFS) take(*c->integrated_lufs);
        for (const auto* values : {&c->curve->momentary_lufs, &c->curve->short_term_lufs})
            for (const float v : *values)
                if (curve::above_gate(v)) high = std::max(high, double(v) + SCALE_ROOM_ABOVE);
    }
    if (data_.target_lufs) take(*data_.target_lufs);
    if (!any) low = -60, high = 0;
    scale_.high = std::min(SCALE_TOP_LIMIT, ceil_to(high, 5));
    scale_.low = std::max(curve::CURVE_GATE_LUFS, floor_to(low, 5));
    if (scale_.high - scale_.low < SCALE_MIN_SPAN) scale_.low = scale_.high - SCALE_MIN_SPAN;
    cursor_seconds_.reset();
    cursor_curve_ = data_.output ? 1 : 0;
    update_label();
    update_description();
    update();
}

void LoudnessGraph::relabel() {
    setAccessibleName(get_text(QStringLiteral("loudness_graph_title")));
    update_description();
    update_label();
    update();
}

const GraphCurve* LoudnessGraph::curve_of(int which) const {
    const GraphCurve* c = which == 0 ? &data_.input : (data_.output ? &*data_.output : nullptr);
    return c && c->curve && !c->curve->empty() ? c : nullptr;
}

double LoudnessGraph::total_seconds() const {
    double total = 0;
    for (int which = 0; which < 2; ++which)
        if (const GraphCurve* c = curve_of(which)) total = std::max(total, c->curve->seconds());
    return std::max(total, curve::CURVE_STEP_SECONDS);
}

void LoudnessGraph::update_description() {
    if (data_.empty()) {
        setAccessibleDescription(get_text(QStringLiteral("loudness_graph_no_curve")));
        return;
    }
    const text::ClockForm form = text::clock_form_for(total_seconds());
    auto summary_of = [&](int which) { return curve::summary_text(summaries_[which], data_.ceiling_dbtp, form); };
    QString description;
    if (curve_of(1)) {
        description = get_text(QStringLiteral("loudness_graph_curve_summary"),
                               {{QStringLiteral("curve"), get_text(QStringLiteral("loudness_graph_input"))},
                                {QStringLiteral("summary"), summary_of(0)}}) +
                      QLatin1Char(' ') +
                      get_text(QStringLiteral("loudness_graph_curve_summary"),
                               {{QStringLiteral("curve"), get_text(QStringLiteral("loudness_graph_output"))},
                                {QStringLiteral("summary"), summary_of(1)}});
    } else {
        description = summary_of(0);
    }
    if (accessibleDescription() == description) return;
    setAccessibleDescription(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QSize LoudnessGraph::sizeHint() const { return {760, 300}; }
QSize LoudnessGraph::minimumSizeHint() const { return {320, 150}; }

// In order of importance: what does not fit the rows a small graph has room for is left out.
std::vector<LoudnessGraph::LegendEntry> LoudnessGraph::legend_entries() const {
    std::vector<LegendEntry> entries;
    if (data_.empty()) return entries;
    const bool both = curve_of(1) != nullptr;
    entries.push_back({get_text(QLatin1String(both ? "loudness_graph_input" : "loudness_graph_short_term")),
                       LegendSample::ShortTerm, 0});
    if (both) entries.push_back({get_text(QStringLiteral("loudness_graph_output")), LegendSample::ShortTerm, 1});
    if (data_.target_lufs)
        entries.push_back({get_text(QLatin1String(data_.album_target ? "loudness_graph_album_target" : "loudness_graph_target"),
                                    {{QStringLiteral("lufs"), curve::level_number(*data_.target_lufs)}}),
                           LegendSample::Target, 0});
    if (has_overs_)
        entries.push_back({get_text(QStringLiteral("loudness_graph_overs"),
                                    {{QStringLiteral("ceiling"), curve::level_number(data_.ceiling_dbtp)}}),
                           LegendSample::Overs, 0});
    // The ranges before the integrated values: they tell at once whether the dynamics were kept.
    for (int which = 0; which < (both ? 2 : 1); ++which)
        if (const auto& band = summaries_[which].range)
            entries.push_back({get_text(QStringLiteral("loudness_graph_range"),
                                        {{QStringLiteral("range"), curve::level_number(band->range_lu())}}),
                               LegendSample::Band, which});
    for (int which = 0; which < (both ? 2 : 1); ++which) {
        const GraphCurve& c = *curve_of(which);
        if (c.integrated_lufs && *c.integrated_lufs > curve::CURVE_GATE_LUFS)
            entries.push_back({get_text(QStringLiteral("loudness_graph_integrated"),
                                        {{QStringLiteral("lufs"), curve::level_number(*c.integrated_lufs)}}),
                               LegendSample::Integrated, which});
    }
    entries.push_back({get_text(QStringLiteral("loudness_graph_momentary")), LegendSample::Momentary, both ? 2 : 0});
    return entries;
}

// Entries flow from left to right over `width` in the rows a graph `height` high has room for.
std::vector<std::pair<LoudnessGraph::LegendEntry, QRectF>> LoudnessGraph::legend_layout(double left, double width,
                                                                                      double height) const {
    const QFontMetricsF fm(font());
    const int max_rows = height >= LEGEND_THREE_ROWS_HEIGHT ? 3 : height >= LEGEND_TWO_ROWS_HEIGHT ? 2 : 1;
    std::vector<std::pair<LegendEntry, QRectF>> placed;
    double x = 0;
    int row = 0;
    for (const LegendEntry& e : legend_entries()) {
        const double w = LEGEND_SAMPLE + LEGEND_GAP + fm.horizontalAdvance(e.text);
        if (x > 0 && x + w > width) {
            if (row + 1 >= max_rows) break;
            ++row;
            x = 0;
        }
        placed.push_back({e, QRectF(left + x, MARGIN + row * (fm.height() + 2), w, fm.height())});
        x += w + LEGEND_SPACING;
    }
    return placed;
}

int LoudnessGraph::legend_height(double width, double height) const {
    const auto placed = legend_layout(0, width, height);
    if (placed.empty()) return int(std::ceil(QFontMetricsF(font()).height()));
    return int(std::ceil(placed.back().second.bottom() - MARGIN));
}

QRectF LoudnessGraph::plot_rect_for(QSizeF size) const {
    const QFontMetricsF fm(font());
    // The unit, turned along the axis, then the levels.
    const double left = MARGIN + fm.height() + 2 + fm.horizontalAdvance(QStringLiteral("-000")) + 6;
    const double right = MARGIN + fm.horizontalAdvance(QStringLiteral("0:00")) / 2;
    const double width = std::max(10.0, size.width() - left - right);
    const double top = MARGIN + legend_height(width, size.height()) + 6;
    const double bottom = MARGIN + fm.height() + 4;
    return {left, top, width, std::max(10.0, size.height() - top - bottom)};
}

QRectF LoudnessGraph::plot_rect() const { return plot_rect_for(size()); }

double LoudnessGraph::x_of(double seconds) const {
    const QRectF plot = plot_rect();
    return plot.left() + seconds / total_seconds() * plot.width();
}

double LoudnessGraph::seconds_at(double x) const {
    const QRectF plot = plot_rect();
    return std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0) * total_seconds();
}

const LoudnessGraph::Reduced& LoudnessGraph::reduced(int which, int columns) const {
    Reduced& r = reduced_[which];
    if (r.columns == columns && r.serial == serial_) return r;
    const curve::LoudnessCurve& c = *curve_of(which)->curve;
    r.columns = columns;
    r.serial = serial_;
    r.short_term = curve::reduce_to_columns(c.short_term_lufs, columns);
    r.momentary = curve::reduce_to_columns(c.momentary_lufs, columns);
    return r;
}

namespace {

// How a curve's line is drawn: its colour and width, and for a dashed one the lengths of its dashes
// and of the spaces between them (in pixels).
struct LineStyle {
    QColor colour;
    double width = 1;
    double dash = 0;  // 0: solid
    double space = 0;
};

// The points as one line, broken at every gap. Where each point stands for a column of many values
// (`dense`), the line is a bar per column from its lowest to its highest value, reaching to the
// column before so that a step stays joined: a thousand bars fill at once, where a stroked line that
// turns at every pixel costs tens of milliseconds. Otherwise the points are joined by a smooth line.
void draw_line(QPainter& p, const std::vector<curve::CurvePoint>& points, bool dense, double left,
               double column_width, const std::function<double(double)>& y_of, const LineStyle& style) {
    if (dense) {
        // On whole device pixels: the raster engine fills those as spans, where a fractional
        // rectangle would go through its path filling.
        const QTransform to_device = p.deviceTransform();
        const QTransform from_device = to_device.inverted();
        std::vector<QRectF> bars;
        bars.reserve(points.size());
        // Bars side by side make a flat stretch as thick as the line (their height); wider ones
        // would only paint over each other, which at 2x costs more than the rest of the picture.
        const double bar_width = std::max(column_width, style.width / 2);
        const double period = style.dash + style.space;
        bool joined = false;
        double last_top = 0, last_bottom = 0;
        for (const curve::CurvePoint& point : points) {
            if (point.gap()) {
                joined = false;
                continue;
            }
            const double x = left + point.column * column_width;
            double top = y_of(point.high), bottom = y_of(point.low);
            const double own_top = top, own_bottom = bottom;
            if (joined) {
                if (last_bottom < top) top = last_bottom;
                if (last_top > bottom) bottom = last_top;
            }
            joined = true;
            last_top = own_top;
            last_bottom = own_bottom;
            if (style.dash > 0 && std::fmod(x - left, period) >= style.dash) continue;
            const QRect device =
                to_device.mapRect(QRectF(x - bar_width / 2, top - style.width / 2, bar_width, bottom - top + style.width))
                    .toAlignedRect();
            bars.push_back(from_device.mapRect(QRectF(device)));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(style.colour);
        p.drawRects(bars.data(), int(bars.size()));
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, true);
        return;
    }
    QPen pen(style.colour, style.width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);
    if (style.dash > 0) pen.setDashPattern({style.dash / style.width, style.space / style.width});
    p.setPen(pen);
    QPolygonF run;
    auto flush = [&] {
        if (run.size() == 1) run << run.first() + QPointF(0.5, 0);  // a lone value still shows
        if (!run.isEmpty()) p.drawPolyline(run);
        run.clear();
    };
    for (const curve::CurvePoint& point : points) {
        if (point.gap())
            flush();
        else
            run << QPointF(left + point.column * column_width, y_of(point.low));
    }
    flush();
}

// The mark of an over, a triangle pointing down, filled or hollow, for a picture at `scale`.
QImage over_mark(const QColor& colour, bool filled, qreal scale) {
    const double side = OVER_MARK + 2;
    QImage image(QSize(int(std::ceil(side * scale)), int(std::ceil(side * scale))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, 1.5));
    p.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawPolygon(QPolygonF{{QPointF(1, 1), QPointF(1 + OVER_MARK, 1), QPointF(1 + OVER_MARK / 2, 1 + OVER_MARK)}});
    return image;
}

}  // namespace

void LoudnessGraph::paint(QPainter& p, QSizeF size, qreal device_scale) const {
    const GraphColours& colours = graph_colours();
    const QFontMetricsF fm(font());
    p.fillRect(QRectF(QPointF(0, 0), size), colours.background);
    p.setFont(font());
    const QRectF plot = plot_rect_for(size);
    p.setPen(QPen(colours.frame, 1));
    p.drawRect(plot.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (data_.empty()) {
        p.setPen(colours.text);
        p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, get_text(QStringLiteral("loudness_graph_no_curve")));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const double total = total_seconds();
    const double span = scale_.high - scale_.low;
    auto y_of = [&](double lufs) { return plot.top() + (scale_.high - lufs) / span * plot.height(); };
    auto x_of_time = [&](double seconds) { return plot.left() + seconds / total * plot.width(); };
    const bool both = curve_of(1) != nullptr;
    const QColor short_colour[2] = {colours.input_short_term, colours.output_short_term};
    const QColor momentary_colour[2] = {colours.input_momentary, colours.output_momentary};

    // Bands of the loudness range, under everything.
    for (int which = 0; which < 2; ++which) {
        const GraphCurve* c = curve_of(which);
        if (!c) continue;
        if (const auto& band = summaries_[which].range) {
            QColor fill = short_colour[which];
            fill.setAlpha(colours.band_alpha);
            const double top = y_of(band->high_lufs), bottom = y_of(band->low_lufs);
            p.fillRect(QRectF(plot.left(), top, x_of_time(c->curve->seconds()) - plot.left(), std::max(1.0, bottom - top)),
                       fill);
        }
    }

    // Grid and level labels.
    const double level_step = plot.height() / (span / 5) >= fm.height() * 1.6 ? 5
                              : plot.height() / (span / 10) >= fm.height() * 1.6 ? 10
                                                                                  : 20;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (double level = ceil_to(scale_.low, level_step); level <= scale_.high + 1e-9; level += level_step) {
        const double y = std::round(y_of(level));
        p.setPen(QPen(colours.grid, 1));
        if (y > plot.top() + 0.5 && y < plot.bottom() - 0.5) p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(colours.text);
        p.drawText(QRectF(0, y - fm.height() / 2, plot.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(level, 'f', 0));
    }
    p.save();
    p.translate(MARGIN, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignCenter, QStringLiteral("LUFS"));
    p.restore();

    // Time marks: the smallest step whose labels do not crowd one another.
    const text::ClockForm form = text::clock_form_for(total);
    static constexpr double STEPS[] = {0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    const double label_width = fm.horizontalAdvance(text::clock_text(total, form, 0)) + 24;
    double time_step = STEPS[std::size(STEPS) - 1];
    for (const double s : STEPS)
        if (s / total * plot.width() >= label_width) {
            time_step = s;
            break;
        }
    for (double t = 0; t <= total + 1e-9; t += time_step) {
        const double x = std::round(x_of_time(t));
        p.setPen(QPen(colours.grid, 1));
        if (x > plot.left() + 0.5 && x < plot.right() - 0.5) p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(colours.text);
        const QString label = text::clock_text(t, form, time_step < 1 ? 1 : 0);
        const double w = fm.horizontalAdvance(label);
        p.drawText(QRectF(std::min(x - w / 2, size.width() - MARGIN - w), plot.bottom() + 3, w + 1, fm.height()),
                   Qt::AlignCenter, label);
    }
    p.setRenderHint(QPainter::Antialiasing, true);

    p.save();
    p.setClipRect(plot);
    // Momentary lines behind, then the levels, then the short-term lines (the output's on top).
    // One column per device pixel over the time each curve spans.
    const int columns = std::max(1, int(std::lround(plot.width() * device_scale)));
    struct Drawn {
        const Reduced* reduced;
        bool dense;
        double column_width;
    };
    auto drawn = [&](int which) {
        const curve::LoudnessCurve& c = *curve_of(which)->curve;
        const int own = std::max(1, int(std::lround(columns * c.seconds() / total)));
        return Drawn{&reduced(which, own), c.size() > std::size_t(own), (x_of_time(c.seconds()) - plot.left()) / own};
    };
    for (int which = 0; which < 2; ++which) {
        if (!curve_of(which)) continue;
        const Drawn d = drawn(which);
        draw_line(p, d.reduced->momentary, d.dense, plot.left(), d.column_width, y_of,
                  {momentary_colour[which], MOMENTARY_WIDTH});
    }
    if (data_.target_lufs) {
        p.setPen(QPen(colours.target, LEVEL_LINE_WIDTH));
        const double y = y_of(*data_.target_lufs);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (int which = 0; which < 2; ++which) {
        const GraphCurve* c = curve_of(which);
        if (!c || !c->integrated_lufs || *c->integrated_lufs <= curve::CURVE_GATE_LUFS) continue;
        p.setPen(QPen(short_colour[which], LEVEL_LINE_WIDTH, Qt::DashDotLine));
        const double y = y_of(*c->integrated_lufs);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (int which = 0; which < 2; ++which) {
        if (!curve_of(which)) continue;
        const Drawn d = drawn(which);
        // A casing of the background's colour keeps the line clear of the momentary lines behind it.
        draw_line(p, d.reduced->short_term, d.dense, plot.left(), d.column_width, y_of,
                  {colours.background, SHORT_TERM_WIDTH + 2 * SHORT_TERM_CASING});
        LineStyle style{short_colour[which], SHORT_TERM_WIDTH};
        if (both && which == 0) style.dash = INPUT_DASH, style.space = INPUT_SPACE;
        draw_line(p, d.reduced->short_term, d.dense, plot.left(), d.column_width, y_of, style);
    }
    p.restore();

    // Overs: a triangle pointing down from the top edge; the input's hollow when both are shown.
    // One mark is drawn once and then copied to every place (a file can have thousands).
    for (int which = 0; which < 2; ++which) {
        const GraphCurve* c = curve_of(which);
        if (!c) continue;
        const QImage mark = over_mark(colours.overs, !(both && which == 0), device_scale);
        double last_x = -1e9;
        for (const curve::Over& over : curve::overs(c->curve->true_peak_dbtp, data_.ceiling_dbtp)) {
            const double x = x_of_time(curve::time_of(over.first));
            if (x - last_x < OVER_MARK_MIN_DISTANCE) continue;
            last_x = x;
            p.drawImage(QPointF(x - OVER_MARK / 2 - 1, plot.top()), mark);
        }
    }

    // The cursor, only on the screen.
    if (cursor_seconds_) {
        const double x = x_of_time(*cursor_seconds_);
        p.setPen(QPen(colours.target, 1, Qt::DotLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        for (int which = 0; which < 2; ++which) {
            const GraphCurve* c = curve_of(which);
            if (!c) continue;
            const std::size_t i = curve::index_at(*cursor_seconds_, c->curve->size());
            const float v = c->curve->short_term_lufs[i];
            if (!curve::above_gate(v)) continue;
            p.setPen(QPen(short_colour[which], 1.5));
            p.setBrush(which == cursor_curve_ ? QBrush(short_colour[which]) : QBrush(colours.background));
            p.drawEllipse(QPointF(x_of_time(curve::time_of(i)), y_of(v)), 3.5, 3.5);
        }
        p.setBrush(Qt::NoBrush);
    }

    // The legend above the plot: each entry's sample drawn as the thing it names.
    auto line = [&p](const QPen& pen, QRectF r, double dy = 0) {
        p.setPen(pen);
        p.drawLine(QPointF(r.left(), r.center().y() + dy), QPointF(r.right(), r.center().y() + dy));
    };
    for (const auto& [e, box] : legend_layout(plot.left(), plot.width(), size.height())) {
        const QRectF r(box.left(), box.top(), LEGEND_SAMPLE, box.height());
        switch (e.sample) {
        case LegendSample::ShortTerm: {
            QPen pen(short_colour[e.which], SHORT_TERM_WIDTH);
            pen.setCapStyle(Qt::FlatCap);
            if (both && e.which == 0) pen.setDashPattern({INPUT_DASH / SHORT_TERM_WIDTH, INPUT_SPACE / SHORT_TERM_WIDTH});
            line(pen, r);
            break;
        }
        case LegendSample::Momentary:
            if (e.which == 2) {  // both curves' momentary lines
                line(QPen(momentary_colour[0], MOMENTARY_WIDTH), r, -2);
                line(QPen(momentary_colour[1], MOMENTARY_WIDTH), r, 2);
            } else {
                line(QPen(momentary_colour[0], MOMENTARY_WIDTH), r);
            }
            break;
        case LegendSample::Band: {
            QColor fill = short_colour[e.which];
            fill.setAlpha(colours.band_alpha * 2);  // a small swatch needs more to be seen
            p.fillRect(r.adjusted(0, 2, 0, -2), fill);
            break;
        }
        case LegendSample::Integrated: line(QPen(short_colour[e.which], LEVEL_LINE_WIDTH, Qt::DashDotLine), r); break;
        case LegendSample::Target: line(QPen(colours.target, LEVEL_LINE_WIDTH), r); break;
        case LegendSample::Overs: {
            const QPointF c = r.center();
            QPolygonF mark;
            mark << QPointF(c.x() - OVER_MARK / 2, c.y() - OVER_MARK / 2) << QPointF(c.x() + OVER_MARK / 2, c.y() - OVER_MARK / 2)
                 << QPointF(c.x(), c.y() + OVER_MARK / 2);
            p.setPen(QPen(colours.overs, 1.5));
            p.setBrush(colours.overs);
            p.drawPolygon(mark);
            p.setBrush(Qt::NoBrush);
            break;
        }
        }
        p.setPen(colours.text);
        p.drawText(QRectF(r.right() + LEGEND_GAP, box.top(), box.width(), box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   e.text);
    }
}

void LoudnessGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, size(), devicePixelRatioF());
}

QImage LoudnessGraph::picture(qreal scale) const {
    scale = std::max<qreal>(1, scale);
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    // Without the cursor: a picture shows the file, not where the pointer was.
    LoudnessGraph* self = const_cast<LoudnessGraph*>(this);
    const std::optional<double> cursor = cursor_seconds_;
    self->cursor_seconds_.reset();
    paint(p, size(), scale);
    self->cursor_seconds_ = cursor;
    return image;
}

int LoudnessGraph::curve_near(double seconds, double y) const {
    const GraphCurve* out = curve_of(1);
    if (!out) return 0;
    const QRectF plot = plot_rect();
    const double span = scale_.high - scale_.low;
    double distance[2] = {1e9, 1e9};
    for (int which = 0; which < 2; ++which) {
        const GraphCurve* c = curve_of(which);
        const float v = c->curve->short_term_lufs[curve::index_at(seconds, c->curve->size())];
        if (curve::above_gate(v)) distance[which] = std::abs(plot.top() + (scale_.high - v) / span * plot.height() - y);
    }
    return distance[0] < distance[1] ? 0 : 1;
}

QString LoudnessGraph::hover_text() const { return label_->isVisible() || cursor_seconds_ ? label_->text() : QString(); }

void LoudnessGraph::update_label() {
    if (!cursor_seconds_ || data_.empty()) {
        label_->hide();
        return;
    }
    const double total = total_seconds();
    const text::ClockForm form = text::clock_form_for(total);
    const GraphCurve* chosen = curve_of(cursor_curve_) ? curve_of(cursor_curve_) : &data_.input;
    const std::size_t chosen_index = curve::index_at(*cursor_seconds_, chosen->curve->size());
    QStringList lines{text::clock_text(curve::time_of(chosen_index), form, 1)};
    if (curve_of(1)) {
        for (int which = 0; which < 2; ++which) {
            const GraphCurve* c = curve_of(which);
            lines << get_text(QStringLiteral("loudness_graph_hover_curve"),
                              {{QStringLiteral("curve"),
                                get_text(QLatin1String(which == 0 ? "loudness_graph_input" : "loudness_graph_output"))},
                               {QStringLiteral("values"),
                                curve::values_text(*c->curve, curve::index_at(*cursor_seconds_, c->curve->size()))}});
        }
    } else {
        lines << curve::values_text(*data_.input.curve, chosen_index);
    }
    lines << get_text(QStringLiteral("loudness_graph_hover_play"),
                      {{QStringLiteral("file"), shown_name(chosen->file)},
                       {QStringLiteral("time"), text::clock_text(curve::time_of(chosen_index), form, 1)}});
    label_->setText(lines.join(QLatin1Char('\n')));
    label_->adjustSize();
    const QRectF plot = plot_rect();
    const double x = x_of(*cursor_seconds_);
    double left = x + 12;
    if (left + label_->width() > width() - 2) left = x - 12 - label_->width();
    // Above or below in the plot, away from the line it reads.
    const float v = chosen->curve->short_term_lufs[chosen_index];
    const double y = curve::above_gate(v) ? plot.top() + (scale_.high - v) / (scale_.high - scale_.low) * plot.height()
                                          : plot.bottom();
    const double top = y > plot.center().y() ? plot.top() + 4 : plot.bottom() - 4 - label_->height();
    label_->move(int(std::max(2.0, left)), int(std::max(2.0, top)));
    label_->show();
    label_->raise();
}

void LoudnessGraph::place_cursor(std::optional<double> seconds, int which) {
    if (data_.empty()) seconds.reset();
    if (seconds) seconds = std::clamp(*seconds, 0.0, total_seconds());
    cursor_seconds_ = seconds;
    cursor_curve_ = curve_of(which) ? which : 0;
    update_label();
    update();
}

void LoudnessGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (data_.empty() || !plot_rect().adjusted(-4, -4, 4, 4).contains(at)) {
        place_cursor(std::nullopt, cursor_curve_);
        return;
    }
    const double seconds = seconds_at(at.x());
    place_cursor(seconds, curve_near(seconds, at.y()));
}

void LoudnessGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || data_.empty() || !plot_rect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const double seconds = seconds_at(event->position().x());
    place_cursor(seconds, curve_near(seconds, event->position().y()));
    const GraphCurve* c = curve_of(cursor_curve_);
    if (!c) return;
    emit play_requested(c->file, curve::time_of(curve::index_at(seconds, c->curve->size())));
}

void LoudnessGraph::leaveEvent(QEvent* event) {
    if (!hasFocus()) place_cursor(std::nullopt, cursor_curve_);
    QWidget::leaveEvent(event);
}

void LoudnessGraph::focusOutEvent(QFocusEvent* event) {
    if (!underMouse()) place_cursor(std::nullopt, cursor_curve_);
    QWidget::focusOutEvent(event);
}

void LoudnessGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (cursor_seconds_) update_label();
}

void LoudnessGraph::keyPressEvent(QKeyEvent* event) {
    if (data_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double total = total_seconds();
    const double step =
        std::max(curve::CURVE_STEP_SECONDS, total * KEY_STEP_SHARE * (event->modifiers() & Qt::ControlModifier ? 10 : 1));
    const double at = cursor_seconds_.value_or(0);
    switch (event->key()) {
    case Qt::Key_Left: place_cursor(cursor_seconds_ ? at - step : 0.0, cursor_curve_); break;
    case Qt::Key_Right: place_cursor(cursor_seconds_ ? at + step : 0.0, cursor_curve_); break;
    case Qt::Key_Home: place_cursor(0.0, cursor_curve_); break;
    case Qt::Key_End: place_cursor(total, cursor_curve_); break;
    case Qt::Key_Up:
    case Qt::Key_Down: place_cursor(at, cursor_curve_ == 0 ? 1 : 0); break;
    case Qt::Key_Escape:
        if (!cursor_seconds_) {  // nothing to put away: the window's Escape
            QWidget::keyPressEvent(event);
            return;
        }
        place_cursor(std::nullopt, cursor_curve_);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const GraphCurve* c = curve_of(cursor_curve_);
        if (!c) break;
        place_cursor(at, cursor_curve_);
        emit play_requested(c->file, curve::time_of(curve::index_at(at, c->curve->size())));
        break;
    }
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace loudwise::gui
