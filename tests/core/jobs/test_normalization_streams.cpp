// What a normalisation carries over from its input besides the sound: a music file's cover and tags
// into every format, and never a video stream.

#include "real_jobs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise;

namespace {

// What ffmpeg lists about a file.
QString listing(const QString& path) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(testing::real_ffmpeg_path(), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path});
    if (!process.waitForFinished(30000)) process.kill();
    return QString::fromUtf8(process.readAllStandardError());
}

int count(const QString& text, const QString& part) { return int(text.count(part)); }

}  // namespace

class TestNormalizationStreams : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString music_;

private slots:
    void initTestCase() {
        LOUDWISE_REQUIRE_REAL_TOOL("ffmpeg");
        // An MP3 with a cover picture and tags, as music files come.
        const auto music = testing::render_lavfi(
            dir_.path(), QStringLiteral("song.mp3"),
            QStringLiteral("sine=frequency=440:sample_rate=44100:duration=6,volume=-6dB[out0];"
                           "color=c=red:size=64x64:duration=1,format=yuvj420p[out1]"),
            {QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("0:v"),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
             QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-disposition:v:0"),
             QStringLiteral("attached_pic"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
             QStringLiteral("-metadata"), QStringLiteral("title=Tëst Title"), QStringLiteral("-metadata"),
             QStringLiteral("artist=Some Artist"), QStringLiteral("-metadata"), QStringLiteral("album=An Album")});
        QVERIFY2(music, qPrintable(music.error));
        QVERIFY(listing(music.path).contains(QStringLiteral("(attached pic)")));
        music_ = music.path;
    }

    void cover_and_tags_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("picture");
        QTest::newRow("WAV") << "WAV" << false;
        QTest::newRow("MP3") << "MP3" << true;
        QTest::newRow("FLAC") << "FLAC" << true;
        QTest::newRow("AAC") << "AAC" << true;
        QTest::newRow("OGG") << "OGG" << false;
    }
    void cover_and_tags() {
        QFETCH(QString, format);
        QFETCH(bool, picture);
        for (jobs::GainMode mode : {jobs::GainMode::Dynamic, jobs::GainMode::TwoPass}) {
            const jobs::JobReport report =
                testing::normalise_file(music_, format, QStringLiteral("-14"), QStringLiteral("-1"), mode);
            QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
            const QString out = listing(report.output_file);
            QCOMPARE(count(out, QStringLiteral("Audio:")), 1);
            QCOMPARE(count(out, QStringLiteral("Video:")), picture ? 1 : 0);
            QCOMPARE(count(out, QStringLiteral("(attached pic)")), picture ? 1 : 0);
            for (const char* tag : {"Tëst Title", "Some Artist", "An Album"})
                QVERIFY2(out.contains(QString::fromUtf8(tag)), qPrintable(out));
            QVERIFY(QFile::remove(report.output_file));
        }
    }

    // A film: its first audio stream is normalised, its video never encoded.
    void video_input_gives_audio_only() {
        const auto film = testing::render_lavfi(
            dir_.path(), QStringLiteral("film.mkv"),
            QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=5,volume=-8dB[out0];"
                           "testsrc=size=64x48:rate=5:duration=5[out1]"),
            {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-c:v"), QStringLiteral("ffv1")});
        QVERIFY2(film, qPrintable(film.error));
        for (const char* format : {"MP3", "AAC", "OGG"}) {
            const jobs::JobReport report = testing::normalise_file(film.path, QString::fromLatin1(format),
                                                                   QStringLiteral("-16"), QStringLiteral("-1"));
            QVERIFY2(report.status == jobs::JobStatus::Success, qPrintable(report.message));
            const QString out = listing(report.output_file);
            QCOMPARE(count(out, QStringLiteral("Audio:")), 1);
            QVERIFY2(!out.contains(QStringLiteral("Video:")), qPrintable(out));
            QVERIFY(QFile::remove(report.output_file));
        }
    }
};

QTEST_GUILESS_MAIN(TestNormalizationStreams)
#include "test_normalization_streams.moc"
