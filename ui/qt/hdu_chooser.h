// ui/qt/hdu_chooser.h: the modal list that a file's image HDUs are picked from (the
// platform's ChooseFromList): one line a HDU, OK and Cancel, a double click picks.
#pragma once
#include <QStringList>
#include <QWidget>

// The object name of the dialog and of its list, for tests.
constexpr char kListChooserName[] = "ListChooser";
constexpr char kListChooserList[] = "ListChooserLines";

// Runs the list modally over owner: the index picked, -1 on Cancel or an empty list.
int RunListChooser(QWidget *owner, const QString &caption, const QStringList &lines, int initial);
