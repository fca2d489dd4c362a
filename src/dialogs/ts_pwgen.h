// The password generator: the generating function and the small dialog around it.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TtvTranslator;

// 32 random bits per call.
using TRandomBits = std::function<std::uint32_t()>;

// Random bits from the operating system's cryptographically secure source (getrandom).
// Raises std::system_error when the system cannot give any.
std::uint32_t SystemRandomBits();

// A whole number from 0 to n - 1, every value equally likely: draws that would favour the
// low values are thrown away and drawn again. n must be at least 1.
std::uint32_t RandomBelow(std::uint32_t n, const TRandomBits& bits = SystemRandomBits);

inline constexpr int MinPasswordLength = 3;
inline constexpr int MaxPasswordLength = 15;

// A password of Length characters (3 to 15; the empty text for any other length). The first
// character is a capital letter; with Digits exactly one position after the first is forced to
// a digit and the others may be digits too; with Special exactly one special character of
// "*.:()/\%&+" stands after the first position and off the forced digit; the remaining positions
// are letters (and digits with Digits), no two neighbours equal. Without SmallLetters the result
// is turned into capitals.
QString GeneratePassword(int length, bool digits, bool special, bool smallLetters,
                         const TRandomBits& bits = SystemRandomBits);

class TwGeneratePassword : public QDialog {
    Q_OBJECT
public:
    explicit TwGeneratePassword(QWidget* owner = nullptr);
    ~TwGeneratePassword() override;

    // Makes a first proposal with the current settings, shows the dialog modally and returns
    // true when the user confirmed with OK.
    bool Execute();
    // The proposal shown in the password field.
    QString GeneratedPassword() const;

    // A new proposal with the current settings replaces the shown one.
    void Generate();

    TtvTranslator* Translator = nullptr;
    QLabel* txHeadline = nullptr;
    QLabel* txLength = nullptr;
    QSpinBox* edLength = nullptr;
    QLabel* txOptions = nullptr;
    QCheckBox* cbDigits = nullptr;
    QCheckBox* cbSpecial = nullptr;
    QCheckBox* cbSmall = nullptr;
    QPushButton* btGenerate = nullptr;
    QLabel* txPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
