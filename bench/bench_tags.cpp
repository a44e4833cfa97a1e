// What writing the loudness tags costs against the measurement that comes before it, per format:
// for one generated M-minute file of each format (stereo pink noise at 48 kHz, with a title and,
// where the format carries one, a 64x64 cover), the median wall time of the engine's analysis job
// (the real ffmpeg) and of a forced tagging (copy, tags, read-back, replace), over N runs each.
//   format  measure_s  tag_ms  tag/measure
// Usage: loudwise_tags_bench [--minutes M] [--runs N] [--keep DIR]   (run through bench/tags_bench.sh)

#include "core/jobs/workers.h"
#include "core/tags/loudness_tags.h"
#include "core/tools/tool_process.h"
#include "media_probe.h"
#include "test_audio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace loudwise;

namespace {

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "loudwise_tags_bench: %s\n", qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Quiet final : jobs::JobListener {
    void job_lines(const QStringList&) override {}
    void job_finished(const jobs::JobReport&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int minutes = 5;
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--minutes") && i + 1 < args.size()) minutes = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size()) keep = args[++i];
        else die(QStringLiteral("usage: loudwise_tags_bench [--minutes M] [--runs N] [--keep DIR]"));
    }
    if (minutes < 1 || runs < 1) die(QStringLiteral("minutes and runs must be at least 1"));
    if (testing::real_ffmpeg_path().isEmpty()) die(QStringLiteral("needs ffmpeg on PATH"));
    QTemporaryDir scratch;
    const QString dir = keep.isEmpty() ? scratch.path() : keep;
    QDir().mkpath(dir);
    const QString cover = dir + QStringLiteral("/cover.png");
    if (const QString e = testing::run_real_ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("testsrc=s=64x64:d=1"), QStringLiteral("-frames:v"),
                                                   QStringLiteral("1"), cover});
        !e.isEmpty())
        die(e);

    struct Format {
        const char* name;
        const char* file;
        QStringList codec;
        bool cover;
    };
    const std::vector<Format> formats = {
        {"MP3", "bench.mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}, true},
        {"FLAC", "bench.flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}, true},
        {"Ogg Vorbis", "bench.ogg", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}, false},
        {"Opus", "bench.opus", {QStringLiteral("-c:a"), QStringLiteral("libopus")}, false},
        {"M4A", "bench.m4a", {QStringLiteral("-c:a"), QStringLiteral("aac")}, true},
        {"WAV", "bench.wav", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, false},
    };
    std::printf("machine: %d cores; %d-minute files; median of %d runs\n", QThread::idealThreadCount(), minutes, runs);
    std::printf("%-11s %10s %9s %12s\n", "format", "measure_s", "tag_ms", "tag/measure");
    for (const Format& f : formats) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(f.file);
        QStringList make = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("anoisesrc=d=%1:c=pink:a=0.1:seed=7:r=48000").arg(minutes * 60)};
        if (f.cover) make << QStringLiteral("-i") << cover;
        make << QStringLiteral("-map") << QStringLiteral("0:a") << QStringLiteral("-ac") << QStringLiteral("2");
        if (f.cover)
            make << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v") << QStringLiteral("png")
                 << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
        make << f.codec << QStringLiteral("-metadata") << QStringLiteral("title=Benchmark") << path;
        if (const QString e = testing::run_real_ffmpeg(make); !e.isEmpty()) die(e);

        std::vector<double> measure_s;
        std::vector<double> tag_ms;
        jobs::JobReport report;
        for (int r = 0; r < runs; ++r) {
            jobs::JobRequest request;
            request.kind = jobs::JobKind::Analysis;
            request.input = path;
            request.ffmpeg = testing::real_ffmpeg_path();
            Quiet listener;
            tools::ChildSlot slot;
            QElapsedTimer clock;
            clock.start();
            report = jobs::run_job(request, listener, slot);
            measure_s.push_back(clock.nsecsElapsed() / 1e9);
            if (report.status != jobs::JobStatus::Success || !report.loudness) die(QStringLiteral("analysis failed: ") + report.message);
        }
        tags::TagValues values;
        values.track_lufs = report.loudness->integrated_lufs;
        values.track_peak_dbtp = report.loudness->true_peak_dbtp;
        values.album_lufs = values.track_lufs;
        values.album_peak_dbtp = values.track_peak_dbtp;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            const tags::TagResult result = tags::write_loudness_tags({path, values, true});
            tag_ms.push_back(clock.nsecsElapsed() / 1e6);
            if (result.status != tags::TagStatus::Written) die(QStringLiteral("tagging failed: ") + result.message);
        }
        const double m = median(measure_s);
        const double t = median(tag_ms);
        std::printf("%-11s %10.2f %9.1f %11.2f%%\n", f.name, m, t, 100.0 * t / 1000.0 / m);
        std::fflush(stdout);
    }
    return 0;
}
