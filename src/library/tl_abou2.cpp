#include "tl_abou2.h"

#include "tl_lang.h"
#include "tl_msgbx.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TwTolvarAboutV2::TwTolvarAboutV2(QWidget* owner) : TwTolvarAboutBase(owner) {
    setObjectName(QStringLiteral("wTolvarAboutV2"));
    FBaseSize = QSize(440, 310);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QWidget* body = NewWhitePanel(this);
    body->setObjectName(QStringLiteral("pnBody"));
    CreateCommonControls(body);

    imIcon = new QLabel(body);
    imIcon->setObjectName(QStringLiteral("imIcon"));
    imIcon->setFixedSize(128, 128);
    imIcon->setAlignment(Qt::AlignCenter);

    // Texts stand 4 pixels right of the logo's edge.
    for (QLabel* label : {static_cast<QLabel*>(txVersion), txNotice, txEMailLabel, txHomepage})
        label->setContentsMargins(4, 0, 0, 0);

    QWidget* line = NewLineRow(body, 12, 4);

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 18, 11, 8);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->addWidget(imIcon, 0, 0, 6, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnMinimumWidth(0, 136);
    grid->addWidget(imLogo, 0, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowMinimumHeight(0, 49);
    grid->addWidget(txVersion, 1, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowMinimumHeight(1, 32);
    grid->addWidget(txNotice, 2, 1, 1, 2);
    grid->setRowMinimumHeight(2, 88);
    grid->addWidget(line, 3, 1, 1, 2);
    grid->addWidget(txEMailLabel, 4, 1);
    grid->addWidget(txEMail, 4, 2, Qt::AlignLeft);
    grid->setRowMinimumHeight(4, 20);
    grid->addWidget(txHomepage, 5, 1);
    grid->addWidget(txUrl, 5, 2, Qt::AlignLeft);
    grid->setRowMinimumHeight(5, 20);
    grid->setColumnMinimumWidth(1, 80);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(6, 1);

    root->addWidget(NewEtchedLine(this));
    root->addWidget(body, 1);
    root->addWidget(NewEtchedLine(this));

    root->addWidget(NewOkBand(QMargins(8, 5, 5, 5)));

    Finish(QStringLiteral("TwTolvarAboutV2"));
}
