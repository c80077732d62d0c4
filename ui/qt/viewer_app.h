// ui/qt/viewer_app.h: the viewer's start-up, message loop and shutdown under Qt.
#pragma once

// Runs the viewer: the application state and both slots at their start values, the main
// window made (the file named on the command line loaded into the first slot), shown, and
// run until it closes; then both slots freed. Returns the program's exit status.
int RunViewer(int argc, char **argv);
