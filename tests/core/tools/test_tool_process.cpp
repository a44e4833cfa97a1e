// A tool's standard output read beside its lines, as the meter reads the audio: every byte in
// order, in bounded pieces, and a child that writes without end still ends on request.

#include "core/tools/tool_process.h"
#include "core/tools/tools.h"
#include "fake_tool_script.h"
#include "fault_bounds.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace loudwise;

class TestToolProcess : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString tool_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        tool_ = testing::install_fake_tool(dir_.path(), tools::executable_name(tools::Tool::Ffmpeg,
                                                                                  tools::native_path_rule()));
        QVERIFY(!tool_.isEmpty());
    }
    void cleanup() { testing::clear_fake_tool_scripts(); }

    void output_whole_beside_the_lines() {
        testing::ScopedFakeToolScript script(QStringLiteral("err before;pcm 3000000;err after;exit 0"));
        QStringList lines;
        qint64 bytes = 0, largest = 0;
        bool only_zeros = true;
        tools::ToolRunCallbacks callbacks;
        callbacks.line = [&](const QString& line) { lines << line; };
        callbacks.standard_output = [&](QByteArrayView piece) {
            bytes += piece.size();
            largest = std::max<qint64>(largest, piece.size());
            only_zeros = only_zeros && piece.count('\0') == piece.size();
        };
        const tools::ToolRunResult run = tools::run_tool(tool_, {}, callbacks);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(bytes, qint64(3000000));
        QCOMPARE(run.standard_output_bytes, bytes);
        QVERIFY(largest <= tools::TOOL_READ_PIECE_BYTES);
        QVERIFY(only_zeros);
        QCOMPARE(lines, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    }

    // Output without end, in order until the owner ends the child; after that nothing more comes.
    void endless_output_ends_on_request() {
        testing::ScopedFakeToolScript script(QStringLiteral("endless_out"));
        std::shared_ptr<tools::ChildHandle> handle;
        QByteArray start;  // the first bytes, to check their order
        qint64 bytes = 0, after_request = 0;
        tools::ToolRunCallbacks callbacks;
        callbacks.started = [&](const std::shared_ptr<tools::ChildHandle>& h) { handle = h; };
        callbacks.standard_output = [&](QByteArrayView piece) {
            if (handle->terminate_requested()) after_request += piece.size();
            if (start.size() < 4096) start.append(piece.first(std::min<qsizetype>(piece.size(), 4096)));
            bytes += piece.size();
            if (bytes > 50 * 1024 * 1024) handle->terminate();
        };
        const tools::ToolRunResult run = tools::run_tool(tool_, {}, callbacks);
        QVERIFY(run.killed_on_request);
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(after_request, qint64(0));
        QVERIFY(start.startsWith("line 1\nline 2\nline 3\n"));
    }
};

QTEST_GUILESS_MAIN(TestToolProcess)
#include "test_tool_process.moc"
