/*
 * Shows a small window titled with the caption, with one centred notice that names it; setupForm()
 * runs last, once the label and the size are in place.
 */
#include "placeholderscreen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Client {

PlaceholderScreen::PlaceholderScreen(const QString &caption, QWidget *parent)
    : BasicFormEx(parent)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("PlaceholderScreen"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("“%1”功能尚未提供。").arg(caption), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(420, 200);
    setupForm();
}

} // namespace Client
