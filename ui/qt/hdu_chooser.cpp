/*
 * Shows a modal list of lines and returns the index of the chosen one, or -1 when the user cancels
 * or there is nothing to choose from.
 */
#include "ui/qt/hdu_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

int RunListChooser(QWidget *owner, const QString &caption, const QStringList &lines, int initial) {
    if (lines.isEmpty()) return -1;
    QDialog dialog(owner);
    dialog.setObjectName(kListChooserName);
    dialog.setWindowTitle(caption);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(kListChooserList);
    // The columns of the lines line up in a fixed font.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->addItems(lines);
    // An initial row outside the list falls back to the first, so a row is selected from the start
    // and OK has a result.
    list->setCurrentRow(initial >= 0 && initial < lines.size() ? initial : 0);
    // Measured after the font and the items are set, since the hint depends on both.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 40);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Blocks until the box closes; OK and a double click on a line both accept. The list belongs
    // to the dialog, which still exists when the row is read.
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
}
