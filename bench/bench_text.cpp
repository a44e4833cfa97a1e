// How the readers of a tool's output grow with its size: each reader is timed on an input of n units
// and of k times n (best of a few runs each), and the ratio of the two times is printed. A reader
// that is linear gives a ratio near k; one that searches again or copies per unit gives near k * k.
//
//   (a) the line splitter: 100,000 progress lines, whole or in 4 KiB chunks
//   (b) the analysis result search: 100,000 braces before or after the result, and 100 unfinished
//       results of 1,000 braces each
//   (c) the pipe's description and the attached-picture search: 200,000 pairs of lines with both markers
//
// Options: --runs N (default 5)   --factor K (default 4)

#include "core/loudness/analysis_result.h"
#include "core/loudness/meter.h"
#include "core/meter/pcm_measurement.h"
#include "core/tools/line_splitter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace loudwise::loudness;
using namespace loudwise::tools;

namespace {

struct Options {
    int runs = 5;
    int factor = 4;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "loudwise_text_bench: %s (use --runs N, --factor K)\n", why);
    std::exit(2);
}

Options parse_options(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); i += 2) {
        bool ok = false;
        const int value = args.value(i + 1).toInt(&ok);
        if (!ok || value < 1) usage("bad or missing value");
        if (args[i] == QLatin1String("--runs")) o.runs = value;
        else if (args[i] == QLatin1String("--factor")) o.factor = value;
        else usage("unknown option");
    }
    if (o.factor < 2) usage("the factor must be at least 2");
    return o;
}

// The best of `runs` times of `work` on an input built once, in milliseconds. `work` returns a count
// that is printed, so the compiler cannot drop the work and a wrong reading shows.
double best_ms(int runs, const std::function<qsizetype()>& work, qsizetype* count) {
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        *count = work();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// One row: the reader on n and on k * n units, and the ratio of the times.
template <typename Input>
void row(const Options& o, const char* name, int n, const std::function<Input(int)>& make,
         const std::function<qsizetype(const Input&)>& read) {
    const Input small = make(n);
    const Input large = make(n * o.factor);
    qsizetype small_count = 0, large_count = 0;
    const double a = best_ms(o.runs, [&] { return read(small); }, &small_count);
    const double b = best_ms(o.runs, [&] { return read(large); }, &large_count);
    std::printf("%-44s n %8d: %8.2f ms (%lld)   %dn: %8.2f ms (%lld)   ratio %5.2f (linear %d)\n", name, n, a,
                static_cast<long long>(small_count), o.factor, b, static_cast<long long>(large_count),
                a > 0 ? b / a : 0.0, o.factor);
}

QByteArray progress_lines(int count, const QByteArray& end) {
    QByteArray stream;
    for (int i = 0; i < count; ++i)
        stream += "size=    " + QByteArray::number(i) + "kB time=00:00:02.97 bitrate= 1411.2kbits/s" + end;
    return stream;
}

qsizetype split(const QByteArray& stream, qsizetype chunk_size) {
    if (chunk_size == 0) chunk_size = stream.size();
    LineSplitter splitter;
    qsizetype lines = 0;
    for (qsizetype at = 0; at < stream.size(); at += chunk_size)
        lines += splitter.feed(QByteArrayView(stream).sliced(at, qMin(chunk_size, stream.size() - at))).size();
    return lines;
}

const QString RESULT_BLOCK = QStringLiteral("{\n\"input_i\" : \"-23.0\",\n\"input_tp\" : \"-2.0\",\n"
                                            "\"input_lra\" : \"1.0\"\n}\n");

qsizetype found(const QString& output) { return extract_analysis_result(output) ? 1 : 0; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse_options(app.arguments());
    std::printf("best of %d runs each; the count read is in brackets\n", o.runs);

    using Bytes = QByteArray;
    row<Bytes>(o, "(a) line splitter, LF lines, one chunk", 100000,
               [](int n) { return progress_lines(n, "\n"); }, [](const Bytes& s) { return split(s, 0); });
    row<Bytes>(o, "(a) line splitter, CR lines, one chunk", 100000,
               [](int n) { return progress_lines(n, "\r"); }, [](const Bytes& s) { return split(s, 0); });
    row<Bytes>(o, "(a) line splitter, CRLF lines, 4 KiB chunks", 100000,
               [](int n) { return progress_lines(n, "\r\n"); }, [](const Bytes& s) { return split(s, 4096); });

    row<QString>(o, "(b) result search, braces after the result", 100000,
                 [](int n) { return RESULT_BLOCK + QString(n, u'{'); }, found);
    row<QString>(o, "(b) result search, braces before the result", 100000,
                 [](int n) { return QString(n, u'{') + RESULT_BLOCK; }, found);
    row<QString>(o, "(b) result search, unfinished results", 100,
                 [](int n) { return (QStringLiteral("{\"input_i\":") + QString(1000, u'{')).repeated(n); }, found);

    row<QString>(o, "(c) pipe's description and picture, marker lines", 200000,
                 [](int n) {
                     return QStringLiteral("Output #0, f32le, to 'pipe:2':\nStream #0:9: Audio: (attached pic) x\n").repeated(n);
                 },
                 [](const QString& s) {
                     loudwise::meter::PcmMeasurement pcm;
                     for (const QStringView line : QStringView(s).split(u'\n')) pcm.take_line(line);
                     return qsizetype(pcm.format() ? 1 : 0) + attached_picture_stream(s).size();
                 });
    return 0;
}
