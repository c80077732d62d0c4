// ui/qt/about_box.h: the About box "AboutBox": the icon, the program's name and version,
// what it is, and the free memory and system resources at the moment it opens.
#pragma once
#include <QDialog>

class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget *owner);
};
