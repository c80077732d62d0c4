// setup/qt/setup_dialogs.h: the installer's dialogs "QuestionBox", "SetupBox", "CopyBox"
// and "IconBox". Each control's object name is its control number ("111", "117", "1", "2").
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/platform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// A dialog sized in dialog units of its font, ending with a number.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(QWidget *parent, const char *name, int widthUnits, int heightUnits);
    // The number the dialog ended with; 1 (stop) until a button ends it.
    int answer() const { return answer_; }
    // Escape and the window's close box press IDCANCEL.
    void reject() override;

protected:
    void finish(int answer);
    QLabel *addText(int id, const char *text, Qt::Alignment align = Qt::AlignLeft);
    QPushButton *addButton(int id, const char *text, bool isDefault);
    virtual void buttonPressed(int id) = 0;
    QVBoxLayout *rows_;

private:
    QHBoxLayout *buttons_ = nullptr;
    int answer_ = 1;
};

// The controls of "QuestionBox" besides IDOK and IDCANCEL ("CANCEL").
enum QuestionBoxControl : int16_t {
    kQuestionExitText = 111,
    kQuestionCloseText = 117,
    kQuestionHitText = 112
};

// OK = 0, CANCEL = 1.
class QuestionBox : public SetupDialog {
    Q_OBJECT
public:
    explicit QuestionBox(QWidget *parent);

protected:
    void buttonPressed(int id) override { finish(id == IDOK ? 0 : 1); }
};

// The controls of "IconBox" besides IDOK and IDCANCEL ("STOP"): both lines of the question
// are control 111.
enum IconBoxControl : int16_t { kIconQuestionText = 111, kIconHitText = 112 };

// OK = 0, STOP = 1.
class IconBox : public SetupDialog {
    Q_OBJECT
public:
    explicit IconBox(QWidget *parent);

protected:
    void buttonPressed(int id) override { finish(id == IDOK ? 0 : 1); }
};

// The controls of "SetupBox" besides IDOK and IDCANCEL.
enum SetupBoxControl : int16_t { kSetupTitle = 111, kSetupDirectory = 117 };

// The installation directory. OK with an empty field beeps and stays; otherwise 0 with
// targetDir() set. CANCEL = 1.
class SetupBox : public SetupDialog {
    Q_OBJECT
public:
    explicit SetupBox(QWidget *parent);
    const std::string &targetDir() const { return targetDir_; }

protected:
    void buttonPressed(int id) override;

private:
    QLineEdit *edit_;
    std::string targetDir_;
};

// The controls of "CopyBox" besides IDCANCEL.
enum CopyBoxControl : int16_t {
    kCopyTitle = 111,
    kCopySource = 117,  // the file being copied
    kCopyTo = 112,
    kCopyTarget = 118  // where it goes
};

// Modeless: shows the file being copied. CANCEL sets *cancel to 1 and the box goes away
// (it deletes itself).
class CopyBox : public SetupDialog {
    Q_OBJECT
public:
    // Clears *cancel.
    CopyBox(QWidget *parent, int16_t *cancel);
    void setPaths(const std::string &source, const std::string &target);

protected:
    void buttonPressed(int id) override;

private:
    int16_t *cancel_;
    QLabel *source_;
    QLabel *target_;
};
