#include "dialog_controls.h"
#include "modal_script.h"
#include "qt_settings.h"
#include "tl_guard.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_cat.h"
#include "ts_class.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

QStringList Names(QWidget* dialog) {
    QStringList names;
    auto* list = Child<QListWidget>(dialog, "lbCategories");
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

QStringList Names(const ts::TSecretList& document) {
    QStringList names;
    for (const ts::Bytes& name : document.Categories())
        names.append(DecodeCp1252(name));
    return names;
}

void Select(QWidget* dialog, int row) {
    Child<QListWidget>(dialog, "lbCategories")->setCurrentRow(row);
}

void Type(QWidget* dialog, const QString& text) {
    Child<QLineEdit>(dialog, "edCategory")->setText(text);
}

void Press(QWidget* dialog, const char* button) {
    Child<QPushButton>(dialog, button)->click();
}

// Bank, Mail, Shop, one key in each, one unfiled key and one whose number names no category.
struct TFixture {
    ts::TSecretList Document;

    explicit TFixture(const std::vector<const char*>& categories = {"Bank", "Mail", "Shop"}) {
        Document.SetMasterPassword("master");
        for (const char* name : categories)
            Document.AddCategory(name);
        if (categories.size() == 3) {
            for (auto [description, category] : {std::pair<const char*, int>{"Girokonto", 1},
                                                 {"Postfach", 2},
                                                 {"Versand", 3},
                                                 {"Lose", 0},
                                                 {"Verwaist", 9}})
                AddKey(description, category);
        }
        Document.SetModified(false);
    }

    void AddKey(const char* description, int category) {
        auto key = std::make_unique<ts::TSecret>(Document);
        key->SetDescription(description);
        key->SetCategory(category);
        Document.AddSecret(std::move(key));
    }

    QList<int> KeyCategories() const {
        QList<int> numbers;
        for (int i = 0; i < Document.Count(); ++i)
            numbers.append(Document.Secrets(i).Category());
        return numbers;
    }
};

// Runs Execute; act works on the shown dialog, then button closes it.
bool Run(TwCategories& dialog, ts::TSecretList& document, std::function<void(QWidget*)> act,
         const char* button, ModalScript* more = nullptr) {
    ModalScript own;
    ModalScript& script = more ? *more : own;
    script.Then([act, button](QWidget* w) {
        Later(w, [w, act, button] {
            act(w);
            ClickLater(w, button);
        });
    });
    script.Start(10000);
    const bool confirmed = dialog.Execute(document);
    if (script.TimedOut())
        qWarning("a dialog did not close");
    return confirmed;
}

// Chooses fileName in the open or save dialog that the next click opens.
ModalScript::Step ChooseFile(const QString& fileName, int filter = -1) {
    return [fileName, filter](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            qWarning("expected a file dialog");
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            return;
        }
        if (filter >= 0)
            dialog->selectNameFilter(dialog->nameFilters().at(filter));
        dialog->selectFile(fileName);
        // At once: a queued accept would let the script see the owner between this dialog
        // and the next.
        static_cast<QDialog*>(dialog)->accept();
    };
}

ModalScript::Step AnswerPassword(const QString& password) {
    return [password](QWidget* w) {
        if (password.isEmpty()) {
            ClickLater(w, "btCancel");
            return;
        }
        Child<QLineEdit>(w, "edPassword")->setText(password);
        ClickLater(w, "btOk");
    };
}

} // namespace

class TestCategoriesDialog : public QObject {
    Q_OBJECT
private slots:
    // The file dialog's history stays with the test.
    void initTestCase() {
        QVERIFY(FDir.isValid());
        MoveQtSettings(FQtSettings.path());
    }
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void keysKeepTheirCategoryByName_data();
    void keysKeepTheirCategoryByName();
    void cancelLeavesTheDocumentUntouched();
    void listEditing();
    void importSkipsNamesAlreadyThere();
    void importCutsLongNamesAndSaysSo();
    void importFromAKeyFile_data();
    void importFromAKeyFile();
    void unreadableImportKeepsTheList();
    void exportWritesTheListAsShown();
    void moreNamesThanAKeyFileHoldsAreRefused();
    void textsInBothLanguages();
    void screenshots();

private:
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir FDir;
    QTemporaryDir FQtSettings;
};

void TestCategoriesDialog::keysKeepTheirCategoryByName_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names");
    // Girokonto, Postfach, Versand, Lose, Verwaist.
    QTest::addColumn<QList<int>>("keys");
    // Steps: "select n", "type text", or a button name.
    QTest::newRow("nothing changed")
        << QStringList{} << QStringList{"Bank", "Mail", "Shop"} << QList<int>{1, 2, 3, 0, 0};
    QTest::newRow("renamed keeps its keys")
        << QStringList{"select 1", "type Post", "btChange"} << QStringList{"Bank", "Post", "Shop"}
        << QList<int>{1, 2, 3, 0, 0};
    QTest::newRow("deleted leaves its keys unfiled, later ones move down")
        << QStringList{"select 0", "btDelete"} << QStringList{"Mail", "Shop"}
        << QList<int>{0, 1, 2, 0, 0};
    QTest::newRow("moved to the end takes its keys along")
        << QStringList{"select 0", "btDelete", "type bank", "btAdd"}
        << QStringList{"Mail", "Shop", "bank"} << QList<int>{3, 1, 2, 0, 0};
    QTest::newRow("a new name takes no keys")
        << QStringList{"type Reisen", "btAdd", "select 2", "btDelete"}
        << QStringList{"Bank", "Mail", "Reisen"} << QList<int>{1, 2, 0, 0, 0};
    QTest::newRow("renamed to a deleted name keeps its own keys")
        << QStringList{"select 0", "btDelete", "select 0", "type Bank", "btChange"}
        << QStringList{"Bank", "Shop"} << QList<int>{0, 1, 2, 0, 0};
}

void TestCategoriesDialog::keysKeepTheirCategoryByName() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, keys);
    TFixture f;
    TwCategories dialog;
    const bool confirmed = Run(
        dialog, f.Document,
        [&steps](QWidget* w) {
            for (const QString& step : steps) {
                if (step.startsWith("select "))
                    Select(w, step.mid(7).toInt());
                else if (step.startsWith("type "))
                    Type(w, step.mid(5));
                else
                    Press(w, qPrintable(step));
            }
        },
        "btOk");
    QVERIFY(confirmed);
    QCOMPARE(Names(f.Document), names);
    QCOMPARE(f.KeyCategories(), keys);
    QVERIFY(f.Document.Modified());
}

void TestCategoriesDialog::cancelLeavesTheDocumentUntouched() {
    TFixture f;
    const QList<int> keys = f.KeyCategories();
    TwCategories dialog;
    const bool confirmed = Run(
        dialog, f.Document,
        [](QWidget* w) {
            Select(w, 0);
            Press(w, "btDelete");
            Type(w, "Neu");
            Press(w, "btAdd");
            Select(w, 0);
            Press(w, "btChange");
        },
        "btCancel");
    QVERIFY(!confirmed);
    QCOMPARE(Names(f.Document), QStringList({"Bank", "Mail", "Shop"}));
    QCOMPARE(f.KeyCategories(), keys);
    QVERIFY(!f.Document.Modified());
}

void TestCategoriesDialog::listEditing() {
    TFixture f;
    TwCategories dialog;
    Run(
        dialog, f.Document,
        [](QWidget* w) {
            auto* list = Child<QListWidget>(w, "lbCategories");
            auto* edit = Child<QLineEdit>(w, "edCategory");
            QCOMPARE(edit->maxLength(), 40);
            QCOMPARE(list->currentRow(), -1);
            // Change without a selection does nothing; Add takes an empty name as it is.
            Type(w, "Neu");
            Press(w, "btChange");
            QCOMPARE(Names(w), QStringList({"Bank", "Mail", "Shop"}));
            Type(w, "");
            Press(w, "btAdd");
            QCOMPARE(Names(w), QStringList({"Bank", "Mail", "Shop", ""}));
            // Selecting copies the name into the edit; a change keeps the entry selected.
            Select(w, 1);
            QCOMPARE(edit->text(), QStringLiteral("Mail"));
            Type(w, "Post");
            Press(w, "btChange");
            QCOMPARE(list->currentRow(), 1);
            QCOMPARE(Names(w), QStringList({"Bank", "Post", "Shop", ""}));
            // Deleting the last name selects the new last one; the only name leaves none.
            Select(w, 3);
            Press(w, "btDelete");
            QCOMPARE(list->currentRow(), 2);
            Select(w, 0);
            Press(w, "btDelete");
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(Names(w), QStringList({"Post", "Shop"}));
            Press(w, "btDelete");
            Press(w, "btDelete");
            QCOMPARE(list->count(), 0);
            QCOMPARE(list->currentRow(), -1);
        },
        "btCancel");
}

void TestCategoriesDialog::importSkipsNamesAlreadyThere() {
    TFixture f({"A"});
    const QString file = WriteFile("names.tvc", "a\r\nB\r\na\r\nb\r\nC\r\n");
    TwCategories dialog;
    QStringList shown;
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Press(w, "btImport");
                shown = Names(w);
                ClickLater(w, "btOk");
            });
        })
        .Then(ChooseFile(file));
    script.Start(10000);
    QVERIFY(dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QCOMPARE(shown, QStringList({"A", "B", "C"}));
    QCOMPARE(Names(f.Document), shown);
}

void TestCategoriesDialog::importCutsLongNamesAndSaysSo() {
    // 41 characters; the second name differs from it only after the 40th, so once cut they
    // are one name.
    const QString longName = QStringLiteral("Kfz-Versicherung Haftpflicht und Kasko 24");
    const QString kept = longName.left(40);
    const QString file =
        WriteFile("long.tvc", (longName + "\r\n" + kept + "XYZ\r\nKurz\r\n").toUtf8());
    TFixture f({"A"});
    TwCategories dialog;
    QStringList shown;
    QString headline;
    QString message;
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Press(w, "btImport");
                shown = Names(w);
                ClickLater(w, "btOk");
            });
        })
        .Then(ChooseFile(file))
        .Then([&](QWidget* w) {
            headline = Child<QLabel>(w, "txHeadline")->text();
            message = Child<QLabel>(w, "txMessage")->text();
            ClickLater(w, "btOk");
        });
    script.Start(10000);
    QVERIFY(dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QCOMPARE(shown, QStringList({"A", kept, "Kurz"}));
    QCOMPARE(headline, QStringLiteral("Namen gek\u00fcrzt"));
    QCOMPARE(message,
             QStringLiteral("Ein Kategoriename hat h\u00f6chstens 40 Zeichen: 2 importierte "
                            "Namen wurden gek\u00fcrzt. Pr\u00fcfen Sie sie vor dem "
                            "Speichern."));
    // The document holds what the dialog showed: nothing is cut later without a word.
    QCOMPARE(Names(f.Document), shown);
}

void TestCategoriesDialog::importFromAKeyFile_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("password given") << "geheim" << QStringList{"A", "konto", "Reisen"};
    QTest::newRow("password refused") << "" << QStringList{"A"};
}

void TestCategoriesDialog::importFromAKeyFile() {
    QFETCH(QString, password);
    QFETCH(QStringList, names);
    // "a" is there already, and "Konto" repeats "konto" of the same import.
    // Saved with the program's own writer: the file is only a carrier of category names here.
    ts::TSecretList source;
    source.SetMasterPassword("geheim");
    for (const char* name : {"konto", "a", "Konto", "Reisen"})
        source.AddCategory(name);
    const QString keyFile = FDir.filePath("other.tvl");
    source.SaveToFile(QFile::encodeName(keyFile).toStdString());

    TFixture f({"A"});
    TwCategories dialog;
    ModalScript script;
    script.Then([](QWidget* w) { Later(w, [w] { Press(w, "btImport"); }); })
        .Then(ChooseFile(keyFile))
        .Then(AnswerPassword(password))
        .Then([](QWidget* w) { ClickLater(w, "btOk"); });
    script.Start(10000);
    QVERIFY(dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QCOMPARE(Names(f.Document), names);
}

void TestCategoriesDialog::unreadableImportKeepsTheList() {
    TFixture f({"A"});
    const QString broken = WriteFile("broken.tvl", "not a key file");
    TwCategories dialog;
    bool raised = false;
    // The click reports the error to the program's handler and stays inside the dialog.
    const TExceptionHandler previous =
        SetExceptionHandler([&](const std::exception&) { raised = true; });
    const auto restore = qScopeGuard([&] { SetExceptionHandler(previous); });
    QStringList shown;
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Press(w, "btImport");
                shown = Names(w);
                ClickLater(w, "btOk");
            });
        })
        .Then(ChooseFile(broken));
    script.Start(10000);
    QVERIFY(dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QVERIFY(raised);
    QCOMPARE(shown, QStringList({"A"}));
}

void TestCategoriesDialog::exportWritesTheListAsShown() {
    TFixture f({"Bank", "M\xe4rz"});
    const QString target = FDir.filePath("export.tvc");
    TwCategories dialog;
    ModalScript script;
    script
        .Then([](QWidget* w) {
            Later(w, [w] {
                Type(w, "Neu");
                Press(w, "btAdd");
                Press(w, "btExport");
            });
        })
        .Then(ChooseFile(target))
        .Then([](QWidget* w) { ClickLater(w, "btCancel"); });
    script.Start(10000);
    QVERIFY(!dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Bank\r\nM\xe4rz\r\nNeu\r\n"));
    // Cancel keeps what was exported, and the document as it was.
    QCOMPARE(Names(f.Document), QStringList({"Bank", "M\u00e4rz"}));
}

void TestCategoriesDialog::moreNamesThanAKeyFileHoldsAreRefused() {
    TFixture f(std::vector<const char*>{});
    for (int i = 0; i < ts::kMaxCategories; ++i)
        f.Document.AddCategory("C" + std::to_string(i));
    TwCategories dialog;
    QString warning;
    ModalScript script;
    script
        .Then([](QWidget* w) {
            Later(w, [w] {
                Type(w, "one more");
                Press(w, "btAdd");
                ClickLater(w, "btOk");
            });
        })
        .Then([&](QWidget* w) {
            if (auto* m = qobject_cast<TwTvMessage*>(w))
                warning = m->txHeadline->text();
            ClickLater(w, "btOk");
        })
        // Still open after the warning: without the extra name OK goes through.
        .Then([](QWidget* w) {
            Later(w, [w] {
                Select(w, ts::kMaxCategories);
                Press(w, "btDelete");
                ClickLater(w, "btOk");
            });
        });
    script.Start(10000);
    QVERIFY(dialog.Execute(f.Document));
    QVERIFY(!script.TimedOut());
    QCOMPARE(warning, QStringLiteral("Zu viele Kategorien"));
    QCOMPARE(static_cast<int>(f.Document.Categories().size()), ts::kMaxCategories);
}

void TestCategoriesDialog::textsInBothLanguages() {
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        TwCategories dialog;
        auto* translator = dialog.findChild<TtvTranslator*>("Translator");
        QVERIFY(translator);
        QCOMPARE(translator->UnresolvedRows(), QStringList());
        const bool german = language == LanguageGerman;
        QCOMPARE(dialog.windowTitle(), german ? "Kategorien" : "Categories");
        QCOMPARE(Child<QPushButton>(&dialog, "btChange")->text(), german ? "&Ändern" : "&Change");
        QCOMPARE(translator->GetString("OpenTitle"),
                 german ? "Kategorien importieren" : "Import categories");
        QCOMPARE(translator->GetString("OpenFilter"),
                 QStringLiteral("Kategorien (*.tvc)|*.tvc|Passwortlisten (*.tvl)|*.tvl|"
                                "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
    }
}

void TestCategoriesDialog::screenshots() {
    const QString dir = qEnvironmentVariable("TS_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("set TS_SHOTS_DIR and run under X to take screenshots");
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        const QString l = language == LanguageGerman ? "de" : "en";
        TFixture f({"Bank", "E-Mail", "Einkaufen", "Foren", "Reisen", "Versicherungen"});
        QWidget owner;
        owner.setGeometry(40, 40, 600, 400);
        owner.show();
        TwCategories dialog(&owner);
        Run(
            dialog, f.Document,
            [&](QWidget* w) {
                Select(w, 2);
                QTest::qWait(400);
                const QRect g = w->frameGeometry().adjusted(-4, -4, 4, 4);
                QProcess::execute(
                    "import",
                    {"-window", "root", "-crop",
                     QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                     QString("%1/categories-%2.png").arg(dir, l)});
            },
            "btCancel");
    }
}

QTEST_MAIN(TestCategoriesDialog)
#include "test_categories.moc"
