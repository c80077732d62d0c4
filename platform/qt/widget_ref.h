// platform/qt/widget_ref.h: under Qt a WindowRef is a QWidget*.
#pragma once
#include <QWidget>

#include "platform/platform.h"

// The widget that window names; null for null.
inline QWidget *WidgetOf(WindowRef window) { return static_cast<QWidget *>(window); }
