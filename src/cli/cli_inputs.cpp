#include "cli/cli_inputs.h"

#include <QFile>

namespace loudwise::cli {

bool read_path_list(QIODevice& device, bool null_separated, int max_entries, QStringList& paths, QString& error) {
    const char separator = null_separated ? '\0' : '\n';
    QByteArray entry;
    bool too_long = false;
    int count = 0;
    auto finish = [&]() -> bool {
        if (too_long) {
            error = QStringLiteral("an entry of the list is longer than %1 bytes").arg(PATH_LIST_MAX_ENTRY_BYTES);
            return false;
        }
        if (!null_separated && entry.endsWith('\r')) entry.chop(1);
        if (!entry.isEmpty()) {
            if (++count > max_entries) {
                error = QStringLiteral("the list holds more than %1 files").arg(max_entries);
                return false;
            }
            paths << QFile::decodeName(entry);
        }
        entry.clear();
        return true;
    };
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = device.read(buffer, sizeof buffer);
        if (n < 0) {
            error = device.errorString();
            return false;
        }
        if (n == 0) break;  // the end (a file, or standard input closed)
        for (qint64 i = 0; i < n; ++i) {
            if (buffer[i] == separator) {
                if (!finish()) return false;
            } else if (entry.size() < PATH_LIST_MAX_ENTRY_BYTES) {
                entry.append(buffer[i]);
            } else {
                too_long = true;
            }
        }
    }
    return finish();
}

}  // namespace loudwise::cli
