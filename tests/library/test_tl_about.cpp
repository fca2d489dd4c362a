#include "tl_abou2.h"
#include "tl_about.h"
#include "tl_lang.h"
#include "tl_msgbx.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(TTolvarReleaseType)
Q_DECLARE_METATYPE(TTvProjectInfoAboutDialogStyle)

class TestTlAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void versionLine_data();
    void versionLine();
    void defaults();
    void caption_data();
    void caption();
    void messageCaptionFollowsProjectName();
    void boxShowsTheComponent_data();
    void boxShowsTheComponent();
    void linksOpenWithScheme();
    void okIsDefaultAndCancel();
    void placement();
    void textsFitInBothLanguages_data();
    void textsFitInBothLanguages();
    void screenshots();
};

void TestTlAbout::init() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    SetMessageCaption(QString());
}

void TestTlAbout::versionLine_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    QTest::addColumn<TTolvarReleaseType>("release");
    QTest::addColumn<QString>("line");
    QTest::newRow("final, no build") << 3 << 15 << 0 << rtFinalRelease << "Version 3.15";
    QTest::newRow("final with build") << 1 << 5 << 3 << rtFinalRelease << "Version 1.05.3";
    QTest::newRow("beta") << 1 << 5 << 2 << rtBetaRelease << "Version 1.05.2 beta";
    QTest::newRow("release candidate") << 1 << 5 << 2 << rtReleaseCandidate << "Version 1.05 RC2";
    QTest::newRow("alpha, no build") << 1 << 5 << 0 << rtAlphaRelease << "Version 1.05 alpha";
    QTest::newRow("alpha with build") << 2 << 10 << 12 << rtAlphaRelease << "Version 2.10.12 alpha";
    QTest::newRow("beta, no build") << 0 << 0 << 0 << rtBetaRelease << "Version 0.00 beta";
    QTest::newRow("candidate, no build")
        << 4 << 100 << 0 << rtReleaseCandidate << "Version 4.100 RC";
    QTest::newRow("largest") << 65535 << 65535 << 65535 << rtFinalRelease
                             << "Version 65535.65535.65535";
}

void TestTlAbout::versionLine() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    QFETCH(TTolvarReleaseType, release);
    QFETCH(QString, line);
    QCOMPARE(VersionLine(quint16(major), quint16(minor), quint16(build), release), line);
}

void TestTlAbout::defaults() {
    const TTvProjectInfo info;
    QCOMPARE(info.ProjectName(), QString());
    QVERIFY(info.ProjectLogo().isNull());
    QVERIFY(info.ProjectIcon().isNull());
    QCOMPARE(info.ProjectHomepage(), QString::fromLatin1(DefaultMakerHomepage));
    QCOMPARE(info.SupportHomepage(), QString::fromLatin1(DefaultMakerHomepage));
    QCOMPARE(info.SupportEMail(), QString::fromLatin1(DefaultSupportEMail));
    QCOMPARE(info.VersionText(), QStringLiteral("Version 0.00"));
    QCOMPARE(info.VersionRelease(), rtFinalRelease);
    QCOMPARE(info.AboutDialogStyle(), adVersion1);
    // Addresses are written without a scheme; the box adds it when opening them.
    QVERIFY(!info.SupportHomepage().contains(QLatin1String("://")));
}

void TestTlAbout::caption_data() {
    QTest::addColumn<TTvProjectInfoAboutDialogStyle>("style");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    for (const auto style : {adVersion1, adVersion2}) {
        const char* s = style == adVersion1 ? "1 " : "2 ";
        QTest::addRow("%sGerman, no name", s)
            << style << int(LanguageGerman) << QString() << "Programminformation";
        QTest::addRow("%sEnglish, no name", s)
            << style << int(LanguageEnglish) << QString() << "Program information";
        QTest::addRow("%sGerman", s) << style << int(LanguageGerman) << "tolvarSecrets"
                                     << "Info über tolvarSecrets";
        QTest::addRow("%sEnglish", s) << style << int(LanguageEnglish) << "tolvarSecrets"
                                      << "About tolvarSecrets";
    }
}

void TestTlAbout::caption() {
    QFETCH(TTvProjectInfoAboutDialogStyle, style);
    QFETCH(int, language);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TranslatorList.SwitchLanguage(language);
    TTvProjectInfo info;
    info.SetProjectName(name);
    info.SetAboutDialogStyle(style);
    const auto box = info.CreateAbout();
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->objectName(), style == adVersion1 ? QStringLiteral("wTolvarAbout")
                                                    : QStringLiteral("wTolvarAboutV2"));
    QVERIFY(box->Translator->UnresolvedRows().isEmpty());
}

void TestTlAbout::messageCaptionFollowsProjectName() {
    TTvProjectInfo info;
    info.SetProjectName(QStringLiteral("tolvarSecrets"));
    QCOMPARE(CreateMessageDlg({}, QStringLiteral("x"), mmMessage, mkInformation,
                              TMessageButtons{mbOK}, 0)
                 ->windowTitle(),
             QStringLiteral("tolvarSecrets"));
    info.SetProjectName(QStringLiteral("Other"));
    QCOMPARE(CreateMessageDlg({}, QStringLiteral("x"), mmMessage, mkInformation,
                              TMessageButtons{mbOK}, 0)
                 ->windowTitle(),
             QStringLiteral("Other"));
    // Loading the component writes its name even when it was set before.
    SetMessageCaption(QStringLiteral("changed elsewhere"));
    info.Loaded();
    QCOMPARE(MessageCaption(), QStringLiteral("Other"));
}

void TestTlAbout::boxShowsTheComponent_data() {
    QTest::addColumn<TTvProjectInfoAboutDialogStyle>("style");
    QTest::newRow("first") << adVersion1;
    QTest::newRow("second") << adVersion2;
}

void TestTlAbout::boxShowsTheComponent() {
    QFETCH(TTvProjectInfoAboutDialogStyle, style);
    TTvProjectInfo info;
    info.SetAboutDialogStyle(style);
    info.SetVersionMajor(3);
    info.SetVersionMinor(15);
    info.SetSupportEMail(QStringLiteral("help@example.org"));
    info.SetSupportHomepage(QStringLiteral("www.example.org/secrets"));
    QPixmap logo(60, 20);
    logo.fill(Qt::red);
    QPixmap icon(128, 128);
    icon.fill(Qt::green);
    info.SetProjectLogo(logo);
    info.SetProjectIcon(icon);
    logo.fill(Qt::blue); // the component keeps its own copy
    const auto box = info.CreateAbout();
    QCOMPARE(box->txVersion->text(), QStringLiteral("Version 3.15"));
    QVERIFY(box->txVersion->font().bold());
    QCOMPARE(box->txEMail->text(), QStringLiteral("help@example.org"));
    QCOMPARE(box->txUrl->text(), QStringLiteral("www.example.org/secrets"));
    QCOMPARE(box->imLogo->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    if (style == adVersion2) {
        auto* v2 = dynamic_cast<TwTolvarAboutV2*>(box.get());
        QVERIFY(v2);
        QCOMPARE(v2->imIcon->pixmap().toImage().pixelColor(64, 64), QColor(Qt::green));
    } else {
        QVERIFY(dynamic_cast<TwTolvarAbout*>(box.get()));
    }
    // Labels are the same in both languages.
    QCOMPARE(box->txEMailLabel->text(), QStringLiteral("E-Mail:"));
    QCOMPARE(box->txHomepage->text(), QStringLiteral("Homepage:"));
    // Not resizable, at least the layout's size.
    QCOMPARE(box->minimumSize(), box->maximumSize());
    const QSize base = style == adVersion1 ? QSize(339, 255) : QSize(440, 310);
    QVERIFY(box->width() >= base.width() && box->height() >= base.height());
}

void TestTlAbout::linksOpenWithScheme() {
    QList<QUrl> opened;
    SetUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    TTvProjectInfo info;
    info.SetSupportEMail(QStringLiteral("help@example.org"));
    info.SetSupportHomepage(QStringLiteral("www.example.org/secrets"));
    const auto box = info.CreateAbout();
    QTest::mouseClick(box->txEMail, Qt::LeftButton);
    QTest::mouseClick(box->txUrl, Qt::LeftButton);
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:help@example.org")),
                                  QUrl(QStringLiteral("http://www.example.org/secrets"))}));
    QVERIFY(box->txUrl->font().underline());
    QCOMPARE(box->txUrl->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(WebUrl(QStringLiteral("http://intranet/x")),
             QUrl(QStringLiteral("http://intranet/x")));
    // An empty address opens nothing.
    opened.clear();
    box->txUrl->setText(QString());
    QTest::mouseClick(box->txUrl, Qt::LeftButton);
    QVERIFY(opened.isEmpty());
    SetUrlOpener([](const QUrl&) { return false; });
}

void TestTlAbout::okIsDefaultAndCancel() {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TTvProjectInfo info;
        const auto box = info.CreateAbout();
        QVERIFY(box->btOk->isDefault());
        box->open();
        QTest::keyClick(box.get(), key);
        QVERIFY(!box->isVisible());
        QCOMPARE(box->result(), int(QDialog::Accepted)); // mrOk
    }
}

void TestTlAbout::placement() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(100, 120, 300, 200);
    main.show();

    TTvProjectInfo owned(&main);
    QCOMPARE(owned.CreateAbout()->pos(), main.frameGeometry().topLeft() + QPoint(50, 50));

    // Without an owner of its own, the application's main window stands in.
    TTvProjectInfo free;
    QCOMPARE(free.CreateAbout()->pos(), main.frameGeometry().topLeft() + QPoint(50, 50));

    // Near the bottom-right corner the box keeps 50 pixels from the work area's edges.
    main.move(area.right() - 100, area.bottom() - 100);
    const auto pulled = owned.CreateAbout();
    QCOMPARE(pulled->frameGeometry().right(), area.right() - 50);
    QCOMPARE(pulled->frameGeometry().bottom(), area.bottom() - 50);

    // A control as owner: the point 50,50 of its client area.
    main.move(100, 120);
    auto* control = new QWidget(&main);
    control->setGeometry(30, 40, 100, 50);
    TTvProjectInfo onControl(control);
    QCOMPARE(onControl.CreateAbout()->pos(), control->mapToGlobal(QPoint(50, 50)));

    // No window at all: centred on the screen.
    main.hide();
    const auto centred = free.CreateAbout();
    QVERIFY(qAbs(centred->frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(centred->frameGeometry().center().y() - area.center().y()) <= 1);
}

void TestTlAbout::textsFitInBothLanguages_data() {
    caption_data();
}

void TestTlAbout::textsFitInBothLanguages() {
    QFETCH(TTvProjectInfoAboutDialogStyle, style);
    QFETCH(int, language);
    TranslatorList.SwitchLanguage(language);
    TTvProjectInfo info;
    info.SetAboutDialogStyle(style);
    info.SetProjectName(QStringLiteral("tolvarSecrets"));
    info.SetVersionMajor(3);
    info.SetVersionMinor(15);
    info.SetVersionBuild(1234);
    info.SetVersionRelease(rtAlphaRelease);
    const auto box = info.CreateAbout();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QRect inBox(label->mapTo(box.get(), QPoint()), label->size());
        QVERIFY2(box->rect().contains(inBox), qPrintable(label->objectName()));
        if (label->wordWrap())
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->objectName()));
        else
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }
    QVERIFY(box->rect().contains(QRect(box->btOk->mapTo(box.get(), QPoint()), box->btOk->size())));
}

// Not a check: with TL_SHOTS_DIR set, under a real X server, both boxes are shown in both
// languages and photographed, to look at the layout.
void TestTlAbout::screenshots() {
    const QString dir = qEnvironmentVariable("TL_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("set TL_SHOTS_DIR and run under X to take screenshots");
    QMainWindow main;
    main.setGeometry(60, 60, 900, 700);
    main.setWindowTitle(QStringLiteral("tolvarSecrets"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TTvProjectInfo info(&main);
    info.SetProjectName(QStringLiteral("tolvarSecrets"));
    info.SetVersionMajor(3);
    info.SetVersionMinor(15);
    QPixmap icon(QStringLiteral(":/msgbx/keys_padlock.svg"));
    if (!icon.isNull()) {
        info.SetProjectIcon(icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QApplication::setWindowIcon(QIcon(icon));
    }
    for (const int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        for (const auto style : {adVersion1, adVersion2}) {
            info.SetAboutDialogStyle(style);
            const QString name = QStringLiteral("%1/about%2_%3.png")
                                     .arg(dir)
                                     .arg(style == adVersion1 ? 1 : 2)
                                     .arg(language == LanguageGerman ? "de" : "en");
            QTimer::singleShot(500, [name] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                const QRect g = box->frameGeometry().adjusted(-4, -4, 4, 4);
                QProcess::execute(QStringLiteral("import"),
                                  {QStringLiteral("-window"), QStringLiteral("root"),
                                   QStringLiteral("-crop"),
                                   QStringLiteral("%1x%2+%3+%4")
                                       .arg(g.width())
                                       .arg(g.height())
                                       .arg(g.x())
                                       .arg(g.y()),
                                   name});
                box->close();
            });
            info.ShowAbout();
        }
    }
}

QTEST_MAIN(TestTlAbout)
#include "test_tl_about.moc"
