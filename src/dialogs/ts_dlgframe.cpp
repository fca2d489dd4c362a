#include "ts_dlgframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int BandHeight = 41;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

QFrame* NewEtchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* NewBandButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(ButtonWidth, ButtonHeight);
    return button;
}

} // namespace

TDialogFrame BuildDialogFrame(QDialog* dialog) {
    TDialogFrame frame;
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* root = new QVBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* band = new QWidget(dialog);
    band->setObjectName(QStringLiteral("pnHeadline"));
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    bandPalette.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(bandPalette);
    band->setMinimumHeight(BandHeight);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(8, 2, 7, 0);
    frame.txHeadline = new QLabel(band);
    frame.txHeadline->setObjectName(QStringLiteral("txHeadline"));
    frame.txHeadline->setWordWrap(true);
    frame.txHeadline->setTextFormat(Qt::PlainText);
    frame.txHeadline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = frame.txHeadline->font();
    bold.setBold(true);
    frame.txHeadline->setFont(bold);
    // The headline takes the width the content gives it and wraps, never widening the dialog.
    frame.txHeadline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    frame.txHeadline->setMinimumHeight(BandHeight - 2);
    bandLayout->addWidget(frame.txHeadline);
    root->addWidget(band);
    root->addWidget(NewEtchedLine(dialog));

    frame.pnContent = new QWidget(dialog);
    frame.pnContent->setObjectName(QStringLiteral("pnContent"));
    root->addWidget(frame.pnContent, 1);

    root->addWidget(NewEtchedLine(dialog));
    auto* buttons = new QWidget(dialog);
    buttons->setObjectName(QStringLiteral("pnButtons"));
    buttons->setMinimumHeight(BandHeight);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(8, 8, 5, 8);
    buttonLayout->setSpacing(5);
    buttonLayout->addStretch(1);
    frame.btOk = NewBandButton("btOk", buttons);
    frame.btOk->setDefault(true);
    frame.btOk->setAutoDefault(true);
    frame.btCancel = NewBandButton("btCancel", buttons);
    frame.btCancel->setAutoDefault(false);
    buttonLayout->addWidget(frame.btOk);
    buttonLayout->addWidget(frame.btCancel);
    root->addWidget(buttons);

    QObject::connect(frame.btOk, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(frame.btCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return frame;
}

void FixDialogSize(QDialog* dialog) {
    dialog->layout()->activate();
    dialog->setFixedSize(
        dialog->layout()->totalSizeHint().expandedTo(dialog->layout()->totalMinimumSize()));
}
