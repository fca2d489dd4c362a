#include "tl_about.h"

#include "tl_abou2.h"
#include "tl_lang.h"
#include "tl_msgbx.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Placeholders until the program is given its own addresses; the reserved ".example" domain
// can never lead anyone to a stranger's site.
const char* const DefaultMakerHomepage = "www.tolvar.example";
const char* const DefaultSupportEMail = "support@tolvar.example";

static void InitAboutResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(about);
        return true;
    }();
    (void)done;
}

namespace {

TUrlOpener& Opener() {
    static TUrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

QMainWindow* VisibleMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
            return main;
    return nullptr;
}

// Two digits for a minor version below 10, so 1.5 reads 1.05.
QString MinorText(quint16 minor) {
    return minor < 10 ? QStringLiteral("0%1").arg(minor) : QString::number(minor);
}

} // namespace

QString VersionLine(quint16 major, quint16 minor, quint16 build, TTolvarReleaseType release) {
    QString line = QStringLiteral("Version %1.%2").arg(major).arg(MinorText(minor));
    const QString b = QString::number(build);
    switch (release) {
    case rtFinalRelease:
        if (build != 0)
            line += u'.' + b;
        break;
    case rtAlphaRelease:
        line += build != 0 ? u'.' + b + QStringLiteral(" alpha") : QStringLiteral(" alpha");
        break;
    case rtBetaRelease:
        line += build != 0 ? u'.' + b + QStringLiteral(" beta") : QStringLiteral(" beta");
        break;
    case rtReleaseCandidate:
        line += build != 0 ? QStringLiteral(" RC") + b : QStringLiteral(" RC");
        break;
    }
    return line;
}

QUrl MailUrl(const QString& address) {
    const QString a = address.trimmed();
    return a.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + a);
}

QUrl WebUrl(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty())
        return {};
    return QUrl(a.contains(QLatin1String("://")) ? a : QStringLiteral("http://") + a);
}

void SetUrlOpener(TUrlOpener opener) {
    Opener() = std::move(opener);
}

bool OpenUrl(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    return Opener() && Opener()(url);
}

// ---- TtvLinkLabel ---------------------------------------------------------------------------

TtvLinkLabel::TtvLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
}

void TtvLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TtvLinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit Clicked();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// ---- TwTolvarAboutBase ----------------------------------------------------------------------

TwTolvarAboutBase::TwTolvarAboutBase(QWidget* owner) : QDialog(owner), FOwner(owner) {
    InitAboutResources();
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void TwTolvarAboutBase::CreateCommonControls(QWidget* body) {
    imLogo = new QLabel(body);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setPixmap(QPixmap(QStringLiteral(":/about/tolvar_logo.svg")));

    txVersion = new QLabel(body);
    txVersion->setObjectName(QStringLiteral("txVersion"));
    txVersion->setTextFormat(Qt::PlainText);
    QFont bold = txVersion->font();
    bold.setBold(true);
    txVersion->setFont(bold);

    txNotice = new QLabel(body);
    txNotice->setObjectName(QStringLiteral("txNotice"));
    txNotice->setWordWrap(true);
    txNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    txEMailLabel = new QLabel(body);
    txEMailLabel->setObjectName(QStringLiteral("txEMailLabel"));
    txEMail = new TtvLinkLabel(body);
    txEMail->setObjectName(QStringLiteral("txEMail"));
    txHomepage = new QLabel(body);
    txHomepage->setObjectName(QStringLiteral("txHomepage"));
    txUrl = new TtvLinkLabel(body);
    txUrl->setObjectName(QStringLiteral("txUrl"));

    connect(txEMail, &TtvLinkLabel::Clicked, this, [this] { OpenUrl(MailUrl(txEMail->text())); });
    connect(txUrl, &TtvLinkLabel::Clicked, this, [this] { OpenUrl(WebUrl(txUrl->text())); });

    btOk = new QPushButton(this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btOk->setFixedSize(btOk->sizeHint().expandedTo(QSize(75, 25)));
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TwTolvarAboutBase::SetLogo(const QPixmap& logo) {
    imLogo->setPixmap(logo);
    imLogo->setFixedSize(logo.size());
}

void TwTolvarAboutBase::reject() {
    accept();
}

void TwTolvarAboutBase::Finish(const QString& tableName) {
    Translator = new TtvTranslator(this, tableName);
    Translator->Loaded();
}

void TwTolvarAboutBase::Arrange() {
    // The box's own size, or larger where a font or a long address needs room.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(FBaseSize));

    constexpr int Offset = 50;
    QWidget* owner = FOwner;
    if (owner && owner->isWindow()) {
        PlaceAtOwner(this, owner);
        return;
    }
    QRect area = WorkAreaOf(owner);
    QRect r(QPoint(), frameGeometry().size().expandedTo(size()));
    if (owner)
        r.moveTopLeft(owner->mapToGlobal(QPoint(Offset, Offset)));
    else
        r.moveCenter(area.center());
    move(PullIntoWorkArea(r, area, Offset).topLeft());
}

QWidget* TwTolvarAboutBase::NewLineRow(QWidget* parent, int height, int indent) {
    auto* row = new QWidget(parent);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(indent, 0, 0, 0);
    v->addWidget(NewEtchedLine(row));
    v->addStretch();
    row->setMinimumHeight(height);
    return row;
}

QWidget* TwTolvarAboutBase::NewOkBand(const QMargins& margins) {
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("pnButtons"));
    band->setMinimumHeight(35);
    auto* buttons = new QHBoxLayout(band);
    buttons->setContentsMargins(margins);
    buttons->addStretch();
    btOk->setParent(band);
    buttons->addWidget(btOk);
    return band;
}

// ---- TwTolvarAbout --------------------------------------------------------------------------

TwTolvarAbout::TwTolvarAbout(QWidget* owner) : TwTolvarAboutBase(owner) {
    setObjectName(QStringLiteral("wTolvarAbout"));
    FBaseSize = QSize(339, 255);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QWidget* band = NewWhitePanel(this);
    band->setObjectName(QStringLiteral("pnLogo"));
    band->setMinimumHeight(39);
    auto* body = new QWidget(this);
    CreateCommonControls(body);

    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(4, 3, 4, 3);
    imLogo->setParent(band);
    bandLayout->addWidget(imLogo, 0, Qt::AlignLeft | Qt::AlignTop);
    bandLayout->addStretch();
    root->addWidget(band);
    root->addWidget(NewEtchedLine(this));

    imAppIcon = new QLabel(body);
    imAppIcon->setObjectName(QStringLiteral("imAppIcon"));
    imAppIcon->setFixedSize(32, 32);
    const QIcon mainIcon = QApplication::windowIcon();
    if (!mainIcon.isNull())
        imAppIcon->setPixmap(mainIcon.pixmap(32, 32));

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 18, 14, 8);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->addWidget(imAppIcon, 0, 0, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnMinimumWidth(0, 60);
    grid->addWidget(txVersion, 0, 1, 1, 2);
    grid->setRowMinimumHeight(0, 16);
    grid->addWidget(txNotice, 1, 1, 1, 2);
    grid->setRowMinimumHeight(1, 72);
    // The etched line that parts the notice from the addresses.
    grid->addWidget(NewLineRow(body, 12), 2, 1, 1, 2);
    grid->addWidget(txEMailLabel, 3, 1);
    grid->addWidget(txEMail, 3, 2, Qt::AlignLeft);
    grid->setRowMinimumHeight(3, 20);
    grid->addWidget(txHomepage, 4, 1);
    grid->addWidget(txUrl, 4, 2, Qt::AlignLeft);
    grid->setRowMinimumHeight(4, 20);
    grid->setColumnMinimumWidth(1, 76);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    root->addWidget(body, 1);
    root->addWidget(NewEtchedLine(this));

    root->addWidget(NewOkBand(QMargins(8, 4, 8, 4)));

    Finish(QStringLiteral("TwTolvarAbout"));
}

// ---- TTvProjectInfo -------------------------------------------------------------------------

TTvProjectInfo::TTvProjectInfo(QObject* owner)
    : QObject(owner), FProjectHomepage(QString::fromLatin1(DefaultMakerHomepage)),
      FSupportEMail(QString::fromLatin1(DefaultSupportEMail)),
      FSupportHomepage(QString::fromLatin1(DefaultMakerHomepage)) {}

void TTvProjectInfo::Loaded() {
    SetMessageCaption(FProjectName);
}

void TTvProjectInfo::SetProjectName(const QString& name) {
    if (name == FProjectName)
        return;
    FProjectName = name;
    SetMessageCaption(name);
}

std::unique_ptr<TwTolvarAboutBase> TTvProjectInfo::CreateAbout() const {
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (!owner)
        owner = VisibleMainWindow();

    std::unique_ptr<TwTolvarAboutBase> box;
    if (FAboutDialogStyle == adVersion2) {
        auto v2 = std::make_unique<TwTolvarAboutV2>(owner);
        if (!FProjectIcon.isNull())
            v2->imIcon->setPixmap(FProjectIcon.scaled(v2->imIcon->size(), Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
        box = std::move(v2);
    } else {
        box = std::make_unique<TwTolvarAbout>(owner);
    }
    if (!FProjectName.isEmpty())
        box->setWindowTitle(box->Translator->GetString(QStringLiteral("About")) + u' ' +
                            FProjectName);
    box->txVersion->setText(VersionText());
    if (!FProjectLogo.isNull())
        box->SetLogo(FProjectLogo);
    box->txEMail->setText(FSupportEMail);
    box->txUrl->setText(FSupportHomepage);
    box->Arrange();
    return box;
}

void TTvProjectInfo::ShowAbout() const {
    const std::unique_ptr<TwTolvarAboutBase> box = CreateAbout();
    box->exec();
}
