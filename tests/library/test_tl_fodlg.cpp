#include "qt_settings.h"
#include "tl_fodlg.h"
#include "tl_lang.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kOpenFilter = QStringLiteral("Passwortlisten (*.tvl)|*.tvl;*.lok");
const QString kSaveFilter =
    QStringLiteral("Password lists (*.tvl)|*.tvl|Lokkit 1.04 Lists (*.lok)|*.lok|"
                   "Uncrypted text files (*.txt)|*.txt");

// Runs Execute; Act works on the shown dialog once its event loop runs.
bool Run(TtvOpenDialog& d, std::function<void(QFileDialog*)> act) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&d, &TtvOpenDialog::Showing, &d, [act, once](QFileDialog* dialog) {
        QObject::disconnect(*once);
        QTimer::singleShot(0, dialog, [dialog, act] { act(dialog); });
    });
    return d.Execute();
}

// Types Name into the dialog's name field and presses its accept button.
void Choose(QFileDialog* dialog, const QString& name) {
    dialog->selectFile(name);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the name
}

// Answers the next message box (the overwrite question) with Button.
void AnswerNextMessageBox(QMessageBox::StandardButton button, bool* seen) {
    QTimer::singleShot(0, [button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        *seen = box != nullptr;
        if (box)
            box->button(button)->click();
    });
}

} // namespace

class TestTlFodlg : public QObject {
    Q_OBJECT
private slots:
    // The dialog's history stays with the test.
    void initTestCase() { MoveQtSettings(FQtSettings.path()); }
    void init();
    void parseFilter_data();
    void parseFilter();
    void filterShowsNamesAndMatchesAnyCase();
    void openMustExistAndReadOnlyBox();
    void readOnlyBoxHidden();
    void saveExtensionFollowsChosenFilter_data();
    void saveExtensionFollowsChosenFilter();
    void overwritePrompt();
    void cancelKeepsFileName();
    void placesBarAndLanguage();
    void screenshots();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QTemporaryDir FQtSettings;
};

void TestTlFodlg::init() {
    FDir = std::make_unique<QTemporaryDir>();
    for (const char* name : {"a.tvl", "B.TVL", "c.lok", "d.txt"}) {
        QFile f(FDir->filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TranslatorList.SwitchLanguage(LanguageEnglish);
}

void TestTlFodlg::parseFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("patterns"); // per entry, joined by ";"
    QTest::addColumn<QStringList>("extensions");
    QTest::newRow("open") << kOpenFilter << QStringList{QStringLiteral("Passwortlisten (*.tvl)")}
                          << QStringList{QStringLiteral("*.tvl;*.lok")}
                          << QStringList{QStringLiteral("tvl")};
    QTest::newRow("save") << kSaveFilter
                          << QStringList{QStringLiteral("Password lists (*.tvl)"),
                                         QStringLiteral("Lokkit 1.04 Lists (*.lok)"),
                                         QStringLiteral("Uncrypted text files (*.txt)")}
                          << QStringList{QStringLiteral("*.tvl"), QStringLiteral("*.lok"),
                                         QStringLiteral("*.txt")}
                          << QStringList{QStringLiteral("tvl"), QStringLiteral("lok"),
                                         QStringLiteral("txt")};
    QTest::newRow("all files") << QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*")
                               << QStringList{QStringLiteral("Textdateien (*.txt)"),
                                              QStringLiteral("Alle Dateien (*.*)")}
                               << QStringList{QStringLiteral("*.txt"), QStringLiteral("*.*")}
                               << QStringList{QStringLiteral("txt"), QString()};
    QTest::newRow("name without patterns dropped")
        << QStringLiteral("Lists|*.tvl|Broken") << QStringList{QStringLiteral("Lists")}
        << QStringList{QStringLiteral("*.tvl")} << QStringList{QStringLiteral("tvl")};
    QTest::newRow("empty") << QString() << QStringList() << QStringList() << QStringList();
}

void TestTlFodlg::parseFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, extensions);
    const QList<TFileFilter> entries = ParseFileFilter(filter);
    QCOMPARE(entries.size(), names.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).Name, names.at(i));
        QCOMPARE(entries.at(i).Patterns.join(u';'), patterns.at(i));
        QCOMPARE(FilterExtension(entries.at(i)), extensions.at(i));
    }
}

void TestTlFodlg::filterShowsNamesAndMatchesAnyCase() {
    TtvOpenDialog d;
    d.SetFilter(QStringLiteral("Passwortlisten (*.tvl)|*.tvl;*.lok|Alle Dateien (*.*)|*.*"));
    d.SetInitialDir(FDir->path());
    QStringList shown;
    QList<QStringList> matched;
    Run(d, [&](QFileDialog* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        // The patterns Qt's dialog filters with, applied to the folder.
        static const QRegularExpression group(QStringLiteral("\\(([^()]*)\\)$"));
        for (const QString& f : dialog->nameFilters()) {
            const QStringList patterns = group.match(f).captured(1).split(u' ');
            matched << QDir(FDir->path()).entryList(patterns, QDir::Files, QDir::Name);
        }
        dialog->reject();
    });
    QCOMPARE(shown, (QStringList{QStringLiteral("Passwortlisten (*.tvl)"),
                                 QStringLiteral("Alle Dateien (*.*)")}));
    QCOMPARE(matched.value(0), (QStringList{QStringLiteral("B.TVL"), QStringLiteral("a.tvl"),
                                            QStringLiteral("c.lok")}));
    QCOMPARE(matched.value(1).size(), 4);
}

void TestTlFodlg::openMustExistAndReadOnlyBox() {
    TtvOpenDialog d;
    d.SetFilter(kOpenFilter);
    d.SetDefaultExt(QStringLiteral("tvl"));
    d.SetOptions(ofFileMustExist);
    d.SetInitialDir(FDir->path());
    bool stayedOpen = false, warned = false;
    QString boxText;
    const bool ok = Run(d, [&](QFileDialog* dialog) {
        AnswerNextMessageBox(QMessageBox::Ok, &warned);
        Choose(dialog, QStringLiteral("missing.tvl"));
        stayedOpen = dialog->isVisible();
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("cbReadOnly"));
        boxText = box->text();
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        Choose(dialog, QStringLiteral("c.lok"));
    });
    QVERIFY(ok);
    QVERIFY(warned);
    QVERIFY(stayedOpen);
    QCOMPARE(boxText, QStringLiteral("Open as &read-only"));
    QCOMPARE(d.FileName(), FDir->filePath(QStringLiteral("c.lok")));
    QVERIFY(d.ReadOnlyChecked());
    QCOMPARE(d.FilterIndex(), 0);

    // The box starts from ofReadOnly and clears it when unticked.
    Run(d, [](QFileDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("cbReadOnly"));
        QVERIFY(box->isChecked());
        box->setChecked(false);
        Choose(dialog, QStringLiteral("a"));
    });
    QVERIFY(!d.ReadOnlyChecked());
    QCOMPARE(d.FileName(), FDir->filePath(QStringLiteral("a.tvl")));
}

void TestTlFodlg::readOnlyBoxHidden() {
    for (const bool save : {false, true}) {
        std::unique_ptr<TtvOpenDialog> d =
            save ? std::make_unique<TtvSaveDialog>() : std::make_unique<TtvOpenDialog>();
        d->SetOptions(ofHideReadOnly | ofReadOnly);
        bool hasBox = true;
        Run(*d, [&](QFileDialog* dialog) {
            hasBox = dialog->findChild<QCheckBox*>(QStringLiteral("cbReadOnly")) != nullptr;
            dialog->reject();
        });
        QVERIFY(!hasBox);
    }
}

void TestTlFodlg::saveExtensionFollowsChosenFilter_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("choose"); // -1: leave the filter as preset
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("index");
    QTest::newRow("default") << 0 << -1 << QStringLiteral("keys") << QStringLiteral("keys.tvl")
                             << 0;
    QTest::newRow("text entry chosen")
        << 0 << 2 << QStringLiteral("export") << QStringLiteral("export.txt") << 2;
    QTest::newRow("preset second")
        << 1 << -1 << QStringLiteral("old") << QStringLiteral("old.lok") << 1;
    QTest::newRow("typed extension kept")
        << 0 << -1 << QStringLiteral("notes.bak") << QStringLiteral("notes.bak") << 0;
}

void TestTlFodlg::saveExtensionFollowsChosenFilter() {
    QFETCH(int, preset);
    QFETCH(int, choose);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(int, index);
    TtvSaveDialog d;
    d.SetTitle(QStringLiteral("Save file"));
    d.SetFilter(kSaveFilter);
    d.SetDefaultExt(QStringLiteral("tvl"));
    d.SetOptions(ofOverwritePrompt);
    d.SetFilterIndex(preset);
    d.SetInitialDir(FDir->path());
    QString title;
    QVERIFY(Run(d, [&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        if (choose >= 0) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // As the user picks it: arrow keys on the closed list.
            while (combo->currentIndex() < choose)
                QTest::keyClick(combo, Qt::Key_Down);
        }
        Choose(dialog, typed);
    }));
    QCOMPARE(title, QStringLiteral("Save file"));
    QCOMPARE(d.FileName(), FDir->filePath(saved));
    QCOMPARE(d.FilterIndex(), index);
}

void TestTlFodlg::overwritePrompt() {
    for (const bool prompt : {true, false}) {
        TtvSaveDialog d;
        d.SetFilter(kSaveFilter);
        d.SetDefaultExt(QStringLiteral("tvl"));
        d.SetOptions(prompt ? TOpenOptions(ofOverwritePrompt) : TOpenOptions(0));
        d.SetInitialDir(FDir->path());
        bool askedFirst = false, askedAgain = false, stayedOpen = false;
        QVERIFY(Run(d, [&](QFileDialog* dialog) {
            AnswerNextMessageBox(QMessageBox::No, &askedFirst);
            Choose(dialog, QStringLiteral("a.tvl"));
            stayedOpen = dialog->isVisible();
            if (stayedOpen) {
                AnswerNextMessageBox(QMessageBox::Yes, &askedAgain);
                Choose(dialog, QStringLiteral("a.tvl"));
            }
        }));
        QCOMPARE(askedFirst, prompt);
        QCOMPARE(stayedOpen, prompt);
        QCOMPARE(d.FileName(), FDir->filePath(QStringLiteral("a.tvl")));
        QApplication::processEvents(); // the unused answer timer
    }
}

void TestTlFodlg::cancelKeepsFileName() {
    TtvSaveDialog d;
    d.SetFileName(FDir->filePath(QStringLiteral("keys.txt")));
    d.SetFilterIndex(2);
    d.SetFilter(kSaveFilter);
    QString presetName, presetDir;
    const bool ok = Run(d, [&](QFileDialog* dialog) {
        presetName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        presetDir = dialog->directory().absolutePath();
        dialog->reject();
    });
    QVERIFY(!ok);
    QCOMPARE(presetName, QStringLiteral("keys.txt"));
    QCOMPARE(presetDir, QDir(FDir->path()).absolutePath());
    QCOMPARE(d.FileName(), FDir->filePath(QStringLiteral("keys.txt")));
    QCOMPARE(d.FilterIndex(), 2);
}

void TestTlFodlg::placesBarAndLanguage() {
    for (const int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        TtvOpenDialog d;
        d.SetShowPlacesBar(false);
        bool sidebarHidden = false;
        QString box, cancel;
        Run(d, [&](QFileDialog* dialog) {
            sidebarHidden = dialog->findChild<QWidget*>(QStringLiteral("sidebar"))->isHidden();
            box = dialog->findChild<QCheckBox*>(QStringLiteral("cbReadOnly"))->text();
            cancel =
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
            dialog->reject();
        });
        QVERIFY(sidebarHidden);
        QCOMPARE(box, language == LanguageGerman ? QStringLiteral("Schreibgeschützt ö&ffnen")
                                                 : QStringLiteral("Open as &read-only"));
        QCOMPARE(cancel.remove(u'&'), language == LanguageGerman ? QStringLiteral("Abbrechen")
                                                                 : QStringLiteral("Cancel"));
    }
}

// Not a check: with TL_SHOTS_DIR set, under a real X server, the open dialog (German, with its
// read-only box) and the save dialog (English) are photographed, to look at the layout.
void TestTlFodlg::screenshots() {
    const QString dir = qEnvironmentVariable("TL_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("set TL_SHOTS_DIR and run under X to take screenshots");
    const auto shoot = [&dir](const QString& name) {
        return [&dir, name](QFileDialog* dialog) {
            dialog->resize(760, 460);
            QTest::qWait(600);
            const QRect g = dialog->frameGeometry().adjusted(-4, -4, 4, 4);
            QProcess::execute(
                QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                 QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                 dir + u'/' + name + QStringLiteral(".png")});
            dialog->reject();
        };
    };
    TranslatorList.SwitchLanguage(LanguageGerman);
    TtvOpenDialog open;
    open.SetTitle(QStringLiteral("Datei öffnen"));
    open.SetFilter(QStringLiteral("Passwortlisten (*.tvl)|*.tvl;*.lok"));
    open.SetOptions(ofFileMustExist);
    open.SetInitialDir(FDir->path());
    Run(open, shoot(QStringLiteral("fodlg_open_de")));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    TtvSaveDialog save;
    save.SetTitle(QStringLiteral("Save file"));
    save.SetFilter(kSaveFilter);
    save.SetOptions(ofOverwritePrompt);
    save.SetInitialDir(FDir->path());
    Run(save, shoot(QStringLiteral("fodlg_save_en")));
}

QTEST_MAIN(TestTlFodlg)
#include "test_tl_fodlg.moc"
