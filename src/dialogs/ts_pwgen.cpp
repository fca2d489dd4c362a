#include "ts_pwgen.h"

#include "tl_ctrls.h"
#include "tl_guard.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "ts_util.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <cerrno>
#include <string_view>
#include <sys/random.h>
#include <system_error>

namespace {

constexpr std::string_view CharacterTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*.:()/\\%&+";
constexpr std::uint32_t CapitalCount = 26;
constexpr std::uint32_t LetterCount = 52;
constexpr std::uint32_t LetterDigitCount = 62;
constexpr std::size_t DigitStart = 52;
constexpr std::size_t SpecialStart = 62;
constexpr std::uint32_t DigitCount = 10;
constexpr std::uint32_t SpecialCount = 10;
constexpr int BufferLength = 20;

constexpr int FieldLeft = 88;
constexpr int PasswordFieldWidth = 217;
constexpr int PasswordMaxLength = 40;

} // namespace

std::uint32_t SystemRandomBits() {
    std::uint32_t value = 0;
    auto* out = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = getrandom(out + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    return value;
}

std::uint32_t RandomBelow(std::uint32_t n, const TRandomBits& bits) {
    if (n <= 1)
        return 0;
    // The largest multiple of n that 32 bits hold; draws at or above it are thrown away so
    // that every remainder is equally likely.
    const std::uint64_t range = std::uint64_t{1} << 32;
    const std::uint64_t limit = range - range % n;
    for (;;) {
        const std::uint32_t value = bits();
        if (value < limit)
            return value % n;
    }
}

QString GeneratePassword(int length, bool digits, bool special, bool smallLetters,
                         const TRandomBits& bits) {
    if (length < MinPasswordLength || length > MaxPasswordLength)
        return {};
    const auto draw = [&bits](std::uint32_t n) { return RandomBelow(n, bits); };
    const auto span = static_cast<std::uint32_t>(length - 1);

    // Positions are counted from 1 as in the rules; index 0 stays unused.
    std::array<char, BufferLength + 1> buffer;
    buffer.fill(' ');
    buffer[1] = CharacterTable[draw(CapitalCount)];

    int digitAt = 0;
    if (digits) {
        digitAt = static_cast<int>(draw(span)) + 2;
        buffer[static_cast<size_t>(digitAt)] = CharacterTable[DigitStart + draw(DigitCount)];
    }
    if (special) {
        int specialAt = 0;
        do {
            specialAt = static_cast<int>(draw(span)) + 2;
        } while (specialAt == digitAt);
        buffer[static_cast<size_t>(specialAt)] = CharacterTable[SpecialStart + draw(SpecialCount)];
    }

    const std::uint32_t choices = digits ? LetterDigitCount : LetterCount;
    for (int i = 2; i <= length; ++i) {
        const auto at = static_cast<size_t>(i);
        if (buffer[at] != ' ')
            continue;
        char c = 0;
        do {
            c = CharacterTable[draw(choices)];
        } while (c == buffer[at - 1] || (i < length && c == buffer[at + 1]));
        buffer[at] = c;
    }

    QString result = QString::fromLatin1(buffer.data() + 1, length);
    ts::SecureWipe(buffer.data(), buffer.size());
    return smallLetters ? result : result.toUpper();
}

TwGeneratePassword::TwGeneratePassword(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("wGeneratePassword"));
    const TDialogFrame frame = BuildDialogFrame(this);
    txHeadline = frame.txHeadline;
    btOk = frame.btOk;
    btCancel = frame.btCancel;

    auto* grid = new QGridLayout(frame.pnContent);
    grid->setContentsMargins(8, 14, 8, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, FieldLeft - 16);
    grid->setColumnStretch(2, 1);

    const auto newLabel = [&frame](const char* name) {
        auto* label = new QLabel(frame.pnContent);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    const auto newCheck = [&frame](const char* name) {
        auto* box = new QCheckBox(frame.pnContent);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    txLength = newLabel("txLength");
    edLength = new QSpinBox(frame.pnContent);
    edLength->setObjectName(QStringLiteral("edLength"));
    edLength->setRange(MinPasswordLength, MaxPasswordLength);
    edLength->setValue(6);
    edLength->setFixedWidth(49);
    txLength->setBuddy(edLength);
    grid->addWidget(txLength, 0, 0);
    grid->addWidget(edLength, 0, 1, Qt::AlignLeft);
    grid->setRowMinimumHeight(1, 8);

    txOptions = newLabel("txOptions");
    cbDigits = newCheck("cbDigits");
    cbSpecial = newCheck("cbSpecial");
    cbSmall = newCheck("cbSmall");
    grid->addWidget(txOptions, 2, 0);
    grid->addWidget(cbDigits, 2, 1, 1, 2);
    grid->addWidget(cbSpecial, 3, 1, 1, 2);
    grid->addWidget(cbSmall, 4, 1, 1, 2);
    grid->setRowMinimumHeight(5, 8);

    btGenerate = new QPushButton(frame.pnContent);
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    btGenerate->setMinimumSize(75, 25);
    btGenerate->setAutoDefault(false);
    grid->addWidget(btGenerate, 6, 1, Qt::AlignLeft);
    grid->setRowMinimumHeight(7, 16);

    txPassword = newLabel("txPassword");
    edPassword = new TtvSecretEdit(frame.pnContent);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setReadOnly(true);
    edPassword->setMaxLength(PasswordMaxLength);
    edPassword->setFixedWidth(PasswordFieldWidth);
    txPassword->setBuddy(edPassword);
    grid->addWidget(txPassword, 8, 0);
    grid->addWidget(edPassword, 8, 1, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(9, 1);

    setTabOrder(edLength, cbDigits);
    setTabOrder(cbDigits, cbSpecial);
    setTabOrder(cbSpecial, cbSmall);
    setTabOrder(cbSmall, btGenerate);
    setTabOrder(btGenerate, edPassword);
    setTabOrder(edPassword, btOk);
    setTabOrder(btOk, btCancel);

    connect(btGenerate, &QPushButton::clicked, this, Guarded(this, &TwGeneratePassword::Generate));

    Translator = new TtvTranslator(this, QStringLiteral("TwGeneratePassword"));
    Translator->Loaded();

    frame.pnContent->setMinimumSize(416, 289 - 2 * 41 - 2);
    FixDialogSize(this);
    PlaceAtOwner(this, owner);
}

TwGeneratePassword::~TwGeneratePassword() = default;

void TwGeneratePassword::Generate() {
    // A number typed but not yet taken by the spin box counts as typed.
    edLength->interpretText();
    edPassword->setText(GeneratePassword(edLength->value(), cbDigits->isChecked(),
                                         cbSpecial->isChecked(), cbSmall->isChecked()));
}

bool TwGeneratePassword::Execute() {
    Generate();
    edLength->setFocus();
    return exec() == QDialog::Accepted;
}

QString TwGeneratePassword::GeneratedPassword() const {
    return edPassword->text();
}
