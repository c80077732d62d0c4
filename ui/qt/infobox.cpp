#include "ui/qt/infobox.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <string>
#include <vector>

#include "platform/qt/help_window.h"
#include "ui/filelisting.h"
#include "ui/imageinfo.h"
#include "ui/qt/boxunits.h"
#include "ui/qt/fittext.h"

namespace {

// Dialog templates place a popup relative to its owner's client area.
void PlaceAtOwner(QDialog *box, QWidget *owner, QPoint offset) {
    if (owner) box->move(owner->mapToGlobal(QPoint(0, 0)) + offset);
}

QPushButton *DismissButton(QDialog *box, QRect where, int result) {
    auto *button = new QPushButton("Dismiss", box);
    button->setObjectName(QString::number(IDCANCEL));
    button->setGeometry(where);
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, box, [box, result] { box->done(result); });
    return button;
}

// Listed bytes as text: UTF-8, the host's encoding, when they are that; else one
// character per byte, as the bytes were shown where they were written.
QString ListingText(const std::string &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

}  // namespace

InfoBox::InfoBox(QWidget *owner, const ImageRecord &record, int16_t flipShown) : QDialog(owner) {
    setObjectName("InfoBox");
    QFont dialogFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    dialogFont.setPointSize(10);
    setFont(dialogFont);
    BoxUnits u(dialogFont);
    setFixedSize(u.Size(300, 165));
    PlaceAtOwner(this, owner, u.Point(0, 0));

    // The lines ask for Courier, fixed pitch; the font database may give another face.
    // Courier of 8 by 4 pixels is unreadable on today's screens: the lines keep the
    // height of the box's own font, which is what one line of the box has room for.
    QFont lineFont("Courier");
    lineFont.setStyleHint(QFont::TypeWriter, QFont::PreferQuality);
    lineFont.setFixedPitch(true);
    lineFont.setPointSize(dialogFont.pointSize());

    std::vector<QLabel *> statics;
    auto *title = new QLabel("FITS file information", this);
    title->setGeometry(u.Rect(0, 8, 299, 8));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    statics.push_back(title);
    for (int id = 2; id <= 15; ++id) {
        auto *line = new QLabel(" ", this);
        line->setGeometry(u.Rect(0, 17 + 9 * (id - 2), 299, 8));
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        statics.push_back(line);
    }
    for (size_t k = 0; k < statics.size(); ++k) {
        statics[k]->setObjectName(QString::number(k + 1));
        statics[k]->setTextFormat(Qt::PlainText);
        if (k + 1 <= 14) statics[k]->setFont(lineFont);
    }
    std::vector<std::string> lines = ImageInfoLines(record, flipShown);
    for (size_t k = 0; k < lines.size() && k < statics.size(); ++k)
        statics[k]->setText(QString::fromLocal8Bit(lines[k].c_str()));
    DismissButton(this, u.Rect(125, 146, 50, 14), 1);
    FitDialogToText(this);
}

void InfoBox::reject() { done(1); }

ViewBox::ViewBox(QWidget *owner, const char *path) : QDialog(owner) {
    setObjectName("ViewBox");
    BoxUnits u(font());
    setFixedSize(u.Size(310, 200));
    PlaceAtOwner(this, owner, u.Point(-50, 0));

    auto *name = new QLabel(QString::fromLocal8Bit(path ? path : ""), this);
    name->setObjectName(QString::number(kViewPath));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    name->setGeometry(u.Rect(0, 0, 310, 12));

    auto *listing = new QPlainTextEdit(this);
    listing->setObjectName(QString::number(kViewListing));
    listing->setReadOnly(true);
    listing->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    listing->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    listing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listing->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listing->setGeometry(u.Rect(0, 12, 310, 176));
    // Header cards are columns: they line up only in a fixed-pitch font.
    listing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    QPushButton *dismiss = DismissButton(this, u.Rect(140, 187, 50, 14), 0);
    FillFileListing(this, kViewListing, path);
    // Not the listing: the focus would select its text.
    dismiss->setFocus();
    FitDialogToText(this);
    KeepOnScreen(this);
}

void ViewBox::keyPressEvent(QKeyEvent *event) {
    // Escape is Dismiss already; Ctrl+W closes as it closes the help window.
    if (event->matches(QKeySequence::Close)) {
        done(0);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ViewBox::reject() { done(0); }

int ShowImageInfo(QWidget *owner, const ImageRecord *record, int16_t flipShown) {
    if (!record || !record->loaded) return 0;
    InfoBox box(owner, *record, flipShown);
    return box.exec();
}

int ViewFile(QWidget *owner, const char *path) {
    ViewBox box(owner, path);
    return box.exec();
}

int16_t FillFileListing(QWidget *dialog, int controlId, const char *path) {
    auto *edit = dialog ? dialog->findChild<QPlainTextEdit *>(QString::number(controlId)) : nullptr;
    if (!edit) return 0;
    return FillFileListing(path, [edit](const char *text) {
        edit->setPlainText(ListingText(ListingWithNewlines(text)));
    });
}
