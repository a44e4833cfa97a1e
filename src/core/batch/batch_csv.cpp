#include "core/batch/batch_csv.h"

namespace loudwise::batch {

QString csv_field(const QString& text) {
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray csv_document(const QList<QStringList>& records) {
    QString text;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0) text += QLatin1Char(',');
            text += csv_field(record[i]);
        }
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

}  // namespace loudwise::batch
