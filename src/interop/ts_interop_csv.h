// Comma-separated values as the managers write them (RFC 4180): fields in double quotes may
// hold commas, line breaks and doubled quotes; records end at CR LF or LF.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace interop {

// The records of Text. EInteropError for a quoted field that is never closed or text after a
// closing quote. An empty last line is no record.
std::vector<QStringList> ParseCsv(const QString& text);

// One record, every field quoted, ended by LF.
QString CsvRecord(const QStringList& fields);

// A CSV file with a header: the records as maps from the header's names (lower-cased) to the
// field. Header: the names the format needs, all of which must be there.
struct TCsvTable {
    QStringList Header;
    std::vector<QStringList> Rows;
    // The field of row under the header name; empty when the row is shorter.
    QString Field(const QStringList& row, const QString& name) const;
};
TCsvTable ReadCsvTable(const QByteArray& content, const char* format, const QStringList& needed);

} // namespace interop
