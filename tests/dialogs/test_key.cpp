#include "dialog_controls.h"
#include "modal_script.h"
#include "tl_ctrls.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"
#include "ts_key.h"
#include "type_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// A document with two categories and one key filed under the second.
struct TFixture {
    ts::TSecretList Document;
    ts::TSecret* Key = nullptr;

    TFixture() {
        Document.SetMasterPassword("master");
        Document.AddCategory("Bank");
        Document.AddCategory("Mail");
        auto key = std::make_unique<ts::TSecret>(Document);
        key->SetDescription("Girokonto");
        key->SetLogin("4711");
        key->SetPassword("geheim");
        key->SetURL("bank.example");
        key->SetRemarks("line one\r\nline two");
        key->SetCategory(2);
        key->SetIcon(5);
        key->SetCreationDate(45000);
        key->SetExpirationDate(45500);
        Key = &Document.Secrets(Document.AddSecret(std::move(key)));
        Document.SetModified(false);
    }
};

} // namespace

class TestKeyDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TtvRegionalSettings german;
        SetRegionalSettings(german);
    }
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void controlsShowTheKey();
    void okWithoutChangeWritesNothing_data();
    void okWithoutChangeWritesNothing();
    void changesAreWrittenOnOk();
    void cancelLeavesTheKeyAlone();
    void textThatIsNoDateIsRefused_data();
    void textThatIsNoDateIsRefused();
    void categoryBeyondTheListOpensAsNotFiled();
    void symbolBeyondTheListIsKept();
    void newKeyWithNothingTyped_data();
    void newKeyWithNothingTyped();
    void fieldLimits();
    void charactersOutsideWindows1252AreRefused();
    void fieldsStoreTheEncodingEdges_data();
    void fieldsStoreTheEncodingEdges();
    void remarksRefuseGrowthBeyondWhatAKeyKeeps();
    void generatedPasswordThenCancel();
    void iconListHoldsEverySymbol();
    void disabledPicturesAreFaded();
    void textsInBothLanguages();
    void fullDocumentTakesNoNewKey();
    void screenshots();
};

void TestKeyDialog::controlsShowTheKey() {
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        QCOMPARE(Child<QLineEdit>(w, "edDescription")->text(), QStringLiteral("Girokonto"));
        QCOMPARE(Child<QLineEdit>(w, "edLogin")->text(), QStringLiteral("4711"));
        QCOMPARE(Child<QLineEdit>(w, "edPassword")->text(), QStringLiteral("geheim"));
        QCOMPARE(Child<QLineEdit>(w, "edPassword")->echoMode(), QLineEdit::Normal);
        QCOMPARE(Child<QLineEdit>(w, "edURL")->text(), QStringLiteral("bank.example"));
        QCOMPARE(Child<QPlainTextEdit>(w, "edRemarks")->toPlainText(),
                 QStringLiteral("line one\nline two"));
        QCOMPARE(Child<TtvEdit>(w, "edCreationDate")->DateValue(), 45000.0);
        QCOMPARE(Child<TtvEdit>(w, "edExpirationDate")->DateValue(), 45500.0);
        auto* category = Child<QComboBox>(w, "cbCategory");
        QCOMPARE(category->count(), 3);
        QCOMPARE(category->itemText(0), QStringLiteral("nicht eingeordnet"));
        QCOMPARE(category->currentText(), QStringLiteral("Mail"));
        QCOMPARE(Child<QComboBox>(w, "cbIcon")->currentIndex(), 5);
        QCOMPARE(Child<QLabel>(w, "txHeadline")->text(),
                 QStringLiteral("Bearbeiten Sie die Daten des Schlüssels \"Girokonto\"."));
        ClickLater(w, "btCancel");
    });
    script.Start();
    QVERIFY(!dialog.EditKey(*f.Key));
    QVERIFY(!script.TimedOut());
}

// Stored forms that the fields cannot show one to one must survive an OK without changes.
void TestKeyDialog::okWithoutChangeWritesNothing_data() {
    QTest::addColumn<QByteArray>("remarks");
    QTest::addColumn<double>("creation");
    QTest::newRow("plain key") << QByteArray("line one\r\nline two") << 45000.0;
    QTest::newRow("lone line feeds") << QByteArray("a\nb\rc") << 45000.0;
    QTest::newRow("undefined bytes, no date") << QByteArray("\x81\x9d") << 0.0;
}

void TestKeyDialog::okWithoutChangeWritesNothing() {
    QFETCH(QByteArray, remarks);
    QFETCH(double, creation);
    TFixture f;
    f.Key->SetRemarks(remarks.toStdString());
    f.Key->SetCreationDate(creation);
    f.Document.SetModified(false);
    int changes = 0;
    f.Document.OnChange = [&changes](ts::TSecretList&) { ++changes; };

    TwKeyProperties dialog;
    ModalScript script;
    script.Then([](QWidget* w) { ClickLater(w, "btOk"); });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QVERIFY(!f.Document.Modified());
    QCOMPARE(changes, 0);
    QCOMPARE(QByteArray::fromStdString(f.Key->Remarks()), remarks);
    QCOMPARE(f.Key->CreationDate(), creation);
}

void TestKeyDialog::changesAreWrittenOnOk() {
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            auto* description = Child<QLineEdit>(w, "edDescription");
            description->selectAll();
            TypeText(description, QStringLiteral("Sparbuch €"));
            Child<QPlainTextEdit>(w, "edRemarks")->setPlainText(QStringLiteral("neu\nzwei"));
            Child<TtvEdit>(w, "edExpirationDate")->setText(QString());
            Child<QComboBox>(w, "cbCategory")->setCurrentIndex(1);
            Child<QComboBox>(w, "cbIcon")->setCurrentIndex(52);
            ClickLater(w, "btOk");
        });
    });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QVERIFY(f.Document.Modified());
    QCOMPARE(f.Key->Description(), std::string("Sparbuch \x80"));
    QCOMPARE(f.Key->Remarks(), std::string("neu\r\nzwei"));
    QCOMPARE(f.Key->ExpirationDate(), 0.0);
    QCOMPARE(f.Key->CreationDate(), 45000.0);
    QCOMPARE(f.Key->Category(), 1);
    QCOMPARE(f.Key->Icon(), 52);
    QCOMPARE(f.Key->Login(), std::string("4711"));
}

void TestKeyDialog::textThatIsNoDateIsRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("other separator")
        << QStringLiteral("edCreationDate") << QStringLiteral("13/45/2004")
        << QStringLiteral("Erzeugt am");
    QTest::newRow("month 13") << QStringLiteral("edExpirationDate") << QStringLiteral("45.13.2004")
                              << QStringLiteral("Läuft ab am");
    QTest::newRow("31 February") << QStringLiteral("edExpirationDate")
                                 << QStringLiteral("31.02.2004") << QStringLiteral("Läuft ab am");
    QTest::newRow("letters") << QStringLiteral("edCreationDate") << QStringLiteral("morgen")
                             << QStringLiteral("Erzeugt am");
}

// The refusal names the field and keeps the dialog open; emptied, the field then clears the date.
void TestKeyDialog::textThatIsNoDateIsRefused() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, label);
    const QByteArray name = field.toLatin1();
    TFixture f;
    TwKeyProperties dialog;
    QString message;
    bool focused = false;
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Child<TtvEdit>(w, name.constData())->setText(text);
                ClickLater(w, "btOk");
            });
        })
        .Then([&](QWidget* m) {
            message = qobject_cast<TwTvMessage*>(m)->txMessage->text();
            QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
        })
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                auto* edit = Child<TtvEdit>(w, name.constData());
                focused = w->focusWidget() == edit;
                edit->setText(QString());
                ClickLater(w, "btOk");
            });
        });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QVERIFY2(script.Done() && !script.TimedOut(), "the dialog closed on the first OK");
    QVERIFY2(message.contains(label) && message.contains(text), qPrintable(message));
    QVERIFY(focused);
    QCOMPARE(field == "edCreationDate" ? f.Key->CreationDate() : f.Key->ExpirationDate(), 0.0);
}

void TestKeyDialog::cancelLeavesTheKeyAlone() {
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            Child<QLineEdit>(w, "edLogin")->setText(QStringLiteral("other"));
            Child<QComboBox>(w, "cbCategory")->setCurrentIndex(0);
            ClickLater(w, "btCancel");
        });
    });
    script.Start();
    QVERIFY(!dialog.EditKey(*f.Key));
    QVERIFY(!f.Document.Modified());
    QCOMPARE(f.Key->Login(), std::string("4711"));
    QCOMPARE(f.Key->Category(), 2);
}

void TestKeyDialog::categoryBeyondTheListOpensAsNotFiled() {
    TFixture f;
    f.Key->SetCategory(7);
    f.Document.SetModified(false);
    TranslatorList.SwitchLanguage(LanguageEnglish);
    TwKeyProperties dialog;
    ModalScript script;
    QString shown;
    script.Then([&shown](QWidget* w) {
        shown = Child<QComboBox>(w, "cbCategory")->currentText();
        ClickLater(w, "btOk");
    });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QCOMPARE(shown, QStringLiteral("nicht eingeordnet"));
    QCOMPARE(f.Key->Category(), 0);
    QVERIFY(f.Document.Modified());
}

void TestKeyDialog::symbolBeyondTheListIsKept() {
    TFixture f;
    f.Key->SetIcon(200);
    f.Document.SetModified(false);
    TwKeyProperties dialog;
    ModalScript script;
    script.Then([](QWidget* w) { ClickLater(w, "btOk"); });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QCOMPARE(f.Key->Icon(), 200);
    QVERIFY(!f.Document.Modified());
}

void TestKeyDialog::newKeyWithNothingTyped_data() {
    QTest::addColumn<int>("defaultCategory");
    QTest::addColumn<int>("filed");
    QTest::newRow("unfiled") << 0 << 0;
    QTest::newRow("second category") << 2 << 2;
    QTest::newRow("number without a category") << 9 << 0;
}

void TestKeyDialog::newKeyWithNothingTyped() {
    QFETCH(int, defaultCategory);
    QFETCH(int, filed);
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    QString headline;
    script.Then([&headline](QWidget* w) {
        headline = Child<QLabel>(w, "txHeadline")->text();
        QVERIFY(Child<QLineEdit>(w, "edDescription")->text().isEmpty());
        QCOMPARE(Child<QComboBox>(w, "cbIcon")->currentIndex(), 0);
        ClickLater(w, "btOk");
    });
    script.Start();
    QVERIFY(dialog.NewKey(f.Document, defaultCategory));
    QCOMPARE(headline, QStringLiteral("Geben Sie die Daten des neuen Schlüssels ein."));
    QCOMPARE(f.Document.Count(), 2);
    QVERIFY(f.Document.Modified());
    const ts::TSecret& key = f.Document.Secrets(1);
    QVERIFY(key.Description().empty() && key.Login().empty() && key.Password().empty());
    QVERIFY(key.URL().empty() && key.Remarks().empty());
    QCOMPARE(key.Icon(), 0);
    QCOMPARE(key.CreationDate(), 0.0);
    QCOMPARE(key.ExpirationDate(), 0.0);
    QCOMPARE(key.Category(), filed);

    // Cancel adds nothing.
    ModalScript cancel;
    cancel.Then([](QWidget* w) { ClickLater(w, "btCancel"); });
    cancel.Start();
    TwKeyProperties second;
    QVERIFY(!second.NewKey(f.Document, 1));
    QCOMPARE(f.Document.Count(), 2);
}

void TestKeyDialog::fieldLimits() {
    TwKeyProperties dialog;
    for (const auto& [name, limit] : {std::pair{"edDescription", 40}, std::pair{"edLogin", 40},
                                      std::pair{"edPassword", 40}, std::pair{"edURL", 80}}) {
        auto* edit = Child<QLineEdit>(&dialog, name);
        edit->clear();
        TypeText(edit, QString(limit + 5, QLatin1Char('x')));
        QCOMPARE(edit->text().size(), limit);
    }
}

void TestKeyDialog::charactersOutsideWindows1252AreRefused() {
    TwKeyProperties dialog;
    for (const char* name : {"edDescription", "edLogin", "edPassword", "edURL"}) {
        auto* edit = Child<QLineEdit>(&dialog, name);
        edit->clear();
        TypeText(edit, QStringLiteral("Käse\u03a9€"));
        QCOMPARE(edit->text(), QStringLiteral("Käse€"));
    }
    auto* remarks = dialog.edRemarks;
    remarks->clear();
    TypeText(remarks, QStringLiteral("ab\u2603c"));
    QCOMPARE(remarks->toPlainText(), QStringLiteral("abc"));
}

// Each text field of the dialog, typed into (or, for the control characters of the five
// undefined bytes, pasted), then OK: the key holds the character's Windows-1252 byte, or the
// field refused it and the key holds what was there before.
void TestKeyDialog::fieldsStoreTheEncodingEdges_data() {
    AddEncodingEdgeRows();
}

void TestKeyDialog::fieldsStoreTheEncodingEdges() {
    QFETCH(QString, character);
    QFETCH(QByteArray, stored);
    const std::string expected = "x" + stored.toStdString();
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    script.Then([character](QWidget* w) {
        Later(w, [w, character] {
            for (const char* name : {"edDescription", "edLogin", "edPassword", "edURL"})
                EnterAfterX(Child<QLineEdit>(w, name), character);
            EnterAfterX(Child<QPlainTextEdit>(w, "edRemarks"), character);
            ClickLater(w, "btOk");
        });
    });
    script.Start();
    QVERIFY(dialog.EditKey(*f.Key));
    QVERIFY(!script.TimedOut());
    QCOMPARE(f.Key->Description(), expected);
    QCOMPARE(f.Key->Login(), expected);
    QCOMPARE(f.Key->Password(), expected);
    QCOMPARE(f.Key->URL(), expected);
    QCOMPARE(f.Key->Remarks(), expected);
}

// A line end takes two bytes in the key, so the last free byte takes a letter but no line end.
void TestKeyDialog::remarksRefuseGrowthBeyondWhatAKeyKeeps() {
    TwKeyProperties dialog;
    auto* remarks = dialog.edRemarks;
    const auto limit = static_cast<qsizetype>(ts::kMaxRemarksLength);
    const QString full(limit - 1, u'a');
    remarks->setPlainText(full);
    remarks->moveCursor(QTextCursor::End);
    QTest::keyClick(remarks, Qt::Key_Return);
    QCOMPARE(remarks->toPlainText(), full);
    QCOMPARE(remarks->textCursor().position(), full.size());
    TypeText(remarks, QStringLiteral("b"));
    QCOMPARE(remarks->toPlainText(), full + u'b');
    TypeText(remarks, QStringLiteral("c"));
    QCOMPARE(remarks->toPlainText(), full + u'b');
    remarks->moveCursor(QTextCursor::Start);
    QTest::keyClick(remarks, Qt::Key_Delete);
    QCOMPARE(remarks->toPlainText().size(), limit - 1);
}

void TestKeyDialog::generatedPasswordThenCancel() {
    TFixture f;
    TwKeyProperties dialog;
    ModalScript script;
    QString taken;
    script.Then([](QWidget* w) { ClickLater(w, "btGenerate"); })
        .Then([&dialog, &taken](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("wGeneratePassword"));
            ClickLater(w, "btOk");
            // Once the generator has closed, read what the key dialog took and cancel it.
            QTimer::singleShot(100, &dialog, [&dialog, &taken] {
                taken = dialog.edPassword->text();
                dialog.btCancel->click();
            });
        });
    script.Start();
    QVERIFY(!dialog.EditKey(*f.Key));
    QVERIFY(!script.TimedOut());
    QCOMPARE(taken.size(), 6);
    QVERIFY(taken != QStringLiteral("geheim"));
    QCOMPARE(f.Key->Password(), std::string("geheim"));
    QVERIFY(!f.Document.Modified());
}

void TestKeyDialog::iconListHoldsEverySymbol() {
    TwKeyProperties dialog;
    QCOMPARE(dialog.cbIcon->count(), SymbolCount);
    QCOMPARE(ilSymbols().Count(), SymbolCount);
    QCOMPARE(ilImages().Count(), ImageCount);
    for (int i = 0; i < SymbolCount; ++i)
        QVERIFY2(!ilSymbols().Icon(i).isNull(), qPrintable(ilSymbols().IconName(i)));
    for (int i = 0; i < ImageCount; ++i)
        QVERIFY2(!ilImages().Icon(i).isNull(), qPrintable(ilImages().IconName(i)));
    QCOMPARE(dialog.cbIcon->width(), 45);
}

// The theme's symbolic pictures are one colour: greyed out by the style, a disabled command
// would look enabled. Its picture is the normal one at a third of its opacity, in every size a
// control may ask for.
void TestKeyDialog::disabledPicturesAreFaded() {
    for (int i = 0; i < ImageCount; ++i) {
        const QIcon icon = ilImages().Icon(i);
        for (const int extent : {16, 20, 24, 48}) {
            const QImage normal = icon.pixmap(extent, QIcon::Normal).toImage();
            const QImage faded = icon.pixmap(extent, QIcon::Disabled).toImage();
            const QString what = ilImages().IconName(i) + QStringLiteral(" %1").arg(extent);
            QCOMPARE(faded.size(), normal.size());
            int strongest = 0;
            double deviation = 0;
            for (int y = 0; y < normal.height(); ++y)
                for (int x = 0; x < normal.width(); ++x) {
                    const int alpha = qAlpha(normal.pixel(x, y));
                    strongest = std::max(strongest, alpha);
                    deviation =
                        std::max(deviation, std::abs(qAlpha(faded.pixel(x, y)) - alpha * 0.35));
                }
            QVERIFY2(strongest > 0, qPrintable(what));
            QVERIFY2(deviation <= 4, qPrintable(what + QStringLiteral(": %1").arg(deviation)));
        }
    }
}

void TestKeyDialog::textsInBothLanguages() {
    TwKeyProperties dialog;
    QVERIFY2(dialog.Translator->UnresolvedRows().isEmpty(),
             qPrintable(dialog.Translator->UnresolvedRows().join(", ")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Eigenschaften"));
    QCOMPARE(dialog.txExpirationDate->text(), QStringLiteral("&Läuft ab am:"));
    QCOMPARE(dialog.btCancel->text(), QStringLiteral("Abbrechen"));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties"));
    QCOMPARE(dialog.txCreationDate->text(), QStringLiteral("Cre&ated:"));
    QCOMPARE(dialog.txLogin->text(), QStringLiteral("&Login/User-ID:"));
    QCOMPARE(dialog.btGenerate->text(), QStringLiteral("&Generate..."));
    QCOMPARE(dialog.btCancel->text(), QStringLiteral("Cancel"));
}

void TestKeyDialog::fullDocumentTakesNoNewKey() {
    ts::TSecretList document;
    for (int i = 0; i < ts::kMaxSecrets; ++i)
        document.AddSecret(std::make_unique<ts::TSecret>(document));
    TwKeyProperties dialog;
    ModalScript script;
    QString headline;
    script.Then(NoteHeadline(headline, "btOk"));
    script.Start();
    QVERIFY(!dialog.NewKey(document, 0));
    QCOMPARE(headline, QStringLiteral("Kein weiterer Schlüssel möglich"));
    QCOMPARE(document.Count(), ts::kMaxSecrets);
}

// Under X with TS_SHOTS_DIR set: the key dialog, its open icon list and the generator in both
// languages, photographed from the screen.
void TestKeyDialog::screenshots() {
    const QString dir = qEnvironmentVariable("TS_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("set TS_SHOTS_DIR and run under X to take screenshots");
    const auto shoot = [&dir](QWidget* w, const QString& name) {
        ShootFromScreen(w, dir + "/keys-" + name + ".png");
    };
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        const QString l = language == LanguageGerman ? "de" : "en";
        TFixture f;
        f.Key->SetRemarks("PIN-Brief vom M\xe4rz\r\nKarte Nr. 1234 5678\r\nHotline 0800 123456");
        QWidget owner;
        owner.setGeometry(40, 40, 600, 400);
        owner.show();
        TwKeyProperties dialog(&owner);
        ModalScript script;
        script
            .Then([&](QWidget* w) {
                Later(w, [&, w] {
                    shoot(w, "key-" + l);
                    Child<QComboBox>(w, "cbIcon")->showPopup();
                    shoot(w, "key-icons-" + l);
                    Child<QComboBox>(w, "cbIcon")->hidePopup();
                    Child<QComboBox>(w, "cbCategory")->showPopup();
                    shoot(w, "key-categories-" + l);
                    Child<QComboBox>(w, "cbCategory")->hidePopup();
                    ClickLater(w, "btGenerate");
                });
            })
            .Then([&](QWidget* w) {
                Later(w, [&, w] {
                    Child<QCheckBox>(w, "cbDigits")->setChecked(true);
                    Child<QCheckBox>(w, "cbSpecial")->setChecked(true);
                    Child<QAbstractButton>(w, "btGenerate")->click();
                    shoot(w, "pwgen-" + l);
                    ClickLater(w, "btCancel");
                    QTimer::singleShot(300, &dialog, [&dialog] { dialog.btCancel->click(); });
                });
            });
        script.Start(20000);
        dialog.EditKey(*f.Key);
        QVERIFY(!script.TimedOut());
    }
}

QTEST_MAIN(TestKeyDialog)
#include "test_key.moc"
