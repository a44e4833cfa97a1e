#pragma once
// Reads comma-separated values back (RFC 4180: quoted fields may hold commas, doubled quotes and
// line breaks; records end with CR LF), to check what an export wrote.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace loudwise::testing {

QList<QStringList> parse_csv(const QByteArray& utf8);

}  // namespace loudwise::testing
