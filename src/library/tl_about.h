// The program-information component: what a program says about itself (name, pictures,
// version, addresses), its about box in one of two layouts, and the caption of every message
// dialog, which follows the project name.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QPushButton;
class TtvTranslator;

enum TTolvarReleaseType : quint8 {
    rtFinalRelease,
    rtAlphaRelease,
    rtBetaRelease,
    rtReleaseCandidate,
};

enum TTvProjectInfoAboutDialogStyle : quint8 { adVersion1, adVersion2 };

// "Version 3.15", "Version 1.05.2 beta", "Version 1.05 RC2" ...
QString VersionLine(quint16 major, quint16 minor, quint16 build, TTolvarReleaseType release);

// The link an address of the about box opens: "mailto:" before a mail address; "http://"
// before a web address that names no scheme of its own.
QUrl MailUrl(const QString& address);
QUrl WebUrl(const QString& address);

// Opens a link with the desktop's default handler. Replaceable (tests); a link that cannot be
// opened is ignored.
using TUrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpener(TUrlOpener opener);
bool OpenUrl(const QUrl& url);

// A label drawn as a link (blue, underlined, hand pointer) that reports a click.
class TtvLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TtvLinkLabel(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// What both about boxes share: the version line, the two links, Ok, the string table and the
// placement beside the owner.
class TwTolvarAboutBase : public QDialog {
    Q_OBJECT
public:
    QLabel* imLogo = nullptr;
    QLabel* txVersion = nullptr;
    QLabel* txNotice = nullptr;
    QLabel* txEMailLabel = nullptr;
    TtvLinkLabel* txEMail = nullptr;
    QLabel* txHomepage = nullptr;
    TtvLinkLabel* txUrl = nullptr;
    QPushButton* btOk = nullptr;
    TtvTranslator* Translator = nullptr;

    void SetLogo(const QPixmap& logo);
    // Fixes the size (the layout's own, at least the box's base size) and places the box:
    // 50 pixels right of and below an owner window's corner (or of the point 50,50 of an
    // owner control), centred without owner; kept 50 pixels from the work area's right and
    // bottom edges.
    void Arrange();

public slots:
    // Ok is also the cancel button: Esc and the close box end the box with Ok.
    void reject() override;

protected:
    explicit TwTolvarAboutBase(QWidget* owner);
    // Creates the controls every box has (laid out by the derived box).
    void CreateCommonControls(QWidget* body);
    // The string table, then the size fixed and the place chosen. Call at the end of the
    // derived constructor.
    void Finish(const QString& tableName);
    // A row of the given height with an etched line at its top, indent pixels from the left.
    static QWidget* NewLineRow(QWidget* parent, int height, int indent = 0);
    // The band under the box with Ok on its right.
    QWidget* NewOkBand(const QMargins& margins);

    QSize FBaseSize;

private:
    QWidget* FOwner;
};

// The first layout: logo band, program icon, version, notice, addresses.
class TwTolvarAbout : public TwTolvarAboutBase {
    Q_OBJECT
public:
    explicit TwTolvarAbout(QWidget* owner = nullptr);
    QLabel* imAppIcon = nullptr;
};

class TTvProjectInfo : public QObject {
    Q_OBJECT
public:
    // Owner: the window the component describes; the about box opens in front of it.
    explicit TTvProjectInfo(QObject* owner = nullptr);

    // The component is complete: its project name becomes the caption of message dialogs.
    void Loaded();

    const QString& ProjectName() const { return FProjectName; }
    // A different name also becomes the caption of message dialogs opened from now on.
    void SetProjectName(const QString& name);
    const QPixmap& ProjectLogo() const { return FProjectLogo; }
    void SetProjectLogo(const QPixmap& logo) { FProjectLogo = logo.copy(); }
    const QPixmap& ProjectIcon() const { return FProjectIcon; }
    void SetProjectIcon(const QPixmap& icon) { FProjectIcon = icon.copy(); }
    const QString& ProjectHomepage() const { return FProjectHomepage; }
    void SetProjectHomepage(const QString& address) { FProjectHomepage = address; }
    quint16 VersionMajor() const { return FVersionMajor; }
    void SetVersionMajor(quint16 v) { FVersionMajor = v; }
    quint16 VersionMinor() const { return FVersionMinor; }
    void SetVersionMinor(quint16 v) { FVersionMinor = v; }
    quint16 VersionBuild() const { return FVersionBuild; }
    void SetVersionBuild(quint16 v) { FVersionBuild = v; }
    TTolvarReleaseType VersionRelease() const { return FVersionRelease; }
    void SetVersionRelease(TTolvarReleaseType r) { FVersionRelease = r; }
    const QString& SupportEMail() const { return FSupportEMail; }
    void SetSupportEMail(const QString& address) { FSupportEMail = address; }
    const QString& SupportHomepage() const { return FSupportHomepage; }
    void SetSupportHomepage(const QString& address) { FSupportHomepage = address; }
    TTvProjectInfoAboutDialogStyle AboutDialogStyle() const { return FAboutDialogStyle; }
    void SetAboutDialogStyle(TTvProjectInfoAboutDialogStyle s) { FAboutDialogStyle = s; }

    QString VersionText() const {
        return VersionLine(FVersionMajor, FVersionMinor, FVersionBuild, FVersionRelease);
    }

    // Creates the about box of the chosen style, filled in and placed, for the caller to show.
    std::unique_ptr<TwTolvarAboutBase> CreateAbout() const;
    // Shows the about box modally and destroys it.
    void ShowAbout() const;

private:
    QString FProjectName;
    QPixmap FProjectLogo;
    QPixmap FProjectIcon;
    QString FProjectHomepage;
    quint16 FVersionMajor = 0;
    quint16 FVersionMinor = 0;
    quint16 FVersionBuild = 0;
    TTolvarReleaseType FVersionRelease = rtFinalRelease;
    QString FSupportEMail;
    QString FSupportHomepage;
    TTvProjectInfoAboutDialogStyle FAboutDialogStyle = adVersion1;
};

// The maker's addresses, the defaults of the component (written without a scheme).
extern const char* const DefaultMakerHomepage;
extern const char* const DefaultSupportEMail;
