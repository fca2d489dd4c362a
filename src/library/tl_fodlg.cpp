#include "tl_fodlg.h"

#include "tl_lang.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace {

// "*.tvl" -> "*.[tT][vV][lL]": file names on this system are case-sensitive, but a key file
// called X.TVL is still a key file.
QString AnyCase(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += u'[' + QString(c.toLower()) + QString(c.toUpper()) + u']';
        else
            out += c;
    }
    return out;
}

// The entry as Qt's dialog takes it: the name the caller gave (Qt hides the pattern group
// that follows it) and the patterns.
QString QtFilterOf(const TFileFilter& filter) {
    QStringList patterns;
    for (const QString& p : filter.Patterns)
        patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : AnyCase(p));
    return filter.Name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

QList<TFileFilter> ParseFileFilter(const QString& filter) {
    QList<TFileFilter> entries;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry;
        entry.Name = parts.at(i).trimmed();
        for (const QString& p : parts.at(i + 1).split(u';'))
            if (!p.trimmed().isEmpty())
                entry.Patterns << p.trimmed();
        if (!entry.Patterns.isEmpty())
            entries << entry;
    }
    return entries;
}

QString FilterExtension(const TFileFilter& filter) {
    if (filter.Patterns.isEmpty())
        return {};
    const QString first = filter.Patterns.first();
    if (!first.startsWith(QLatin1String("*.")))
        return {};
    const QString ext = first.mid(2);
    static const QString wild = QStringLiteral("*?[");
    if (ext.isEmpty() ||
        std::any_of(ext.begin(), ext.end(), [](QChar c) { return wild.contains(c); }))
        return {};
    return ext;
}

TtvOpenDialog::TtvOpenDialog(QWidget* owner) : QObject(owner), FOwner(owner) {}

TtvOpenDialog::~TtvOpenDialog() = default;

bool TtvOpenDialog::Execute() {
    QFileDialog dialog(FOwner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!FTitle.isEmpty())
        dialog.setWindowTitle(FTitle);
    const bool save = IsSaveDialog();
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!save && (FOptions & ofFileMustExist) ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    if (save && !(FOptions & ofOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);

    const QList<TFileFilter> entries = ParseFileFilter(FFilter);
    QStringList qtFilters;
    for (const TFileFilter& e : entries)
        qtFilters << QtFilterOf(e);
    if (!qtFilters.isEmpty()) {
        dialog.setNameFilters(qtFilters);
        FFilterIndex = std::clamp<int>(FFilterIndex, 0, static_cast<int>(qtFilters.size()) - 1);
        dialog.selectNameFilter(qtFilters.at(FFilterIndex));
    }
    // A name typed without extension gets the one of the chosen entry, or the default one.
    const auto suffixFor = [this, &entries](int index) {
        if (FDefaultExt.isEmpty())
            return QString();
        const QString ext =
            index >= 0 && index < entries.size() ? FilterExtension(entries.at(index)) : QString();
        return ext.isEmpty() ? FDefaultExt : ext;
    };
    dialog.setDefaultSuffix(suffixFor(FFilterIndex));
    // The dialog reports a filter by the text it shows, which is the entry's name.
    const auto chosenIndex = [&dialog, &qtFilters, &entries] {
        const qsizetype full = qtFilters.indexOf(dialog.selectedNameFilter());
        if (full >= 0)
            return static_cast<int>(full);
        const QString shown = dialog.selectedNameFilter().simplified();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.at(i).Name.simplified() == shown)
                return static_cast<int>(i);
        return -1;
    };
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixFor, chosenIndex] {
        dialog.setDefaultSuffix(suffixFor(chosenIndex()));
    });

    if (!FFileName.isEmpty() && QFileInfo(FFileName).isAbsolute()) {
        dialog.setDirectory(QFileInfo(FFileName).absolutePath());
        dialog.selectFile(QFileInfo(FFileName).fileName());
    } else {
        if (!FInitialDir.isEmpty())
            dialog.setDirectory(FInitialDir);
        if (!FFileName.isEmpty())
            dialog.selectFile(FFileName);
    }

    if (!FShowPlacesBar)
        if (auto* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar")))
            sidebar->hide();

    QCheckBox* readOnly = nullptr;
    if (!save && !(FOptions & ofHideReadOnly)) {
        readOnly = new QCheckBox(&dialog);
        readOnly->setObjectName(QStringLiteral("cbReadOnly"));
        readOnly->setChecked(FOptions & ofReadOnly);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        auto* translator = new TtvTranslator(&dialog, QStringLiteral("TtvOpenDialog"));
        translator->Loaded();
    }

    emit Showing(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FFileName = dialog.selectedFiles().constFirst();
    const int chosen = chosenIndex();
    if (chosen >= 0)
        FFilterIndex = chosen;
    if (readOnly)
        FOptions = readOnly->isChecked() ? FOptions | ofReadOnly : FOptions & ~ofReadOnly;
    return true;
}
