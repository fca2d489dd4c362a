// The TAN block dialog: appends a block of TANs (and BENs) to a TAN list as the user types
// the digits of a printed list, one number after the other.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class TtvEdit;
class TtvTranslator;

namespace ts {
class TTanList;
} // namespace ts

class TwTanListBulkEdit : public QDialog {
    Q_OBJECT
public:
    explicit TwTanListBulkEdit(QWidget* owner = nullptr);
    ~TwTanListBulkEdit() override;

    // Shows the list's TANs and takes new ones; true when the user pressed OK. The typed TANs
    // are then appended to list in typing order (which marks the document changed); Cancel
    // adds nothing.
    bool AppendTans(ts::TTanList& list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A typed TAN with its BEN. Entries are copied, never moved, so that each copy's digits
    // are wiped where they lay.
    struct TEntry {
        std::string Tan, Ben;
        TEntry() = default;
        TEntry(const TEntry&) = default;
        TEntry& operator=(const TEntry&) = default;
        ~TEntry();
    };

    void Fill(const ts::TTanList& list);
    void TanEdited();
    void BenEdited();
    void AddEntry(const TEntry& entry);
    // Whether a typed digit may go into edit; says why not beside the edit when it may not.
    bool MayType(TtvEdit* edit);
    void Discard();

    int FTanLength = 0;
    int FBenLength = 0;
    int FExisting = 0;
    std::vector<TEntry> FAdded;

    TtvTranslator* Translator = nullptr;
    QLabel* txTan = nullptr;
    TtvEdit* edTan = nullptr;
    QLabel* txBen = nullptr;
    TtvEdit* edBen = nullptr;
    QListWidget* lbTans = nullptr;
};
