#include "ts_import.h"

#include "tl_lang.h"
#include "tl_msgbx.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr QSize ClientArea(640, 420);
enum TColumn { colTitle, colGroup, colReason, colChoice, colCount };
// The rows of the choice box.
enum TChoiceRow { chRemarks, chSkip };

const char* FieldKey(const QString& field) {
    if (field == QLatin1String("title"))
        return "FieldTitle";
    if (field == QLatin1String("username"))
        return "FieldUserName";
    if (field == QLatin1String("password"))
        return "FieldPassword";
    if (field == QLatin1String("url"))
        return "FieldURL";
    if (field == QLatin1String("notes"))
        return "FieldNotes";
    return "FieldGroup";
}

} // namespace

QString TwImportPreview::MisfitText(const TtvTranslator& texts, const interop::TMisfit& misfit) {
    using R = interop::TMisfitReason;
    const QString field = texts.GetString(QLatin1String(FieldKey(misfit.Field)));
    const bool password = misfit.Field == QLatin1String("password");
    switch (misfit.Reason) {
    case R::TooLong:
        return FormatString(texts.GetString(QStringLiteral("ReasonTooLong")),
                            {field, static_cast<qlonglong>(misfit.Limit)});
    case R::NotCp1252:
        // No character of a password is shown.
        return FormatString(texts.GetString(QStringLiteral("ReasonNotCp1252")),
                            {field, password ? QStringLiteral("?") : misfit.Character});
    case R::TrailingBlank:
        return FormatString(texts.GetString(QStringLiteral("ReasonTrailingBlank")), {field});
    case R::Duplicate:
        return texts.GetString(QStringLiteral("ReasonDuplicate"));
    case R::TooManyKeys:
        return texts.GetString(QStringLiteral("ReasonTooManyKeys"));
    case R::TooManyCategories:
        return texts.GetString(QStringLiteral("ReasonTooManyCategories"));
    }
    return {};
}

TwImportPreview::TwImportPreview(const interop::TForeignFile& file,
                                 const interop::TFitReport& report, QWidget* owner)
    : QDialog(owner), FReport(report), FEntries(static_cast<int>(file.Entries.size())) {
    setObjectName(QStringLiteral("wImportPreview"));
    const TDialogFrame frame = BuildDialogFrame(this);
    QWidget* content = frame.pnContent;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(8);

    txSummary = new QLabel(content);
    txSummary->setObjectName(QStringLiteral("txSummary"));
    txSummary->setWordWrap(true);
    column->addWidget(txSummary);

    stMisfits = new QTableWidget(static_cast<int>(report.Misfits.size()), colCount, content);
    stMisfits->setObjectName(QStringLiteral("stMisfits"));
    stMisfits->setSelectionMode(QAbstractItemView::NoSelection);
    stMisfits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stMisfits->verticalHeader()->hide();
    stMisfits->horizontalHeader()->setSectionResizeMode(colReason, QHeaderView::Stretch);
    column->addWidget(stMisfits, 1);

    auto* buttons = new QHBoxLayout;
    auto* btKeepAll = new QPushButton(content);
    btKeepAll->setObjectName(QStringLiteral("btKeepAll"));
    auto* btSkipAll = new QPushButton(content);
    btSkipAll->setObjectName(QStringLiteral("btSkipAll"));
    buttons->addWidget(btKeepAll);
    buttons->addWidget(btSkipAll);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(btKeepAll, &QPushButton::clicked, this, [this] { SetAll(chRemarks); });
    connect(btSkipAll, &QPushButton::clicked, this, [this] { SetAll(chSkip); });

    Translator = new TtvTranslator(this, QStringLiteral("TwImportPreview"));
    Translator->Loaded();
    const TtvTranslator& texts = *Translator;
    txSummary->setText(FormatString(texts.GetString(QStringLiteral("Summary")),
                                    {report.Entries, static_cast<qlonglong>(report.Misfits.size()),
                                     static_cast<qlonglong>(file.LeftOut.size())}));
    stMisfits->setHorizontalHeaderLabels({texts.GetString(QStringLiteral("HdrTitle")),
                                          texts.GetString(QStringLiteral("HdrGroup")),
                                          texts.GetString(QStringLiteral("HdrReason")),
                                          texts.GetString(QStringLiteral("HdrChoice"))});
    for (int row = 0; row < static_cast<int>(report.Misfits.size()); ++row) {
        const interop::TEntryFit& fit = report.Misfits[static_cast<std::size_t>(row)];
        const interop::TForeignEntry& entry = file.Entries[static_cast<std::size_t>(fit.Entry)];
        QStringList reasons;
        for (const interop::TMisfit& misfit : fit.Misfits)
            reasons.append(MisfitText(texts, misfit));
        stMisfits->setItem(row, colTitle, new QTableWidgetItem(entry.Title));
        stMisfits->setItem(row, colGroup, new QTableWidgetItem(entry.Group));
        stMisfits->setItem(row, colReason,
                           new QTableWidgetItem(reasons.join(QStringLiteral("; "))));
        auto* choice = new QComboBox(stMisfits);
        choice->setObjectName(QStringLiteral("cbChoice%1").arg(row));
        choice->addItem(texts.GetString(QStringLiteral("ChoiceRemarks")));
        choice->addItem(texts.GetString(QStringLiteral("ChoiceSkip")));
        if (!fit.CanKeep()) {
            choice->setCurrentIndex(chSkip);
            choice->setEnabled(false);
        }
        stMisfits->setCellWidget(row, colChoice, choice);
    }
    stMisfits->resizeColumnsToContents();
    stMisfits->horizontalHeader()->setSectionResizeMode(colReason, QHeaderView::Stretch);

    FixDialogSize(this);
    setFixedSize(size().expandedTo(ClientArea));
    PlaceAtOwner(this, owner);
}

TwImportPreview::~TwImportPreview() = default;

void TwImportPreview::SetAll(int choice) {
    for (int row = 0; row < stMisfits->rowCount(); ++row)
        if (auto* box = qobject_cast<QComboBox*>(stMisfits->cellWidget(row, colChoice));
            box != nullptr && box->isEnabled())
            box->setCurrentIndex(choice);
}

bool TwImportPreview::Execute(std::vector<interop::TFitChoice>& choices) {
    if (exec() != QDialog::Accepted)
        return false;
    choices.assign(static_cast<std::size_t>(FEntries), interop::TFitChoice::Remarks);
    for (int row = 0; row < stMisfits->rowCount(); ++row) {
        const auto* box = qobject_cast<QComboBox*>(stMisfits->cellWidget(row, colChoice));
        if (box != nullptr && box->currentIndex() == chSkip)
            choices[static_cast<std::size_t>(
                FReport.Misfits[static_cast<std::size_t>(row)].Entry)] = interop::TFitChoice::Skip;
    }
    return true;
}
