// The preview of an import from another manager: every entry that a key file cannot hold, why,
// and for each what the user wants: keep it (shortened fields, the whole values in its
// remarks) or skip it. Cancel imports nothing.
#pragma once

#include "ts_interop_fit.h"

#include <QDialog>

#include <vector>

class QLabel;
class QTableWidget;
class TtvTranslator;

class TwImportPreview : public QDialog {
    Q_OBJECT
public:
    TwImportPreview(const interop::TForeignFile& file, const interop::TFitReport& report,
                    QWidget* owner = nullptr);
    ~TwImportPreview() override;

    // Shows the dialog; on OK fills Choices (one per entry of the file) and returns true.
    bool Execute(std::vector<interop::TFitChoice>& choices);

    // The reason of a misfit in the current language, for the preview and its tests.
    static QString MisfitText(const TtvTranslator& texts, const interop::TMisfit& misfit);

private:
    void SetAll(int choice);

    const interop::TFitReport& FReport;
    int FEntries = 0;
    TtvTranslator* Translator = nullptr;
    QLabel* txSummary = nullptr;
    QTableWidget* stMisfits = nullptr;
};
