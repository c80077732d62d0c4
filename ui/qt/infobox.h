// ui/qt/infobox.h: the image information box "InfoBox" and the file listing box "ViewBox".
#pragma once
#include <QDialog>
#include <cstdint>

#include "fits/imageslots.h"
#include "platform/platform.h"

class QLabel;
class QPlainTextEdit;

// "InfoBox": the lines of ImageInfoLines in statics 1 to 14 (line k is control k + 1), in a
// fixed-pitch font; Dismiss (IDCANCEL) ends it with 1.
class InfoBox : public QDialog {
    Q_OBJECT
public:
    InfoBox(QWidget *owner, const ImageRecord &record, int16_t flipShown);
    void reject() override;  // Escape sends IDCANCEL, which is Dismiss
};

// The controls of "ViewBox" besides Dismiss (IDCANCEL).
enum ViewBoxControl : int16_t { kViewPath = 111, kViewListing = 117 };

// "ViewBox": static kViewPath shows the path, edit kViewListing the listing; Dismiss ends
// it with 0.
class ViewBox : public QDialog {
    Q_OBJECT
public:
    ViewBox(QWidget *owner, const char *path);
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Runs InfoBox modally on record when its loaded is set; returns the box's result, or 0
// when the slot is not loaded and nothing was shown.
int ShowImageInfo(QWidget *owner, const ImageRecord *record, int16_t flipShown);
// Runs ViewBox modally on path; returns the box's result.
int ViewFile(QWidget *owner, const char *path);
// Puts the listing of path (FillFileListing) into the text control controlId of dialog,
// CR LF line ends as line breaks. Returns FillFileListing's result; 0 also when the dialog
// has no such control. The box then stays empty.
int16_t FillFileListing(QWidget *dialog, int controlId, const char *path);
