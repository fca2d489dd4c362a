// The frame every dialog of the program shares: a white band with a bold headline at the top,
// etched lines around the content, and a band with "Ok" (default) and "Cancel" (Esc) at the
// bottom. The dialog's content goes into the layout the frame hands back.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

struct TDialogFrame {
    QLabel* txHeadline = nullptr;
    QWidget* pnContent = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

// Builds the frame into dialog, which must not have a layout yet. OK accepts and Cancel
// rejects the dialog; Esc presses Cancel.
TDialogFrame BuildDialogFrame(QDialog* dialog);

// Gives the dialog the size its content asks for and keeps it there.
void FixDialogSize(QDialog* dialog);
