// tvlcli merge: the three-way merge of key files, for sync tools and git's merge drivers.
#include "ts_cli.h"

#include "ts_class.h"
#include "ts_errors.h"
#include "ts_merge.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace cli {

namespace {

const char* KindName(ts::TMergeConflict::TKind kind) {
    using TKind = ts::TMergeConflict::TKind;
    switch (kind) {
    case TKind::KeyChangedTwice:
        return "keyChangedOnBothSides";
    case TKind::KeyDeletedAndChanged:
        return "keyDeletedAndChanged";
    case TKind::TanUsedTwice:
        return "tanUsedOnBothSides";
    case TKind::TanListLengths:
        return "tanListLengthsDiffer";
    case TKind::TanListDeletedAndChanged:
        return "tanListDeletedAndChanged";
    }
    return "unknown";
}

bool IsKeyConflict(ts::TMergeConflict::TKind kind) {
    return kind == ts::TMergeConflict::TKind::KeyChangedTwice ||
           kind == ts::TMergeConflict::TKind::KeyDeletedAndChanged;
}

// A use of a TAN with the members tvlcli dump gives a TAN.
QJsonObject TanUseToJson(const ts::TMergeConflict::TTanUse& use) {
    QJsonObject item;
    const std::string date = DateText(use.Date);
    item["date"] = date.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(date));
    item["amount"] = use.Amount;
    item["currency"] = FromKeyStoreText(use.Currency);
    item["description"] = FromKeyStoreText(use.Purpose);
    return item;
}

std::string ConflictsToJson(const ts::TMergeResult& result) {
    QJsonArray list;
    for (const auto& conflict : result.Conflicts) {
        QJsonObject item;
        item["kind"] = KindName(conflict.Kind);
        item[IsKeyConflict(conflict.Kind) ? "description" : "tanList"] =
            FromKeyStoreText(conflict.Name);
        if (!conflict.CopyName.empty()) {
            item["copy"] = FromKeyStoreText(conflict.CopyName);
        }
        if (!conflict.Tan.empty()) {
            item["tan"] = FromKeyStoreText(conflict.Tan);
        }
        if (conflict.Kind == ts::TMergeConflict::TKind::TanUsedTwice) {
            item["mine"] = TanUseToJson(conflict.MineUse);
            item["theirs"] = TanUseToJson(conflict.TheirsUse);
            item["kept"] = "mine";
        }
        // What is not in OUT is in this report only.
        item["lost"] = conflict.Lost;
        if (conflict.Kind == ts::TMergeConflict::TKind::KeyDeletedAndChanged ||
            conflict.Kind == ts::TMergeConflict::TKind::TanListDeletedAndChanged) {
            item["deletedIn"] = conflict.DeletedByMine ? "mine" : "theirs";
        }
        list.append(item);
    }
    QJsonObject root;
    root["conflicts"] = list;
    root["nothingLost"] = !result.Lost();
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Opens a key file with the one password given for all three, whether it is a classic key
// file (whose master password must be that one) or an encrypted one.
void OpenWith(const std::string& fileName, const std::string& password, ts::TSecretList& document) {
    try {
        LoadKeyFile(fileName, document);
    } catch (const ts::EPasswordRequired&) {
        LoadKeyFile(fileName, document, &password);
        return;
    }
    std::string trimmed = ts::TrimTrailingBlanks(password);
    std::string expected = document.MasterPassword();
    const bool matches = trimmed == expected;
    ts::SecureWipe(trimmed);
    ts::SecureWipe(expected);
    if (!matches) {
        throw ECliError(kExitWrongPassword,
                        "the master password does not open " + fileName +
                            "; merge needs one master password for all three files");
    }
    if (document.Truncated()) {
        throw ECliError(kExitDamaged, fileName + " is damaged. " + document.Truncation().Text());
    }
}

} // namespace

int Merge(const std::vector<std::string>& operands, bool passwordFromStdin) {
    if (operands.size() != 4) {
        throw ECliError(kExitUsage, "merge takes BASE MINE THEIRS OUT (tvlcli --help shows the "
                                    "usage)");
    }
    std::string typed =
        passwordFromStdin ? ReadPasswordLine(STDIN_FILENO) : AskPassword("Master password: ");
    const ts::TSecretBytes password(Utf8ToKeyStoreText(typed, "master password"));
    ts::SecureWipe(typed);

    ts::TSecretList base, mine, theirs;
    OpenWith(operands[0], password.Get(), base);
    OpenWith(operands[1], password.Get(), mine);
    OpenWith(operands[2], password.Get(), theirs);

    const QDate today = QDate::currentDate();
    ts::TMergeOptions options;
    options.ConflictMark =
        ts::ConflictMark("conflict", ts::EncodeDate(today.year(), today.month(), today.day()));
    ts::TMergeResult result;
    try {
        // OUT is written as mine was: an encrypted MINE gives an encrypted OUT.
        result = ts::MergeDocuments(base, mine, theirs, mine, options);
    } catch (const ts::ELimitExceeded& error) {
        throw ECliError(kExitInvalidDocument, KeyStoreMessage(error));
    }
    std::string bytes = mine.SaveToBytes();
    WriteOutputFile(operands[3], bytes);
    ts::SecureWipe(bytes);
    WriteStandardOutput(ConflictsToJson(result));
    return result.Conflicts.empty() ? kExitOk : kExitMergeConflicts;
}

} // namespace cli
