// ui/qt/info_commands.h: the commands that open the boxes of the image information, the
// file listing and printing: 11 Preview, 13 Image info, 14 Print.
#pragma once

// Puts the three commands into the viewer's command table (again: they are replaced).
void RegisterInfoCommands();
