// The one dialog behind every question, warning, error report, password prompt and value
// prompt, and the free functions that show it. Callers use the functions; each creates a
// fresh dialog, runs it modally and destroys it.
//
//     if (ShowMsgHeadline(T->GetString("MsgSaveChanges1"), T->GetString("MsgSaveChanges2"),
//                         mkConfirmation, {mbYes, mbNo, mbCancel}) == mrYes) ...
//     QString pw;
//     if (NewPasswordDlg(headline, text, pw, 4)) ...
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TtvTranslator;

// Modal results, the numbers every caller compares with.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Chooses the icon and the default headline.
enum TMessageKind : quint8 {
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3,
    mkMessage = 4,
};

// Chooses the page and the input controls.
enum TMessageMode : quint8 {
    mmMessage = 0,
    mmPassword = 1,
    mmNewPassword = 2,
    mmChangePassword = 3,
    mmValue = 4,
    mmNumber = 5,
    mmCheck = 6,
    mmChoice = 7,
};

// The buttons, in the order they appear.
enum TMessageButton : quint8 {
    mbYes = 0,
    mbNo = 1,
    mbOK = 2,
    mbCancel = 3,
    mbAbort = 4,
    mbRetry = 5,
    mbIgnore = 6,
    mbAll = 7,
    mbNoToAll = 8,
    mbYesToAll = 9,
    mbHelp = 10,
};
inline constexpr int MessageButtonCount = 11;

// A set of buttons; bit n stands for TMessageButton n ({mbOK} is 4, {mbYes, mbNo} is 3).
class TMessageButtons {
public:
    constexpr TMessageButtons() = default;
    constexpr TMessageButtons(std::initializer_list<TMessageButton> buttons) {
        for (TMessageButton b : buttons)
            FBits = static_cast<quint16>(FBits | (1u << b));
    }
    static constexpr TMessageButtons FromBits(quint16 bits) {
        TMessageButtons set;
        set.FBits = static_cast<quint16>(bits & ((1u << MessageButtonCount) - 1));
        return set;
    }
    constexpr quint16 Bits() const { return FBits; }
    constexpr bool Contains(TMessageButton b) const { return (FBits >> b) & 1u; }
    constexpr bool operator==(const TMessageButtons&) const = default;

private:
    quint16 FBits = 0;
};

// ---- The look every dialog shares -------------------------------------------------------------
// A white band with a bold headline at the top, etched lines around the content, and a band
// with the buttons at the bottom.

// A horizontal etched line.
QFrame* NewEtchedLine(QWidget* parent);
// A panel painted white with black text.
QWidget* NewWhitePanel(QWidget* parent);

// Makes dialog (which must not have a layout yet) a fixed-size dialog with a column layout
// without margins, and puts the headline band with the etched line under it at the top. The
// caller adds the content to the column and then closes it with AddButtonBand. Returns the
// headline label (txHeadline), which takes the width the content gives it and wraps.
QLabel* BeginDialogFrame(QDialog* dialog);
// Adds the etched line and the button band (pnButtons) under the content; the caller adds the
// buttons to its layout, right-aligned, with gap pixels between them and after the last one.
QWidget* AddButtonBand(QDialog* dialog, int gap);

struct TDialogFrame {
    QLabel* txHeadline = nullptr;
    QWidget* pnContent = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

// The whole frame with an empty content panel (pnContent) and the buttons btOk (default) and
// btCancel. OK accepts and Cancel rejects the dialog; Esc presses Cancel.
TDialogFrame BuildDialogFrame(QDialog* dialog);

// Gives the dialog the size its content asks for and keeps it there.
void FixDialogSize(QDialog* dialog);

// The caption of every message dialog: the application's display name until the program
// information component sets its project name.
QString MessageCaption();
void SetMessageCaption(const QString& caption);

class TwTvMessage : public QDialog {
    Q_OBJECT
public:
    explicit TwTvMessage(QWidget* parent = nullptr);
    ~TwTvMessage() override;

    TMessageKind Kind() const { return FKind; }
    void SetKind(TMessageKind kind);
    TMessageMode Mode() const { return FMode; }
    void SetMode(TMessageMode mode);
    TMessageButtons Buttons() const { return FButtons; }
    // Replaces the buttons by one per member, right-aligned, captions in the current language.
    void SetButtons(TMessageButtons buttons);
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int context);
    void SetHeadline(const QString& headline);
    // Into the text label of the page the mode shows.
    void SetMessage(const QString& message);
    void SetExpectedPassword(const QString& password) { FExpectedPassword = password; }
    // For a password that only trying proves (an encrypted file): check runs on every password
    // given and refusal is the text shown when it says no. Replaces the expected password.
    void SetPasswordCheck(std::function<bool(const QString&)> check, const QString& refusal) {
        FPasswordCheck = std::move(check);
        FPasswordRefusal = refusal;
    }
    void SetMinPasswordLength(int length) { FMinPasswordLength = length; }

    // The button of a member of the set, nullptr when the set lacks it.
    QPushButton* Button(TMessageButton button) const;
    // The button Esc presses, nullptr when Esc does nothing.
    QPushButton* EscapeButton() const;
    // Gives the button of a member of the set a caption of the caller's own (a choice that
    // names its answers), the button as wide as the caption needs.
    void SetButtonCaption(TMessageButton button, const QString& caption);

    // Puts the dialog at left/top (screen coordinates) and pulls it back inside the right and
    // bottom edges of the work area; with a negative left or top it is centred over the main
    // window, or the screen when there is none.
    void PlaceWindow(int left, int top);

    // The controls, named as their objectNames.
    TtvTranslator* Translator = nullptr;
    QLabel* txHeadline = nullptr;
    QLabel* pbIcon = nullptr;
    QStackedWidget* nbContent = nullptr;
    QLabel* txMessage = nullptr;
    QLabel* txPasswordMessage = nullptr;
    QLabel* txOldPassword = nullptr;
    QLineEdit* edOldPassword = nullptr;
    QLabel* txPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* txPassword2 = nullptr;
    QLineEdit* edPassword2 = nullptr;
    QLabel* txParameterMessage = nullptr;
    QLabel* txParameter = nullptr;
    QLineEdit* edParameter = nullptr;
    QCheckBox* cbParameter = nullptr;
    QComboBox* cbParameterList = nullptr;
    QWidget* pnButtons = nullptr;

signals:
    // The Help button was pressed; it does not close the dialog.
    void HelpRequested(int helpContext);

public slots:
    // Closing by the close box or from outside answers mrCancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ButtonClicked(TMessageButton button);
    bool PasswordsAcceptable();
    void RefusePassword(const QString& headlineKey, const QString& message, QLineEdit* field);
    void UpdateIcon();
    void FocusDefaultButton();
    void FixSize();
    static void FitButton(QPushButton* button);

    TMessageKind FKind = mkInformation;
    TMessageMode FMode = mmMessage;
    TMessageButtons FButtons;
    int FHelpContext = 0;
    QString FExpectedPassword;
    std::function<bool(const QString&)> FPasswordCheck;
    QString FPasswordRefusal;
    int FMinPasswordLength = 0;
    QList<QPushButton*> FButtonList; // in creation order
    QPushButton* FButtonOf[MessageButtonCount] = {};
};

// The default headline of a kind in a language (0 German, 1 English).
QString DefaultHeadline(TMessageKind kind, int language);

// The modal result a button closes the dialog with (mrNone for mbHelp).
int ButtonResult(TMessageButton button);
// Whether Enter presses the button.
bool IsDefaultButton(TMessageButton button);
// Whether Esc presses the button in a dialog with the given set.
bool IsEscapeButton(TMessageButton button, TMessageButtons set);

// Moves rect (keeping its size) left and up so that it keeps margin pixels from the right
// and bottom edges of area, and then right and down to keep it inside the left and top edges.
QRect PullIntoWorkArea(const QRect& rect, const QRect& area, int margin = 0);

// The work area of the screen that holds widget (or the primary screen).
QRect WorkAreaOf(const QWidget* widget);

// The placement of a dialog that has a window as owner: 50 pixels right of and below the
// owner's corner, kept 50 pixels from the right and bottom edges of the work area.
void PlaceAtOwner(QWidget* dialog, const QWidget* owner);

// Creates the dialog for the caller to run and destroy (left/top negative: centred).
std::unique_ptr<TwTvMessage> CreateMessageDlg(const QString& headline, const QString& message,
                                              TMessageMode mode, TMessageKind kind,
                                              TMessageButtons buttons, int helpContext,
                                              int left = -1, int top = -1);

// Each returns the modal result of the pressed button.
int ShowMsg(const QString& message, TMessageKind kind, TMessageButtons buttons,
            int helpContext = 0);
int ShowMsgHeadline(const QString& headline, const QString& message, TMessageKind kind,
                    TMessageButtons buttons, int helpContext = 0);
int ShowMsgAt(const QString& headline, const QString& message, TMessageKind kind,
              TMessageButtons buttons, int helpContext, int left, int top);

// Password prompts; true once OK passed the checks, false on Cancel or close.
bool CheckPasswordDlg(const QString& headline, const QString& message, const QString& expected,
                      int helpContext = 0);
// Asks until check accepts a password (without its trailing blanks) or the user gives up; every
// refused password is answered with refusal.
bool CheckPasswordDlg(const QString& headline, const QString& message,
                      std::function<bool(const QString&)> check, const QString& refusal,
                      int helpContext = 0);
bool NewPasswordDlg(const QString& headline, const QString& message, QString& newPassword,
                    int minLength, int helpContext = 0);
bool ChangePasswordDlg(const QString& headline, const QString& message, const QString& current,
                       QString& newPassword, int minLength, int helpContext = 0);

// Value prompts; true on OK, and only then is the last argument written.
bool InputValueDlg(const QString& headline, const QString& message, const QString& label,
                   QString& value, int helpContext = 0);
bool InputCheckDlg(const QString& headline, const QString& message, const QString& checkCaption,
                   bool& state, int helpContext = 0);
bool InputChoiceDlg(const QString& headline, const QString& message, const QString& label,
                    const QStringList& items, int& itemIndex, int helpContext = 0);
