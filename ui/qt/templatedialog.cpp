/*
 * Turns a dialog template into Qt widgets and keeps them in step with a model that holds the real
 * state. A user action goes through Dispatch to the model, and Mirror then copies the model's
 * answer back to the widgets, so a widget's own reaction does not last if the model decided
 * otherwise. RunModal attaches the window, initialises the model, mirrors it once and only then
 * enters the modal loop, which ends when Mirror sees that the model has ended.
 */
#include "ui/qt/templatedialog.h"

#include <QAbstractSlider>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "ui/qt/fittext.h"

namespace {

// A thumb drag and unlisted actions map to codes that the scroll bar's handler drops, so only
// steps, pages and jumps to either end reach the model from here.
int16_t DialogScrollCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineRight;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageLeft;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageRight;
    case QAbstractSlider::SliderToMinimum: return kScrollTop;
    case QAbstractSlider::SliderToMaximum: return kScrollBottom;
    case QAbstractSlider::SliderMove: return kScrollThumbTrack;
    default: return kScrollEnd;
    }
}

}  // namespace

TemplateDialog::TemplateDialog(QWidget *owner, DialogModel *model) : QDialog(owner), model_(model) {
    const DialogTemplate &t = model->Template();
    setObjectName(t.name);
    if (!t.caption) setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    const QFontMetrics metrics(font());
    // A dialog unit is a quarter of the average character width and an eighth of the font height.
    // With a font 6 wide and 16 high the units are 1.5 and 2, so a control at (10, 10) of size 40
    // by 14 lands at (15, 20) with 60 by 28 pixels.
    unitX_ = metrics.averageCharWidth() / 4.0;
    unitY_ = metrics.height() / 8.0;
    auto rect = [this](int x, int y, int w, int h) {
        return QRect(int(x * unitX_), int(y * unitY_), int(w * unitX_), int(h * unitY_));
    };
    setFixedSize(int(t.width * unitX_), int(t.height * unitY_));
    // The template's position counts from the owner's top-left corner; without an owner the
    // placing is left to Qt.
    if (owner) move(owner->mapToGlobal(QPoint(int(t.x * unitX_), int(t.y * unitY_))));

    for (const ControlTemplate &c : t.controls) {
        QWidget *w = nullptr;
        const QString text = QString::fromUtf8(c.text ? c.text : "");
        const int16_t id = c.id;
        switch (c.kind) {
        case ControlKind::CentredText:
        case ControlKind::Text: {
            auto *label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(c.kind == ControlKind::CentredText ? Qt::AlignHCenter | Qt::AlignTop
                                                                   : Qt::AlignLeft | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlKind::Edit: {
            auto *edit = new QLineEdit(text, this);
            // Typed or set, the text is the model's at once (GetDlgItemText reads it).
            connect(edit, &QLineEdit::textChanged, this, [this, id](const QString &typed) {
                model_->SetItemText(id, typed.toStdString());
            });
            w = edit;
            break;
        }
        case ControlKind::RadioButton: {
            auto *radio = new QRadioButton(text, this);
            radio->setAutoExclusive(false);  // the model decides what is checked
            connect(radio, &QRadioButton::clicked, this,
                    [this, id] { Dispatch([this, id] { model_->OnCommand(id); }); });
            w = radio;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto *button = new QPushButton(text, this);
            // Push buttons in a QDialog are auto-default unless told otherwise, and the focused
            // one would then take Enter from the template's default button.
            button->setAutoDefault(false);
            button->setDefault(c.kind == ControlKind::DefaultPushButton);
            connect(button, &QPushButton::clicked, this,
                    [this, id] { Dispatch([this, id] { model_->OnCommand(id); }); });
            w = button;
            break;
        }
        case ControlKind::HorizontalScrollBar: {
            auto *bar = new QScrollBar(Qt::Horizontal, this);
            // Every step is the model's: after an action the bar shows what it decided.
            connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, id](int action) {
                const int16_t code = DialogScrollCode(action);
                if (code == kScrollThumbTrack || code == kScrollEnd) return;
                Dispatch([this, id, code] { model_->OnScroll(id, code, 0); });
                // Qt has moved the slider position by its own step but makes it the value only
                // after this signal. Putting the model's position here makes Qt take that one
                // instead.
                bar->setSliderPosition(model_->Scroll(id).pos);
            });
            // A drag reaches the model once, with the final position, when the thumb is let go.
            connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, id] {
                const int32_t thumb = bar->sliderPosition();
                Dispatch([this, id, thumb] { model_->OnScroll(id, kScrollThumbPosition, thumb); });
            });
            w = bar;
            break;
        }
        }
        w->setObjectName(QString::number(id));
        w->setGeometry(rect(c.x, c.y, c.width, c.height));
        controls_[id] = w;
    }
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A timer that the model stopped inside an event still running may fire once more.
        if (model_->TimerRunning()) Dispatch([this] { model_->OnTimer(); });
    });
}

// Events that arrive after the model has ended are dropped, so it is not run again and done() is
// not repeated from here.
void TemplateDialog::Dispatch(const std::function<void()> &event) {
    if (model_->Ended()) return;
    event();
    Mirror();
}

void TemplateDialog::Mirror() {
    bool changed = !fitted_;
    const QString caption = QString::fromStdString(model_->Caption());
    if (windowTitle() != caption) {
        setWindowTitle(caption);
        changed = true;
    }
    for (const ControlTemplate &c : model_->Template().controls) {
        QWidget *w = controls_[c.id];
        const QString text = QString::fromStdString(model_->ItemText(c.id));
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text() != text) {
                label->setText(text);
                changed = true;
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Set only when different, because setText moves the text cursor to the end, which
            // would disturb typing in the middle of the text.
            if (edit->text() != text) edit->setText(text);
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            // setChecked does not emit clicked, so showing the model's choice sends no command
            // back to it.
            radio->setChecked(model_->IsChecked(c.id));
        } else if (auto *bar = qobject_cast<QScrollBar *>(w)) {
            const DialogModel::ScrollBar s = model_->Scroll(c.id);
            const QSignalBlocker block(bar);
            // The range goes first because setValue clamps to the current one: moving from 0..10
            // to 0..100 with position 50, the opposite order would leave the bar at 10.
            bar->setRange(s.min, s.max);
            bar->setValue(s.pos);
        }
    }
    // The texts decide the layout: laid out again whenever one changed.
    if (changed) {
        FitDialogToText(this);
        fitted_ = true;
    }
    if (!model_->TimerRunning()) {
        // A changed start count means the model started its timer again, so a running timer is
        // restarted too and its period counts from now.
        timer_.stop();
    } else if (!timer_.isActive() || model_->TimerStarts() != timerStarts_) {
        timer_.start(int(model_->TimerPeriod()));
    }
    timerStarts_ = model_->TimerStarts();
    // Comes last, so the final state is shown before done() closes the dialog.
    if (model_->Ended()) {
        timer_.stop();
        done(model_->Result());
    }
}

// Escape and the window's close button end up here. The base class is not called: the model's
// OnClose decides, and the dialog stays open unless the model ends.
void TemplateDialog::reject() {
    Dispatch([this] { model_->OnClose(); });
}

int16_t QtDialogRunner::RunModal(WindowRef owner, DialogModel &dialog) {
    TemplateDialog window(static_cast<QWidget *>(owner), &dialog);
    // Attached before OnInit so the model already has its window there, and detached below before
    // the local window is destroyed, so the model keeps no dangling pointer.
    dialog.SetWindow(&window);
    dialog.OnInit();
    window.Mirror();
    // A model that ended during OnInit is never run modally; its result is returned directly.
    if (!dialog.Ended()) window.exec();
    dialog.SetWindow(nullptr);
    return dialog.Result();
}

void InstallQtDialogRunner() {
    // Static, because the installed pointer has to stay valid after this function returns.
    static QtDialogRunner runner;
    InstallDialogRunner(&runner);
}
