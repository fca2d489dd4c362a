// import and export-as: keys in from other managers' exports, out to files they read.
#include "ts_cli.h"

#include "ts_class.h"
#include "ts_errors.h"
#include "ts_interop.h"
#include "ts_interop_fit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace cli {

namespace {

QJsonObject MisfitJson(const interop::TMisfit& misfit) {
    QJsonObject json;
    json[QStringLiteral("field")] = misfit.Field;
    json[QStringLiteral("reason")] = interop::ReasonText(misfit.Reason);
    // Neither the length of a password nor any of its characters goes into a report.
    const bool secret = misfit.Field == QLatin1String("password");
    if (misfit.Reason == interop::TMisfitReason::TooLong) {
        if (!secret)
            json[QStringLiteral("length")] = static_cast<qint64>(misfit.Length);
        json[QStringLiteral("limit")] = static_cast<qint64>(misfit.Limit);
    } else if (misfit.Reason == interop::TMisfitReason::NotCp1252 && !secret) {
        json[QStringLiteral("character")] = misfit.Character;
    } else if (misfit.Reason == interop::TMisfitReason::TooManyKeys ||
               misfit.Reason == interop::TMisfitReason::TooManyCategories) {
        json[QStringLiteral("limit")] = static_cast<qint64>(misfit.Limit);
    }
    return json;
}

// Action: what became of the entries that do not fit ("refused", "remarks", "skipped").
std::string ReportJson(interop::TFormat format, const interop::TForeignFile& file,
                       const interop::TFitReport& report, const QString& action, int imported) {
    QJsonArray misfits;
    for (const interop::TEntryFit& fit : report.Misfits) {
        const interop::TForeignEntry& entry = file.Entries[static_cast<std::size_t>(fit.Entry)];
        QJsonArray reasons;
        for (const interop::TMisfit& misfit : fit.Misfits)
            reasons.append(MisfitJson(misfit));
        QJsonObject json;
        json[QStringLiteral("title")] = entry.Title;
        json[QStringLiteral("group")] = entry.Group;
        json[QStringLiteral("reasons")] = reasons;
        json[QStringLiteral("action")] = fit.CanKeep() || action == QLatin1String("refused")
                                             ? action
                                             : QStringLiteral("skipped");
        misfits.append(json);
    }
    QJsonArray leftOut;
    for (const interop::TLeftOut& item : file.LeftOut)
        leftOut.append(QJsonObject{{QStringLiteral("title"), item.Title},
                                   {QStringLiteral("group"), item.Group},
                                   {QStringLiteral("reason"), item.Reason}});
    QJsonObject json;
    json[QStringLiteral("format")] = interop::FormatName(format);
    json[QStringLiteral("entries")] = report.Entries;
    json[QStringLiteral("imported")] = imported;
    json[QStringLiteral("misfits")] = misfits;
    json[QStringLiteral("leftOut")] = leftOut;
    return QJsonDocument(json).toJson().toStdString();
}

} // namespace

int Import(const Arguments& arguments) {
    ExpectOperands(arguments, 3, "a format, the file to import and the key file to write");
    const auto format = interop::FormatFromName(QString::fromStdString(arguments.operands[0]));
    if (!format)
        Usage("unknown import format " + arguments.operands[0]);
    if (!arguments.fit.empty() && arguments.fit != "remarks" && arguments.fit != "skip")
        Usage("--fit takes remarks or skip, not " + arguments.fit);
    const std::string& in = arguments.operands[1];
    const std::string& out = arguments.operands[2];
    RefuseSameFile(in, out);
    std::string content = ReadWholeFile(in);
    interop::TForeignFile file;
    try {
        file = interop::ReadForeign(
            *format, QByteArray(content.data(), static_cast<qsizetype>(content.size())));
    } catch (const interop::EInteropError& error) {
        ts::SecureWipe(content);
        throw ECliError(kExitRejected, in + ": " + error.what());
    }
    ts::SecureWipe(content);

    ts::TSecretList target;
    const interop::TFitReport report = interop::CheckFit(file, target);
    if (!report.Fits() && arguments.fit.empty()) {
        WriteStandardOutput(ReportJson(*format, file, report, QStringLiteral("refused"), 0));
        throw ECliError(kExitDoesNotFit,
                        std::to_string(report.Misfits.size()) +
                            " entries do not fit a key file (listed on standard output); "
                            "nothing was written. --fit=remarks or --fit=skip says how to "
                            "take them");
    }
    const interop::TFitChoice choice =
        arguments.fit == "skip" ? interop::TFitChoice::Skip : interop::TFitChoice::Remarks;
    std::vector<interop::TFitChoice> choices(file.Entries.size(), interop::TFitChoice::Remarks);
    for (const interop::TEntryFit& fit : report.Misfits)
        choices[static_cast<std::size_t>(fit.Entry)] = choice;
    ts::TSecretList document;
    const interop::TImportResult result = interop::BuildImport(file, target, choices, document);

    std::string password = NewPassword(arguments);
    document.SetMasterPassword(password);
    ts::SecureWipe(password);
    std::string bytes = document.SaveToBytes();
    WriteOutputFile(out, bytes);
    ts::SecureWipe(bytes);
    WriteStandardOutput(ReportJson(
        *format, file, report,
        QString::fromStdString(choice == interop::TFitChoice::Skip ? "skipped" : "remarks"),
        result.Imported));
    return kExitOk;
}

int ExportAs(const Arguments& arguments) {
    ExpectOperands(arguments, 3, "a format, a key file and the file to write");
    const auto format =
        interop::ExportFormatFromName(QString::fromStdString(arguments.operands[0]));
    if (!format)
        Usage("unknown export format " + arguments.operands[0] + " (keepass-xml or keepassxc-csv)");
    const std::string& in = arguments.operands[1];
    const std::string& out = arguments.operands[2];
    RefuseSameFile(in, out);
    ts::TSecretList document;
    OpenKeyFile(arguments, in, document);
    QByteArray data = interop::WriteForeign(*format, document);
    try {
        interop::WritePlainExport(out, data);
    } catch (const ts::EFileError& error) {
        data.fill('\0');
        throw ECliError(kExitCannotWrite, KeyStoreMessage(error));
    }
    data.fill('\0');
    std::fprintf(stderr,
                 "tvlcli: warning: %s is not encrypted; anyone who can read it reads "
                 "every password. Delete it once it is imported.\n",
                 out.c_str());
    return kExitOk;
}

} // namespace cli
