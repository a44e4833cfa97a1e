// Figures for the loudness graph: the repaint time of a three-hour file (108,000 values per curve),
// offscreen, with one curve (an analysis) and with two (a normalisation's input and output).
// Printed for the first paint after the data arrived (the reduction to pixel columns included), for
// repaints with the reduction kept, and for repaints after a change of size (the reduction done
// again). --png FILE.png also saves both pictures (FILE-analysis.png, FILE-normalised.png), to look at them.
//
// --input FILE.csv (and --output FILE.csv) take the curves from files as loudwise-cli --curve writes
// them, in place of the generated three hours.
//
// Options: --hours H (3)   --width W (1200)   --height H (420)   --runs N (50)   --png FILE
//          --input FILE.csv   --output FILE.csv

#include "bench_support.h"
#include "csv_reader.h"
#include "core/i18n/catalogue.h"
#include "core/i18n/language.h"
#include "work_dir.h"
#include "gui/graph/graph_panel.h"
#include "gui/startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

using namespace loudwise;

namespace {

// Something like a programme: a quiet opening, then passages that change level every half minute,
// with the momentary loudness wandering around the short-term and a few peaks near full scale.
std::shared_ptr<curve::LoudnessCurve> programme(double hours, double gain_db, unsigned seed) {
    auto c = std::make_shared<curve::LoudnessCurve>();
    const auto n = std::size_t(hours * 3600 / curve::CURVE_STEP_SECONDS);
    std::mt19937 random(seed);
    std::normal_distribution<float> wobble(0, 2.5f);
    std::uniform_real_distribution<float> level(-22, -12);
    float passage = -34, short_term = -60;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 600 && i % 300 == 0) passage = level(random);
        short_term += (passage - short_term) * 0.03f;
        const float momentary = short_term + wobble(random);
        const bool pause = i % 18000 > 17900;  // a few seconds of silence every half hour
        c->short_term_lufs.push_back(pause ? -std::numeric_limits<float>::infinity() : short_term + float(gain_db));
        c->momentary_lufs.push_back(pause ? -std::numeric_limits<float>::infinity() : momentary + float(gain_db));
        c->true_peak_dbtp.push_back(pause ? -std::numeric_limits<float>::infinity()
                                          : momentary + 9 + std::abs(wobble(random)) + float(gain_db));
    }
    return c;
}

// A curve read back from its CSV form; an empty field is a value below the gate.
std::shared_ptr<curve::LoudnessCurve> read_curve(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::die(QStringLiteral("cannot read %1").arg(path));
    auto c = std::make_shared<curve::LoudnessCurve>();
    const QList<QStringList> records = testing::parse_csv(file.readAll());
    auto value = [](const QString& field) {
        return field.isEmpty() ? -std::numeric_limits<float>::infinity() : field.toFloat();
    };
    for (qsizetype i = 1; i < records.size(); ++i) {
        if (records[i].size() != 4) bench::die(QStringLiteral("%1: record %2 is not four fields").arg(path).arg(i));
        c->momentary_lufs.push_back(value(records[i][1]));
        c->short_term_lufs.push_back(value(records[i][2]));
        c->true_peak_dbtp.push_back(value(records[i][3]));
    }
    return c;
}

std::shared_ptr<curve::LoudnessCurve> shifted(const curve::LoudnessCurve& from, float gain_db) {
    auto c = std::make_shared<curve::LoudnessCurve>(from);
    for (auto* values : {&c->momentary_lufs, &c->short_term_lufs, &c->true_peak_dbtp})
        for (float& v : *values) v += gain_db;
    return c;
}

struct Figures {
    double first_ms = 0, median_ms = 0, worst_ms = 0, resized_ms = 0;
};

double time_repaint(QWidget& w) {
    QElapsedTimer t;
    t.start();
    w.repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

Figures measure(gui::LoudnessGraphPanel& panel, const gui::GraphData& data, int runs, QSize size) {
    Figures f;
    gui::LoudnessGraph* graph = panel.graph();
    panel.set_data(data);
    f.first_ms = time_repaint(*graph);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(time_repaint(*graph));
    std::sort(times.begin(), times.end());
    f.median_ms = times[times.size() / 2];
    f.worst_ms = times.back();
    std::vector<double> resized;
    for (int i = 0; i < std::max(5, runs / 5); ++i) {
        panel.resize(size + QSize(i % 2 ? 7 : 0, 0));
        QCoreApplication::processEvents();
        resized.push_back(time_repaint(*graph));
    }
    std::sort(resized.begin(), resized.end());
    f.resized_ms = resized[resized.size() / 2];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("loudwise_graph_bench"));
    gui::apply_application_look();
    // The legend's and label's texts, as the window shows them.
    QDir::setCurrent(testing::source_dir());
    i18n::load_language(QStringLiteral("en_US"));
    double hours = 3;
    int width = 1200, height = 420, runs = 50;
    QString png, input_csv, output_csv;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == QLatin1String("--hours")) hours = value.toDouble();
        else if (name == QLatin1String("--width")) width = value.toInt();
        else if (name == QLatin1String("--height")) height = value.toInt();
        else if (name == QLatin1String("--runs")) runs = value.toInt();
        else if (name == QLatin1String("--png")) png = value;
        else if (name == QLatin1String("--input")) input_csv = value;
        else if (name == QLatin1String("--output")) output_csv = value;
        else bench::die(QStringLiteral("unknown option %1").arg(name));
    }
    if (hours <= 0 || width < 100 || height < 100 || runs < 1) bench::die(QStringLiteral("bad options"));

    gui::LoudnessGraphPanel panel;
    const QSize size(width, height);
    panel.resize(size);
    panel.show();
    QCoreApplication::processEvents();

    gui::GraphData one;
    one.input = {input_csv.isEmpty() ? programme(hours, 0, 1) : read_curve(input_csv), QStringLiteral("programme.wav"),
                 -17.5};
    one.target_lufs = -14;
    one.ceiling_dbtp = -1;
    gui::GraphData two = one;
    // Without an output of its own, the input 3.5 dB louder stands for one.
    two.output = gui::GraphCurve{output_csv.isEmpty() ? shifted(*one.input.curve, 3.5f) : read_curve(output_csv),
                                 QStringLiteral("programme-Normalized.wav"), -14.0};

    const std::size_t values = one.input.curve->size();
    std::printf("loudness graph, %.2f h (%zu values per curve), %dx%d at %.0fx, %d repaints\n",
                double(values) * curve::CURVE_STEP_SECONDS / 3600, values, width,
                height, panel.devicePixelRatioF(), runs);
    std::printf("%-24s %10s %10s %10s %12s\n", "", "first ms", "median ms", "worst ms", "resized ms");
    const QString base = png.endsWith(QLatin1String(".png")) ? png.chopped(4) : png;
    for (const auto& [name, data, suffix] : {std::tuple{"analysis (one curve)", &one, "-analysis.png"},
                                             std::tuple{"normalised (two)", &two, "-normalised.png"}}) {
        const Figures f = measure(panel, *data, runs, size);
        std::printf("%-24s %10.2f %10.2f %10.2f %12.2f\n", name, f.first_ms, f.median_ms, f.worst_ms, f.resized_ms);
        if (png.isEmpty()) continue;
        panel.resize(size);
        QString error;
        if (!gui::write_png(panel.picture(), base + QLatin1String(suffix), &error)) bench::die(error);
        std::printf("picture: %s\n", qPrintable(base + QLatin1String(suffix)));
    }
    return 0;
}
