// The key properties dialog: creates a new key or edits an existing one.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TtvEdit;
class TtvTranslator;

namespace ts {
class TSecret;
class TSecretList;
} // namespace ts

// The text a user category list shows first: keys without a category. It is the same in
// both languages.
inline constexpr char NotFiledEntry[] = "nicht eingeordnet";

// Remarks as the edit shows them (lines end with LF) and as the key keeps them (CR LF).
QString RemarksToText(const QString& stored);
QString TextToRemarks(const QString& text);

class TwKeyProperties : public QDialog {
    Q_OBJECT
public:
    explicit TwKeyProperties(QWidget* owner = nullptr);
    ~TwKeyProperties() override;

    // Edits key in place; true when the user pressed OK, whether or not anything changed.
    // Nothing is written and the document is not marked changed when nothing differs.
    bool EditKey(ts::TSecret& key);
    // Creates a key in document, preselecting defaultCategory (0 when it names no category);
    // true when the user pressed OK: the new key is then the document's last key.
    bool NewKey(ts::TSecretList& document, int defaultCategory);

    TtvTranslator* Translator = nullptr;
    QLabel* txHeadline = nullptr;
    QLabel* txDescription = nullptr;
    QLineEdit* edDescription = nullptr;
    QLabel* txLogin = nullptr;
    QLineEdit* edLogin = nullptr;
    QLabel* txPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btGenerate = nullptr;
    QLabel* txURL = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* txRemarks = nullptr;
    QPlainTextEdit* edRemarks = nullptr;
    QLabel* txCreationDate = nullptr;
    TtvEdit* edCreationDate = nullptr;
    QLabel* txExpirationDate = nullptr;
    TtvEdit* edExpirationDate = nullptr;
    QLabel* txCategory = nullptr;
    QComboBox* cbCategory = nullptr;
    QLabel* txIcon = nullptr;
    QComboBox* cbIcon = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    // Takes the fields over; refuses to close when the remarks are too long to be kept.
    void accept() override;

private:
    struct TFields;

    void FillControls(const ts::TSecretList& document, int category);
    void ShowKey(const ts::TSecret& key);
    void GenerateClicked();
    // The dialog's fields as the key keeps them.
    TFields ReadFields() const;
    static void WriteFields(ts::TSecret& key, const TFields& fields);

    // The texts as the fields showed them when the dialog opened: a field the user did not
    // touch gives back the key's own bytes, so an untouched field never counts as changed.
    struct TShown;
    std::unique_ptr<TShown> FShown;
    // The fields as OK took them over.
    std::unique_ptr<TFields> FAccepted;
};
