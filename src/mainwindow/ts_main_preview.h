// The preview of the focused key: login, password and web address in the header of the info
// pane, the remarks under it.
#pragma once

#include <QObject>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TKeyFileSession;

class TPreviewPanel : public QObject {
    Q_OBJECT
public:
    // The fields go into header (a grid of label and field rows) and the remarks edInfo into
    // remarksParent.
    TPreviewPanel(QWidget* header, QWidget* remarksParent, const TKeyFileSession& session,
                  int headerHeight);

    QPlainTextEdit* Remarks() const { return edInfo; }
    // Shows the key with this index of the document; -1 (or any index without a key) clears.
    void ShowKey(int keyIndex);
    void Clear();

signals:
    // A double click on the label or field of row 0 (login), 1 (password) or 2 (location).
    void DoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TKeyFileSession& FSession;
    QLabel* txPreviewLogin = nullptr;
    QLabel* txPreviewPassword = nullptr;
    QLabel* txPreviewURL = nullptr;
    QLineEdit* edPreviewLogin = nullptr;
    QLineEdit* edPreviewPassword = nullptr;
    QLineEdit* edPreviewURL = nullptr;
    QPlainTextEdit* edInfo = nullptr;
};
