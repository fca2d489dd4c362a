// What a key file cannot hold is reported entry by entry, and comes in only as chosen: whole in
// the remarks with a shortened field, or not at all.
#include "ts_interop_fit.h"

#include "ts_class.h"
#include "ts_cp1252.h"

#include <gtest/gtest.h>

using namespace interop;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString Text(const ts::Bytes& bytes) {
    const std::u16string text = ts::DecodeCp1252(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

TForeignEntry Entry(const QString& title, const QString& group = {}) {
    TForeignEntry entry;
    entry.Title = title;
    entry.Group = group;
    entry.UserName = QStringLiteral("user");
    entry.Password = QStringLiteral("pw");
    return entry;
}

std::vector<std::pair<QString, TMisfitReason>> Reasons(const TEntryFit& fit) {
    std::vector<std::pair<QString, TMisfitReason>> reasons;
    for (const TMisfit& misfit : fit.Misfits)
        reasons.emplace_back(misfit.Field, misfit.Reason);
    return reasons;
}

TEST(Fit, ReportsEveryFieldThatDoesNotFit) {
    using R = TMisfitReason;
    struct Case {
        const char* name;
        TForeignEntry entry;
        std::vector<std::pair<QString, TMisfitReason>> reasons;
    };
    TForeignEntry longPassword = Entry("a");
    longPassword.Password = QString(60, u'x');
    TForeignEntry longUrl = Entry("b");
    longUrl.URL = QStringLiteral("https://") + QString(80, u'u');
    TForeignEntry emoji = Entry(U("Smile \xF0\x9F\x98\x80"));
    TForeignEntry longGroup = Entry("c", QString(41, u'g'));
    TForeignEntry blank = Entry("d");
    blank.Password = QStringLiteral("ends with blank ");
    TForeignEntry noteChars = Entry("e");
    noteChars.Notes = U("Kanji \xE6\xBC\xA2");
    TForeignEntry longNotes = Entry("f");
    longNotes.Notes = QString(70000, u'n');
    TForeignEntry fits = Entry(U("Ümlaut € 40 characters long exactly...."));
    fits.URL = QString(80, u'u');
    const Case cases[] = {
        {"password of 60", longPassword, {{"password", R::TooLong}}},
        {"url of 88", longUrl, {{"url", R::TooLong}}},
        {"emoji title", emoji, {{"title", R::NotCp1252}}},
        {"group of 41", longGroup, {{"group", R::TooLong}}},
        {"trailing blank", blank, {{"password", R::TrailingBlank}}},
        {"kanji notes", noteChars, {{"notes", R::NotCp1252}}},
        {"notes of 70000", longNotes, {{"notes", R::TooLong}}},
        {"fits to the byte", fits, {}},
    };
    ts::TSecretList target;
    for (const Case& c : cases) {
        TForeignFile file;
        file.Entries = {c.entry};
        const TFitReport report = CheckFit(file, target);
        if (c.reasons.empty()) {
            EXPECT_TRUE(report.Fits()) << c.name;
            continue;
        }
        ASSERT_EQ(report.Misfits.size(), 1u) << c.name;
        EXPECT_EQ(Reasons(report.Misfits[0]), c.reasons) << c.name;
    }
}

TEST(Fit, RemarksKeepTheWholeValueAndTheFieldItsStart) {
    TForeignEntry entry = Entry(U("Smile \xF0\x9F\x98\x80"), QString(45, u'g'));
    entry.Password = QString(40, u'p') + QStringLiteral("TAIL");
    entry.Notes = QStringLiteral("first\nsecond");
    entry.Extra = {QStringLiteral("PIN: 1234")};
    TForeignFile file;
    file.Entries = {entry};
    ts::TSecretList target;
    ts::TSecretList out;
    const TImportResult result = BuildImport(file, target, {}, out);
    EXPECT_EQ(result.Imported, 1);
    ASSERT_EQ(out.Count(), 1);
    const ts::TSecret& key = out.Secrets(0);
    EXPECT_EQ(Text(key.Description()), "Smile ?");
    EXPECT_EQ(Text(key.Password()), QString(40, u'p'));
    ASSERT_EQ(out.Categories().size(), 1u);
    EXPECT_EQ(Text(out.Categories()[0]), QString(40, u'g'));
    EXPECT_EQ(Text(key.Remarks()), QStringLiteral("first\r\nsecond\r\nPIN: 1234\r\n"
                                                  "Title: Smile <U+1F600>\r\nPassword: ") +
                                       entry.Password + QStringLiteral("\r\nGroup: ") +
                                       entry.Group);
}

TEST(Fit, DuplicateDescriptionsAreReportedAndKeptApart) {
    ts::TSecretList target;
    auto existing = std::make_unique<ts::TSecret>(target);
    existing->SetDescription("Mail");
    target.AddSecret(std::move(existing));
    TForeignFile file;
    file.Entries = {Entry("MAIL"), Entry("Web"), Entry("web"), Entry("Other")};
    const TFitReport report = CheckFit(file, target);
    ASSERT_EQ(report.Misfits.size(), 2u);
    EXPECT_EQ(report.Misfits[0].Entry, 0);
    EXPECT_EQ(report.Misfits[1].Entry, 2);
    EXPECT_EQ(report.Misfits[1].Misfits[0].Reason, TMisfitReason::Duplicate);

    ts::TSecretList out;
    BuildImport(file, target, {}, out);
    ASSERT_EQ(out.Count(), 4);
    EXPECT_EQ(out.Secrets(0).Description(), "MAIL (2)");
    EXPECT_EQ(out.Secrets(0).Remarks(), "Title: MAIL");
    EXPECT_EQ(out.Secrets(2).Description(), "web (2)");
    target.MergeFrom(out);
    EXPECT_EQ(target.Count(), 5);
    EXPECT_EQ(target.Secrets(0).Description(), "Mail");

    // Skipping the first of two equal entries lets the second in without a clash.
    ts::TSecretList skipped;
    const TImportResult result =
        BuildImport(file, target, {TFitChoice::Remarks, TFitChoice::Skip}, skipped);
    EXPECT_EQ(result.Skipped, std::vector<int>{1});
}

TEST(Fit, CategoryLimitLeavesNewGroupsUnfiledInTheRemarks) {
    ts::TSecretList target;
    for (int i = 0; i < ts::kMaxCategories - 1; ++i)
        target.AddCategory("C" + std::to_string(i));
    TForeignFile file;
    file.Entries = {Entry("a", "New one"), Entry("b", "c0"), Entry("c", "New two")};
    const TFitReport report = CheckFit(file, target);
    ASSERT_EQ(report.Misfits.size(), 1u);
    EXPECT_EQ(report.Misfits[0].Entry, 2);
    EXPECT_EQ(report.Misfits[0].Misfits[0].Reason, TMisfitReason::TooManyCategories);

    ts::TSecretList out;
    BuildImport(file, target, {}, out);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out.Secrets(2).Category(), 0);
    EXPECT_EQ(out.Secrets(2).Remarks(), "Group: New two");
    EXPECT_EQ(Text(out.Categories()[1]), "c0");
}

TEST(Fit, SkipLeavesTheEntryOutAndKeepsTheOthersWhole) {
    TForeignEntry tooLong = Entry("long");
    tooLong.Password = QString(41, u'x');
    TForeignFile file;
    file.Entries = {Entry("first"), tooLong, Entry("third")};
    ts::TSecretList target;
    ts::TSecretList out;
    const TImportResult result = BuildImport(
        file, target, {TFitChoice::Remarks, TFitChoice::Skip, TFitChoice::Remarks}, out);
    EXPECT_EQ(result.Imported, 2);
    EXPECT_EQ(result.Skipped, std::vector<int>{1});
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out.Secrets(1).Description(), "third");
    EXPECT_EQ(out.Secrets(1).Password(), "pw");
    EXPECT_EQ(out.Secrets(1).Remarks(), "");
}

TEST(Fit, DatesComeInAsTheirDays) {
    TForeignEntry entry = Entry("dated");
    entry.Created = QDate(2024, 6, 15);
    entry.Expires = QDate(2030, 1, 31);
    TForeignFile file;
    file.Entries = {entry};
    ts::TSecretList target;
    ts::TSecretList out;
    BuildImport(file, target, {}, out);
    EXPECT_EQ(out.Secrets(0).CreationDate(), ts::EncodeDate(2024, 6, 15));
    EXPECT_EQ(out.Secrets(0).ExpirationDate(), ts::EncodeDate(2030, 1, 31));
    EXPECT_EQ(EntriesOf(out)[0].Expires, QDate(2030, 1, 31));
}

} // namespace
