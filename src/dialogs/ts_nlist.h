// The new TAN list dialog: the kind of list, the lengths of its TANs and BENs, and its name.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TtvTranslator;

namespace ts {
class TSecretList;
class TTanList;
} // namespace ts

class TwNewTANList : public QDialog {
    Q_OBJECT
public:
    explicit TwNewTANList(QWidget* owner = nullptr);
    ~TwNewTANList() override;

    // Shows the dialog; true when the user pressed OK. The answers below hold from then on.
    bool Execute();

    bool WithBens() const;
    int TanLength() const;
    // The BEN length the new list gets: 0 for a list without BENs.
    int BenLength() const;
    QString ListName() const;

    // A new, empty TAN list of document as the answers describe it. The caller adds it to the
    // document's TAN lists and marks the document changed.
    std::unique_ptr<ts::TTanList> CreateTanList(ts::TSecretList& document) const;

protected:
    // Refuses a TAN or BEN length outside 1 to 10 with a message and keeps the dialog open.
    void accept() override;

private:
    void UpdateEnabling();

    TtvTranslator* Translator = nullptr;
    QRadioButton* rbNurTAN = nullptr;
    QRadioButton* rbTANundBEN = nullptr;
    QLabel* txTANLen = nullptr;
    QSpinBox* edTANLen = nullptr;
    QLabel* txBENLen = nullptr;
    QSpinBox* edBENLen = nullptr;
    QLineEdit* edListName = nullptr;
};
