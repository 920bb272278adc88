#include "app/qt/style.h"

#include <QDialogButtonBox>

namespace infusotto::qt {

int RuntimeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* data) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons &&
        QProxyStyle::styleHint(SH_DialogButtonLayout, option, widget, data) == QDialogButtonBox::GnomeLayout)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

}  // namespace infusotto::qt
