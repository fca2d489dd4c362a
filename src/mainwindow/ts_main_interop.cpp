// Moving keys in from other password managers and out to them: the session's part (files,
// prompts, merging); the formats themselves live in src/interop.
#include "ts_main_session.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_file.h"
#include "ts_interop.h"
#include "ts_interop_fit.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Far beyond any export of a password manager, small enough to hold in memory.
constexpr std::uint64_t kLargestForeignFile = 256u << 20;

std::string LocalName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool TSessionPrompts::ChooseImportFormat(interop::TFormat&) {
    return false;
}

bool TSessionPrompts::PreviewImport(const interop::TForeignFile&, const interop::TFitReport&,
                                    std::vector<interop::TFitChoice>&) {
    return false;
}

void TKeyFileSession::ImportForeignFile() {
    TFileChoice choice;
    choice.Name = QStringLiteral("dImportForeign");
    choice.Title = Text("dImportForeignTitle");
    choice.Filter = Text("dImportForeignFilter");
    choice.Options = ofFileMustExist | ofPathMustExist | ofHideReadOnly;
    const bool chosen = FPrompts.ChooseFile(choice);
    emit Activity();
    if (!chosen)
        return;
    const QString path = choice.FileName;
    std::string bytes = ts::ReadWholeFile(LocalName(path), kLargestForeignFile);
    QByteArray content(bytes.data(), static_cast<qsizetype>(bytes.size()));
    ts::SecureWipe(bytes);
    interop::TForeignFile file;
    {
        std::optional<interop::TFormat> format = interop::DetectFormat(content);
        interop::TFormat picked{};
        if (!format && FPrompts.ChooseImportFormat(picked))
            format = picked;
        if (!format) {
            content.fill('\0');
            return;
        }
        try {
            file = interop::ReadForeign(*format, content);
        } catch (const interop::EInteropError& error) {
            content.fill('\0');
            Warn("MsgImportForeignRejected1",
                 FormatString(Text("MsgImportForeignRejected2"),
                              {path, QString::fromStdString(error.what())}));
            return;
        }
        content.fill('\0');
    }

    // The report is made against the document the entries go into: a new one is empty.
    ts::TSecretList empty;
    const interop::TFitReport report = interop::CheckFit(file, IsFileOpen() ? *FDocument : empty);
    std::vector<interop::TFitChoice> choices(file.Entries.size(), interop::TFitChoice::Remarks);
    if (!report.Fits()) {
        const bool accepted = FPrompts.PreviewImport(file, report, choices);
        emit Activity();
        if (!accepted)
            return;
    }
    if (!IsFileOpen()) {
        NewFile();
        if (!IsFileOpen())
            return;
    }
    ts::TSecretList incoming;
    const interop::TImportResult result = interop::BuildImport(file, *FDocument, choices, incoming);
    FDocument->MergeFrom(incoming);
    emit Opened();
    FPrompts.ShowMessage(
        Text("MsgImportForeignDone1"),
        FormatString(Text("MsgImportForeignDone2"),
                     {QString::number(result.Imported),
                      QString::number(result.Skipped.size() + file.LeftOut.size())}),
        mkInformation, {mbOK});
    emit Activity();
}

void TKeyFileSession::ExportForeignFile() {
    if (!IsFileOpen())
        return;
    const bool confirmed = FPrompts.ShowMessage(Text("MsgExportPlain1"), Text("MsgExportPlain2"),
                                                mkWarning, {mbOK, mbCancel}) == mrOk;
    emit Activity();
    if (!confirmed)
        return;
    TFileChoice choice;
    choice.Name = QStringLiteral("dExportForeign");
    choice.Save = true;
    if (!FFileName.isEmpty()) {
        const QFileInfo info(FFileName);
        choice.FileName = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".xml");
    }
    choice.Title = Text("dSaveTitle");
    choice.Filter = Text("dExportForeignFilter");
    choice.DefaultExt = QStringLiteral("xml");
    choice.Options = ofOverwritePrompt | ofPathMustExist | ofHideReadOnly;
    const bool chosen = FPrompts.ChooseFile(choice);
    emit Activity();
    if (!chosen)
        return;
    const interop::TExportFormat format =
        choice.FileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
            ? interop::TExportFormat::KeePassXcCsv
            : interop::TExportFormat::KeePassXml;
    QByteArray data = interop::WriteForeign(format, *FDocument);
    try {
        interop::WritePlainExport(LocalName(choice.FileName), data);
    } catch (...) {
        data.fill('\0');
        throw;
    }
    data.fill('\0');
}
