// The second layout of the about box: a large program icon beside logo, version, notice and
// addresses on a white page.
#pragma once

#include "tl_about.h"

class TwTolvarAboutV2 : public TwTolvarAboutBase {
    Q_OBJECT
public:
    explicit TwTolvarAboutV2(QWidget* owner = nullptr);
    QLabel* imIcon = nullptr;
};
