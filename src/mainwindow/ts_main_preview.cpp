// The preview of the focused key.
#include "ts_main_preview.h"
#include "ts_main_session.h"

#include "tl_ctrls.h"
#include "ts_class.h"
#include "ts_key.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

TPreviewPanel::TPreviewPanel(QWidget* header, QWidget* remarksParent,
                             const TKeyFileSession& session, int headerHeight)
    : QObject(header), FSession(session) {
    auto* grid = new QGridLayout(header);
    // The fields end 30 pixels before the right edge of the header (its button included).
    grid->setContentsMargins(12, 1, 30 - 1 - 18 - 2, 1);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    const int rowHeight = (headerHeight - 4) / 3;
    auto previewRow = [&](int row, const char* labelName, const char* fieldName, QLabel*& label,
                          QLineEdit*& field) {
        label = new QLabel(header);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedHeight(rowHeight);
        field = new TtvSecretEdit(header);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setReadOnly(true);
        field->setFrame(false);
        field->setFixedHeight(rowHeight);
        field->setTextMargins(0, 0, 0, 0);
        QFont bold = field->font();
        bold.setBold(true);
        field->setFont(bold);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0; }"));
        label->setBuddy(field);
        label->installEventFilter(this);
        field->installEventFilter(this);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    previewRow(0, "txPreviewLogin", "edPreviewLogin", txPreviewLogin, edPreviewLogin);
    previewRow(1, "txPreviewPassword", "edPreviewPassword", txPreviewPassword, edPreviewPassword);
    previewRow(2, "txPreviewURL", "edPreviewURL", txPreviewURL, edPreviewURL);
    grid->setColumnStretch(1, 1);
    edInfo = new QPlainTextEdit(remarksParent);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setReadOnly(true);
    edInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    edInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TPreviewPanel::ShowKey(int keyIndex) {
    const ts::TSecretList& document = FSession.Document();
    if (keyIndex < 0 || keyIndex >= document.Count()) {
        Clear();
        return;
    }
    const ts::TSecret& key = document.Secrets(keyIndex);
    edInfo->setPlainText(RemarksToText(DecodeCp1252(key.Remarks())));
    // The key shown before goes from the fields first, wiped.
    const auto show = [](QLineEdit* field, const ts::TSecretBytes& bytes) {
        WipeLineEdit(field);
        field->setText(DecodeCp1252(bytes));
        field->setCursorPosition(0);
    };
    show(edPreviewLogin, ts::TSecretBytes(key.Login()));
    show(edPreviewPassword, ts::TSecretBytes(key.Password()));
    show(edPreviewURL, ts::TSecretBytes(key.URL()));
}

void TPreviewPanel::Clear() {
    edInfo->clear();
    for (QLineEdit* field : {edPreviewLogin, edPreviewPassword, edPreviewURL})
        WipeLineEdit(field);
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    const QObject* const labels[] = {txPreviewLogin, txPreviewPassword, txPreviewURL};
    QLineEdit* const fields[] = {edPreviewLogin, edPreviewPassword, edPreviewURL};
    int row = -1;
    for (int i = 0; i < 3; ++i)
        if (watched == labels[i] || watched == fields[i])
            row = i;
    if (row < 0)
        return QObject::eventFilter(watched, event);
    QLineEdit* field = fields[row];
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // One click takes the whole text, ready to copy by hand.
        if (field->focusPolicy() != Qt::NoFocus && !field->hasFocus())
            field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        return true;
    case QEvent::MouseButtonDblClick:
        emit DoubleClicked(row);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
