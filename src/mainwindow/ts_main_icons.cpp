// The pictures of the main window: the actions take theirs from the image list ilImages; the
// header panels' buttons use three theme pictures of their own.
#include "ts_images.h"
#include "ts_main_widgets.h"

#include <QIcon>

QIcon MainIcon(const QString& name) {
    const int index = ImageIndexOfAction(name);
    if (index >= 0)
        return ilImages().Icon(index);
    if (name == u"FoldPane")
        return QIcon::fromTheme(QStringLiteral("go-up"));
    if (name == u"DockPane")
        return QIcon::fromTheme(QStringLiteral("go-down"));
    if (name == u"ClosePane")
        return QIcon::fromTheme(QStringLiteral("window-close"));
    return {};
}
