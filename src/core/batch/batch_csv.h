#pragma once
// Comma-separated values as spreadsheets read them: UTF-8, CR LF between records, a field quoted
// (with its quotes doubled) when it holds a comma, a quote or a line break.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace loudwise::batch {

QString csv_field(const QString& text);
// The records in order (the first is the header row), each ended by CR LF.
QByteArray csv_document(const QList<QStringList>& records);

}  // namespace loudwise::batch
