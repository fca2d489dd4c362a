#include "ts_tlst.h"

#include "tl_ctrls.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_util.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize ClientArea(416, 290);
constexpr int LabelColumn = 32;
constexpr int FieldWidth = 121;
// Wider than the fields, so that the hint keeps to a few lines.
constexpr QSize HintSize(200, 69);
// Wide enough for a 10-digit TAN with a 10-digit BEN, the longest a new list can have.
constexpr QSize ListSize(170, 185);
// Between a TAN and its BEN in the list box.
const QLatin1String EntryGap("  ");

QString EntryText(const QString& tan, const QString& ben, bool withBens) {
    return withBens ? tan + EntryGap + ben : tan;
}

} // namespace

TwTanListBulkEdit::TEntry::~TEntry() {
    ts::SecureWipe(Tan);
    ts::SecureWipe(Ben);
}

TwTanListBulkEdit::TwTanListBulkEdit(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("wTanListBulkEdit"));
    const TDialogFrame frame = BuildDialogFrame(this);
    QWidget* content = frame.pnContent;

    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(8, 12, 19, 10);
    columns->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    columns->addLayout(left, 1);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, LabelColumn);
    left->addLayout(grid);

    const auto addField = [content, grid](int row, const char* labelName, const char* editName,
                                          QLabel*& label, TtvEdit*& edit) {
        edit = new TtvEdit(content);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->SetEditStyle(tedDigits);
        edit->setFixedWidth(FieldWidth);
        label = new QLabel(content);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, Qt::AlignLeft);
    };
    addField(0, "txTan", "edTan", txTan, edTan);
    addField(1, "txBen", "edBen", txBen, edBen);
    grid->setColumnStretch(1, 1);

    auto* txHinweis = new QLabel(content);
    txHinweis->setObjectName(QStringLiteral("txHinweis"));
    txHinweis->setWordWrap(true);
    txHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txHinweis->setFixedWidth(HintSize.width());
    txHinweis->setMinimumHeight(HintSize.height());
    left->addSpacing(20);
    left->addWidget(txHinweis);
    left->addStretch(1);

    lbTans = new QListWidget(content);
    lbTans->setObjectName(QStringLiteral("lbTans"));
    lbTans->setFixedWidth(ListSize.width());
    lbTans->setMinimumHeight(ListSize.height());
    lbTans->setSelectionMode(QAbstractItemView::SingleSelection);
    columns->addWidget(lbTans);

    setTabOrder(edTan, edBen);
    setTabOrder(edBen, lbTans);
    setTabOrder(lbTans, frame.btOk);
    setTabOrder(frame.btOk, frame.btCancel);

    edTan->installEventFilter(this);
    edBen->installEventFilter(this);
    connect(edTan, &QLineEdit::textEdited, this, &TwTanListBulkEdit::TanEdited);
    connect(edBen, &QLineEdit::textEdited, this, &TwTanListBulkEdit::BenEdited);

    Translator = new TtvTranslator(this, QStringLiteral("TwTanListBulkEdit"));
    Translator->Loaded();

    FixDialogSize(this);
    setFixedSize(size().expandedTo(ClientArea));
    PlaceAtOwner(this, owner);
}

TwTanListBulkEdit::~TwTanListBulkEdit() {
    Discard();
}

void TwTanListBulkEdit::Fill(const ts::TTanList& list) {
    FTanLength = std::max(list.TanLength(), 0);
    FBenLength = std::max(list.BenLength(), 0);
    FExisting = list.Count();
    const bool withBens = FBenLength > 0;
    edTan->setMaxLength(FTanLength);
    txBen->setEnabled(withBens);
    edBen->setEnabled(withBens);
    if (withBens)
        edBen->setMaxLength(FBenLength);
    for (int i = 0; i < list.Count(); ++i) {
        const ts::TTan& tan = list.Tans(i);
        lbTans->addItem(EntryText(DecodeCp1252(tan.Tan()), DecodeCp1252(tan.Ben()), withBens));
    }
    lbTans->setCurrentRow(lbTans->count() - 1);
}

bool TwTanListBulkEdit::MayType(TtvEdit* edit) {
    QString refusal;
    if (FExisting + static_cast<int>(FAdded.size()) >= ts::kMaxTans) {
        refusal =
            FormatString(Translator->GetString(QStringLiteral("MsgListFull")), {ts::kMaxTans});
    } else if (edit == edBen) {
        // Entries split into TAN and BEN at fixed places: a BEN is taken only behind a
        // whole TAN.
        const qsizetype length = edBen->text().size() - edBen->selectedText().size() + 1;
        if (length >= FBenLength && edTan->text().size() < FTanLength)
            refusal = Translator->GetString(QStringLiteral("MsgTanIncomplete"));
    }
    if (refusal.isEmpty())
        return true;
    ShowRefusalTip(edit, refusal);
    return false;
}

bool TwTanListBulkEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == edTan || watched == edBen)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
        if (digit && !(key->modifiers() & Qt::ControlModifier) &&
            !MayType(static_cast<TtvEdit*>(watched)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TwTanListBulkEdit::AddEntry(const TEntry& entry) {
    QString tan = DecodeCp1252(entry.Tan);
    QString ben = DecodeCp1252(entry.Ben);
    lbTans->addItem(EntryText(tan, ben, FBenLength > 0));
    SecureWipe(tan);
    SecureWipe(ben);
    lbTans->setCurrentRow(lbTans->count() - 1);
    FAdded.push_back(entry);
}

// setText rather than clear: clearing is a step of the undo history, and undoing it would
// bring back a whole number and add it a second time.
void TwTanListBulkEdit::TanEdited() {
    if (FTanLength <= 0 || edTan->text().size() < FTanLength)
        return;
    if (FBenLength > 0) {
        edBen->setFocus();
        return;
    }
    TEntry entry;
    entry.Tan = EncodeCp1252Checked(edTan->text());
    AddEntry(entry);
    edTan->setText(QString());
}

void TwTanListBulkEdit::BenEdited() {
    if (edBen->text().size() < FBenLength || edTan->text().size() < FTanLength)
        return;
    TEntry entry;
    entry.Tan = EncodeCp1252Checked(edTan->text());
    entry.Ben = EncodeCp1252Checked(edBen->text());
    AddEntry(entry);
    edTan->setText(QString());
    edBen->setText(QString());
    edTan->setFocus();
}

void TwTanListBulkEdit::Discard() {
    FAdded.clear();
    lbTans->clear();
    edTan->setText(QString());
    edBen->setText(QString());
}

bool TwTanListBulkEdit::AppendTans(ts::TTanList& list) {
    Discard();
    Fill(list);
    edTan->setFocus();
    const bool accepted = exec() == QDialog::Accepted;
    if (accepted) {
        for (const TEntry& entry : FAdded) {
            auto tan = std::make_unique<ts::TTan>(list);
            tan->SetTan(entry.Tan);
            if (FBenLength > 0)
                tan->SetBen(entry.Ben);
            list.AddTan(std::move(tan));
        }
    }
    Discard();
    return accepted;
}
