/*
 * Builds the whole box in its constructor as one centred column of icon, four text lines and an OK
 * button; the memory and resource figures are read there once and do not change while the box
 * exists.
 */
#include "ui/qt/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/about.h"
#include "ui/qt/pictures.h"

AboutBox::AboutBox(QWidget *owner) : QDialog(owner) {
    setObjectName("AboutBox");
    setWindowTitle("About Nebulite");
    auto *layout = new QVBoxLayout(this);
    auto *icon = new QLabel(this);
    icon->setPixmap(NebuliteIcon().pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    const QString lines[] = {kAboutTitle, kAboutPlatform,
                             QString::fromStdString(AboutMemoryLine(FreeMemoryBytes())),
                             QString::fromStdString(AboutResourcesLine(FreeResourcesPercent()))};
    // Runs parallel to lines: entry k names the label that shows text k, so both arrays must keep
    // the same order and length.
    const QString names[] = {"title", "platform", QString("item%1").arg(kAboutMemory),
                             QString("item%1").arg(kAboutResources)};
    for (int k = 0; k < 4; ++k) {
        auto *label = new QLabel(lines[k], this);
        label->setObjectName(names[k]);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto *ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}
