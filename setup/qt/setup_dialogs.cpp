/*
 * Builds the installer's dialogs in code from rows of labels, an entry field and a row of buttons.
 * Button clicks go to buttonPressed with the button's id, and reject sends Escape and the close
 * box the same way. A handler ends its box through finish, which stores the answer before closing,
 * so a caller can read answer() once exec() returns. CopyBox is modeless instead and reports
 * through a flag its creator owns.
 */
#include "setup/qt/setup_dialogs.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/installer.h"

SetupDialog::SetupDialog(QWidget *parent, const char *name, int widthUnits, int heightUnits)
    : QDialog(parent) {
    setObjectName(name);
    // A dialog unit is a quarter of the font's average character width across, an
    // eighth of its height down.
    QFontMetrics fm(font());
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Average width of the 52 letters, rounded to nearest: an alphabet 390 pixels wide gives 390 /
    // 26 = 15, then (15 + 1) / 2 = 8, so 200 units become 200 * 8 / 4 = 400 pixels.
    int baseX = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
    int baseY = fm.height();
    resize(widthUnits * baseX / 4, heightUnits * baseY / 8);
    rows_ = new QVBoxLayout(this);
    rows_->setSpacing(baseY / 4);
}

// QDialog::reject() is not called, so the box's own handler decides how it ends; in CopyBox this
// makes Escape set the cancel flag too.
void SetupDialog::reject() { buttonPressed(IDCANCEL); }

void SetupDialog::finish(int answer) {
    answer_ = answer;
    done(answer);
}

QLabel *SetupDialog::addText(int id, const char *text, Qt::Alignment align) {
    auto *label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::number(id));
    label->setAlignment(align | Qt::AlignVCenter);
    rows_->addWidget(label);
    return label;
}

QPushButton *SetupDialog::addButton(int id, const char *text, bool isDefault) {
    // The button row is created with the first button, so texts and fields must be added before
    // it; a row added later would land below the buttons.
    if (!buttons_) {
        rows_->addStretch(1);
        buttons_ = new QHBoxLayout;
        buttons_->addStretch(1);
        rows_->addLayout(buttons_);
    }
    auto *button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::number(id));
    button->setDefault(isDefault);
    // With autoDefault on, a button that gets the focus would take Enter away from the chosen
    // default.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { buttonPressed(id); });
    buttons_->addWidget(button);
    buttons_->addStretch(1);
    return button;
}

QuestionBox::QuestionBox(QWidget *parent) : SetupDialog(parent, "QuestionBox", 200, 70) {
    addText(kQuestionExitText, "Fully installing Nebulite will require exiting Windows.");
    addText(kQuestionCloseText, "You should close any other applications now.");
    addText(kQuestionHitText, "Hit OK to continue, CANCEL to quit");
    addButton(IDOK, "OK", true);
    addButton(IDCANCEL, "CANCEL", false);
}

IconBox::IconBox(QWidget *parent) : SetupDialog(parent, "IconBox", 140, 70) {
    addText(kIconQuestionText, "Do you wish to install Nebulite as a");
    addText(kIconQuestionText, "Program Manager group?");
    addText(kIconHitText, "Hit OK to continue, STOP to stop now");
    addButton(IDOK, "OK", true);
    addButton(IDCANCEL, "STOP", false);
}

SetupBox::SetupBox(QWidget *parent) : SetupDialog(parent, "SetupBox", 200, 50) {
    QLabel *title = addText(kSetupTitle, "Enter directory for Nebulite ", Qt::AlignHCenter);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(kSetupDirectory));
    rows_->addWidget(edit_);
    addButton(IDOK, "OK", true);
    addButton(IDCANCEL, "CANCEL", false);
    title->setText("Nebulite to be installed in:");
    edit_->setText(QFile::decodeName(DefaultTargetDir().c_str()));
    edit_->setFocus();
}

void SetupBox::buttonPressed(int id) {
    if (id != IDOK) {
        finish(1);
        return;
    }
    // encodeName gives the bytes the file system uses, so names with non-ASCII letters reach the
    // file calls intact.
    if (SetupBoxOk(QFile::encodeName(edit_->text()).toStdString(), &targetDir_) == 0) finish(0);
}

CopyBox::CopyBox(QWidget *parent, int16_t *cancel)
    : SetupDialog(parent, "CopyBox", 200, 80), cancel_(cancel) {
    if (cancel_) *cancel_ = 0;
    setModal(false);
    // Closing posts a deferred delete, so the box must be made with new, and a holder needs a
    // pointer that notices its end.
    setAttribute(Qt::WA_DeleteOnClose);
    addText(kCopyTitle, "  Copying file ");
    source_ = addText(kCopySource, "in");
    addText(kCopyTo, "  to");
    target_ = addText(kCopyTarget, "out");
    // Long paths are cut at the box's edge rather than widening it.
    for (QLabel *l : {source_, target_})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addButton(IDCANCEL, "CANCEL", true);
    setPaths("", "");  // no file is under way yet
}

void CopyBox::setPaths(const std::string &source, const std::string &target) {
    source_->setText(QFile::decodeName(source.c_str()));
    target_->setText(QFile::decodeName(target.c_str()));
}

void CopyBox::buttonPressed(int) {
    if (cancel_) *cancel_ = 1;
    // Dropped so that another press before the deferred delete runs cannot write to the flag
    // again.
    cancel_ = nullptr;
    finish(1);  // closes the box, which deletes it
}
