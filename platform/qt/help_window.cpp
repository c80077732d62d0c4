#include "platform/qt/help_window.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/help.h"

// The page is compiled into the program; a static library needs its resources named.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    InitHelpResource();
    setWindowTitle("Nebulite Help");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    browser_->setSource(QUrl("qrc:/help/nebulite.html"));
    resize(640, 560);
}

void HelpWindow::Open(const char *keyword) {
    section_ = HelpSection(keyword);
    show();
    raise();
    activateWindow();
    browser_->scrollToAnchor(section_);
}
