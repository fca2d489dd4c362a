// The categories dialog: renames, adds, deletes, imports and exports the category names of
// the open document, on a copy that the document takes over only on OK.
#pragma once

#include <QDialog>

class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class TtvOpenDialog;
class TtvSaveDialog;
class TtvTranslator;

namespace ts {
class TSecretList;
}

class TwCategories : public QDialog {
    Q_OBJECT
public:
    explicit TwCategories(QWidget* owner = nullptr);
    ~TwCategories() override;

    // Shows the document's categories; on OK the document takes the list in its order and is
    // marked changed, and every key stays filed under the name it had: a renamed category
    // keeps its keys, a deleted one leaves them unfiled, a moved one takes them along. True
    // when the user confirmed.
    bool Execute(ts::TSecretList& document);

public slots:
    // Refuses more names than a key file can hold.
    void accept() override;

private:
    void lbCategoriesClick();
    void btAddClick();
    void btChangeClick();
    void btDeleteClick();
    void btImportClick();
    void btExportClick();
    void AddName(const QString& name, int number);
    // The category names of a key file, once the user gave its master password; none else.
    QStringList KeyFileCategories(const QString& fileName);
    void TakeList(ts::TSecretList& document) const;

    TtvTranslator* Translator = nullptr;
    QListWidget* lbCategories = nullptr;
    QLineEdit* edCategory = nullptr;
    QPushButton* btChange = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btImport = nullptr;
    QPushButton* btExport = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QFrame* bvLine = nullptr;
    TtvOpenDialog* dOpen = nullptr;
    TtvSaveDialog* dSave = nullptr;
};
