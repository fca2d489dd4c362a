// tvlcli merge as a sync tool or git's merge driver runs it: the result in OUT, the conflicts
// as JSON, the exit code, one password for all three files, encrypted files.
#include "ts_class.h"

#include "temp_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct TMergeRun {
    int code = -1;
    std::string out;
    std::string err;
};

class TvlCliMerge : public ::testing::Test {
protected:
    std::string At(const std::string& name) const { return dir_ / name; }

    // A key file of keys "Description=password" and one TAN list "Karte" of the TANs given
    // ("*" after a TAN: used; "*12.5:Miete": used for an amount and a purpose, in euros).
    void Write(const std::string& name, const std::vector<std::string>& keys,
               const std::vector<std::string>& tans, const std::string& password = "Sync-1",
               bool encrypted = false) {
        ts::TSecretList doc;
        doc.SetMasterPassword(password);
        for (const auto& key : keys) {
            auto secret = std::make_unique<ts::TSecret>(doc);
            secret->SetDescription(key.substr(0, key.find('=')));
            secret->SetPassword(key.substr(key.find('=') + 1));
            doc.AddSecret(std::move(secret));
        }
        auto list = std::make_unique<ts::TTanList>(doc);
        list->SetName("Karte");
        list->SetTanLength(6);
        for (const auto& tan : tans) {
            list->AppendTan(tan.substr(0, 6), "", tan.size() > 6);
            if (tan.size() > 7) {
                ts::TTan& used = list->Tans(list->Count() - 1);
                const auto colon = tan.find(':');
                used.SetDate(ts::EncodeDate(2026, 12, 17));
                used.SetAmount(std::stod(tan.substr(7, colon - 7)));
                used.SetCurrency("EUR");
                used.SetDescription(tan.substr(colon + 1));
            }
        }
        doc.TanLists().Add(std::move(list));
        if (encrypted) {
            doc.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
            doc.SetProtected(true);
        }
        doc.SaveToFile(At(name));
    }

    TMergeRun Merge(const std::vector<std::string>& files, const std::string& password = "Sync-1") {
        WriteFile(At("stdin"), password + "\n");
        std::string command =
            "unset TOLVAR_HEADER_KEY; exec '" TVLCLI_PATH "' --password-stdin merge";
        for (const auto& file : files) {
            command += " '" + At(file) + "'";
        }
        command += " <'" + At("stdin") + "' >'" + At("stdout") + "' 2>'" + At("stderr") + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(At("stdout")),
                ReadFile(At("stderr"))};
    }

    // The keys of a merged file as "Description=password", its TANs with "*" when used.
    std::vector<std::string> Keys(const std::string& name, const std::string& password = "Sync-1") {
        ts::TSecretList doc;
        doc.LoadFromFile(At(name), password);
        std::vector<std::string> keys;
        for (int i = 0; i < doc.Count(); ++i) {
            keys.push_back(doc.Secrets(i).Description() + "=" + doc.Secrets(i).Password());
        }
        const auto& list = doc.TanLists().Items(0);
        for (int t = 0; t < list.Count(); ++t) {
            keys.push_back(list.Tans(t).Tan() + (list.Tans(t).Used() ? "*" : ""));
        }
        return keys;
    }

    TTempDir dir_;
};

QJsonArray Conflicts(const std::string& json) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object().value("conflicts").toArray();
}

TEST_F(TvlCliMerge, CleanMergeKeepsBothSidesEditsAndExitsZero) {
    Write("base.tvl", {"Giro=a", "Mail=m"}, {"111111", "222222"});
    Write("mine.tvl", {"Giro=b", "Mail=m"}, {"111111*", "222222"});
    Write("theirs.tvl", {"Giro=a", "Mail=n"}, {"111111", "222222*"});
    const auto run = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "out.tvl"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Conflicts(run.out).isEmpty()) << run.out;
    EXPECT_EQ(Keys("out.tvl"),
              (std::vector<std::string>{"Giro=b", "Mail=n", "111111*", "222222*"}));
}

TEST_F(TvlCliMerge, ConflictsAreListedKeptTwiceAndExitOne) {
    Write("base.tvl", {"Giro=a", "Mail=m"}, {"111111"});
    Write("mine.tvl", {"Giro=b"}, {"111111"});
    Write("theirs.tvl", {"Giro=c", "Mail=x"}, {"111111"});
    // As git runs a merge driver: the result replaces MINE.
    const auto run = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "mine.tvl"});
    ASSERT_EQ(run.code, 1) << run.err;
    const QJsonArray conflicts = Conflicts(run.out);
    ASSERT_EQ(conflicts.size(), 2) << run.out;
    const QJsonObject first = conflicts[0].toObject();
    EXPECT_EQ(first["kind"].toString(), "keyChangedOnBothSides");
    EXPECT_EQ(first["description"].toString(), "Giro");
    EXPECT_TRUE(first["copy"].toString().startsWith("Giro (conflict 20")) << run.out;
    const QJsonObject second = conflicts[1].toObject();
    EXPECT_EQ(second["kind"].toString(), "keyDeletedAndChanged");
    EXPECT_EQ(second["description"].toString(), "Mail");
    EXPECT_EQ(second["deletedIn"].toString(), "mine");
    const auto keys = Keys("mine.tvl");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "Giro=b");
    EXPECT_EQ(keys[1], first["copy"].toString().toStdString() + "=c");
    EXPECT_EQ(keys[2], "Mail=x");
}

TEST_F(TvlCliMerge, ATanUsedOnBothSidesReportsTheUseOutNoLongerHolds) {
    Write("base.tvl", {"Giro=a"}, {"111111", "222222"});
    Write("mine.tvl", {"Giro=a"}, {"111111*12.5:Miete", "222222"});
    Write("theirs.tvl", {"Giro=a"}, {"111111*20:Strom", "222222"});
    const auto run = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "out.tvl"});
    ASSERT_EQ(run.code, 1) << run.err;
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_FALSE(report["nothingLost"].toBool(true)) << run.out;
    const QJsonArray conflicts = report["conflicts"].toArray();
    ASSERT_EQ(conflicts.size(), 1) << run.out;
    const QJsonObject conflict = conflicts[0].toObject();
    EXPECT_EQ(conflict["kind"].toString(), "tanUsedOnBothSides");
    EXPECT_EQ(conflict["tan"].toString(), "111111");
    EXPECT_TRUE(conflict["lost"].toBool()) << run.out;
    EXPECT_EQ(conflict["kept"].toString(), "mine");
    const QJsonObject expectedMine{
        {"date", "2026-12-17"}, {"amount", 12.5}, {"currency", "EUR"}, {"description", "Miete"}};
    const QJsonObject expectedTheirs{
        {"date", "2026-12-17"}, {"amount", 20}, {"currency", "EUR"}, {"description", "Strom"}};
    EXPECT_EQ(conflict["mine"].toObject(), expectedMine) << run.out;
    EXPECT_EQ(conflict["theirs"].toObject(), expectedTheirs) << run.out;

    // Keys changed on both sides are both in OUT: nothing is lost.
    Write("theirs.tvl", {"Giro=c"}, {"111111", "222222"});
    Write("mine.tvl", {"Giro=b"}, {"111111*12.5:Miete", "222222"});
    const auto kept = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "out.tvl"});
    ASSERT_EQ(kept.code, 1) << kept.err;
    const QJsonObject keptReport =
        QJsonDocument::fromJson(QByteArray::fromStdString(kept.out)).object();
    EXPECT_TRUE(keptReport["nothingLost"].toBool(false)) << kept.out;
    EXPECT_FALSE(keptReport["conflicts"].toArray()[0].toObject()["lost"].toBool(true));
}

TEST_F(TvlCliMerge, OnePasswordMustOpenAllThree) {
    Write("base.tvl", {"Giro=a"}, {});
    Write("mine.tvl", {"Giro=b"}, {});
    Write("theirs.tvl", {"Giro=c"}, {}, "Anders-2");
    const auto run = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "out.tvl"});
    EXPECT_EQ(run.code, 5);
    EXPECT_NE(run.err.find("theirs.tvl"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(At("out.tvl")));
    EXPECT_EQ(Merge({"base.tvl", "mine.tvl", "out.tvl"}).code, 2);
}

TEST_F(TvlCliMerge, EncryptedFilesMergeAndAnEncryptedMineStaysEncrypted) {
    Write("base.tvl", {"Giro=a"}, {"111111"}, "Sync-1", true);
    Write("mine.tvl", {"Giro=b"}, {"111111"}, "Sync-1", true);
    Write("theirs.tvl", {"Giro=a"}, {"111111*"}, "Sync-1", false);
    const auto run = Merge({"base.tvl", "mine.tvl", "theirs.tvl", "out.tvl"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(At("out.tvl")).substr(0, 8), "TVLENVLP");
    EXPECT_EQ(Keys("out.tvl"), (std::vector<std::string>{"Giro=b", "111111*"}));
}

} // namespace
