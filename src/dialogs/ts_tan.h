// The TAN properties dialog: creates a TAN, edits one, or takes the next unused TAN of a
// list, which opens already marked as used today.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TIniFile;
class TtvEdit;
class TtvTranslator;

namespace ts {
class TTan;
class TTanList;
} // namespace ts

// Puts a secret (a TAN or BEN) on the clipboard the way every secret of the program goes
// there: marked as secret and wiped later. The receiver copies what it needs; the text it is
// handed is wiped when the call returns.
using TCopySecret = std::function<void(const QString& secret)>;

// The currency a new TAN starts with: the user's default from the settings, else the currency
// symbol of the regional settings.
QString DefaultCurrency(const TIniFile& userSettings);

class TwTanProperties : public QDialog {
    Q_OBJECT
public:
    // userSettings: the per-user settings file, which holds the default currency. Without
    // copySecret the clipboard buttons stay disabled.
    TwTanProperties(const TIniFile& userSettings, TCopySecret copySecret, QWidget* owner = nullptr);
    ~TwTanProperties() override;

    // Appends a new TAN to list; true when the user pressed OK: the TAN is then the list's last.
    bool NewTan(ts::TTanList& list);
    // Edits tan in place; true on OK. With nextTan the TAN opens as used today and is written
    // on OK even when nothing else was typed; otherwise nothing is written and the document is
    // not marked changed when nothing differs.
    bool EditTan(ts::TTan& tan, bool nextTan);

public slots:
    // Takes the fields over; refuses to close on an amount a TAN cannot hold.
    void accept() override;

private:
    enum class TMode { New, Edit, Next };
    struct TFields;

    void Prepare(TMode mode, const ts::TTanList& list);
    void ShowTan(const ts::TTan& tan);
    void ApplyUsedState();
    void UsedClicked(bool used);
    void CopyField(const QLineEdit* field);
    TFields ReadFields() const;
    static void WriteFields(ts::TTan& tan, const TFields& fields);
    bool Run();

    const TIniFile& FUserSettings;
    TCopySecret FCopySecret;
    TMode FMode = TMode::New;
    ts::TTanList* FTanList = nullptr;
    // The TAN as stored when the dialog opened: whether it was used already.
    bool FStoredUsed = false;
    QString FShownCurrency;
    std::unique_ptr<TFields> FAccepted;

    TtvTranslator* Translator = nullptr;
    QLabel* txHeadline = nullptr;
    QLabel* txTan = nullptr;
    TtvEdit* edTan = nullptr;
    QPushButton* btTanClipboard = nullptr;
    QLabel* txBen = nullptr;
    TtvEdit* edBen = nullptr;
    QPushButton* btBenClipboard = nullptr;
    QCheckBox* cbUsed = nullptr;
    QLabel* txDate = nullptr;
    TtvEdit* edDate = nullptr;
    QLabel* txAmount = nullptr;
    TtvEdit* edAmount = nullptr;
    QComboBox* cbCurrency = nullptr;
    QLabel* txDescription = nullptr;
    QLineEdit* edDescription = nullptr;
};
