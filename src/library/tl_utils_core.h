// Text and file helpers of the shared library that need Qt Core only (tvlcli uses them too),
// and the one place where Windows-1252 byte strings and QString meet.
#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

// ---- Windows-1252 <-> QString -------------------------------------------------------------
//
// Key files, category files and exports hold Windows-1252 bytes. Every byte decodes to exactly
// one character and encodes back to the same byte: the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay as the control characters U+0081, U+008D, U+008F, U+0090,
// U+009D. A character Windows-1252 cannot hold is never replaced: encoding fails and names it.

// Overwrites the characters of a text that held a secret, then empties it. Only this copy:
// Qt's implicit sharing means other QString copies keep their own data.
void SecureWipe(QString& text) noexcept;

// Decodes Windows-1252 bytes; never fails.
QString DecodeCp1252(std::string_view bytes);

// Encodes Text as Windows-1252 into Bytes. Returns false when some character cannot be held;
// then Bytes is left empty and *FirstBad (when given) receives the index in Text of the first
// such character (a surrogate pair counts from its first half).
bool EncodeCp1252(const QString& text, std::string& bytes, qsizetype* firstBad = nullptr);

// The index of the first character of Text that Windows-1252 cannot hold; -1 when all fit.
qsizetype FirstNonCp1252(const QString& text);

// Whether the single UTF-16 unit C has a Windows-1252 byte (surrogates never have one).
bool IsCp1252Char(QChar c);

// Raised by EncodeCp1252Checked; its message is Cp1252RefusalText of the character, in the
// current language.
class ECp1252Error : public std::runtime_error {
public:
    ECp1252Error(const QString& character, qsizetype position);
    const QString& Character() const { return FCharacter; }
    qsizetype Position() const { return FPosition; }

private:
    QString FCharacter;
    qsizetype FPosition;
};

// Encodes Text or raises ECp1252Error. For texts that were already checked where they were
// typed; a failure here means a check is missing, and the user is told instead of losing text.
std::string EncodeCp1252Checked(const QString& text);

// The character at Index of Text as the user sees it (a whole surrogate pair).
QString CharacterAt(const QString& text, qsizetype index);

// The message shown when a character is refused, in the current language.
QString Cp1252RefusalText(const QString& character);

// A text of the library's own table (texts that belong to no window) in the current language;
// "[key]" when the table has no such key.
QString LibraryText(const QString& key);

// ---- Date values --------------------------------------------------------------------------
// Days since 30 December 1899, the time of day as fraction; 0 means no date.

double DateValueOf(int year, int month, int day);
// False for 0 and for values outside the calendar.
bool DecodeDateValue(double date, int& year, int& month, int& day);

// ---- Text and file helpers ----------------------------------------------------------------

// Replaces every occurrence of Pattern, ignoring letter case; Replacement must not contain it.
QString ReplaceText(const QString& text, const QString& pattern, const QString& replacement);
// The characters from position N (counted from 1) to the end.
QString StrRestOf(const QString& text, int n);
// The integer Text holds after TrimSpaces, or Default.
int TextToIntDef(const QString& text, int defaultValue);
// Without leading and trailing blanks (the blank character only).
QString TrimSpaces(const QString& text);
QString LeftText(const QString& text, int n);
QString RightText(const QString& text, int n);
// Folder and Name joined by one "/"; Name alone when Folder is empty.
QString JoinPath(const QString& folder, const QString& name);

enum TFileAttribute : int {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faVolumeID = 8,
    faDirectory = 16,
    faArchive = 32,
};
// The attribute bits of Path; 0 when nothing of that name exists. Read-only: the user may not
// write it; hidden: the name starts with "."; an ordinary file carries faArchive.
int FileAttributes(const QString& path);
