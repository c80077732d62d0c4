// app/headless.h: the command-line forms of nebulite, which run the viewer's own code
// without a window.
#pragma once

// Runs a headless form named by argv[1] (--help, --save-fits ...). Returns the exit status,
// or -1 when argv names no headless form (the viewer itself is to run). Messages go to
// stderr as "Caption: text".
int RunHeadless(int argc, char **argv);
