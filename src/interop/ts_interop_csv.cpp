#include "ts_interop_csv.h"

#include "ts_interop.h"

#include <QStringDecoder>

namespace interop {

std::vector<QStringList> ParseCsv(const QString& text) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool inQuotes = false;
    bool quoted = false;   // the current field was quoted and its closing quote seen
    bool anything = false; // the current record has begun
    int line = 1;
    const qsizetype n = text.size();
    auto endField = [&] {
        record.append(field);
        field.clear();
        quoted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        record = QStringList();
        anything = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                    quoted = true;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
            continue;
        }
        if (c == u',') {
            endField();
            anything = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            if (anything || !field.isEmpty() || quoted)
                endRecord();
            ++line;
        } else if (c == u'"' && field.isEmpty() && !quoted) {
            inQuotes = true;
            anything = true;
        } else if (quoted) {
            throw EInteropError("CSV line " + std::to_string(line) +
                                ": text after the closing quote of a field");
        } else {
            field.append(c);
            anything = true;
        }
    }
    if (inQuotes)
        throw EInteropError("CSV: a quoted field is never closed");
    if (anything || !field.isEmpty() || quoted)
        endRecord();
    return records;
}

QString CsvRecord(const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line.append(u',');
        QString value = fields.at(i);
        value.replace(u'"', QStringLiteral("\"\""));
        line.append(u'"').append(value).append(u'"');
    }
    line.append(u'\n');
    return line;
}

QString TCsvTable::Field(const QStringList& row, const QString& name) const {
    const qsizetype at = Header.indexOf(name);
    return at >= 0 && at < row.size() ? row.at(at) : QString();
}

TCsvTable ReadCsvTable(const QByteArray& content, const char* format, const QStringList& needed) {
    std::vector<QStringList> records = ParseCsv(detail::DecodeUtf8(content, format));
    if (records.empty())
        throw EInteropError(std::string(format) + ": the file is empty");
    TCsvTable table;
    for (const QString& name : records.front())
        table.Header.append(name.trimmed().toLower());
    for (const QString& name : needed)
        if (!table.Header.contains(name))
            throw EInteropError(std::string(format) + ": the first line names no column \"" +
                                name.toStdString() + "\"");
    records.erase(records.begin());
    table.Rows = std::move(records);
    return table;
}

} // namespace interop
