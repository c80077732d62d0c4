// ui/openerror.h: a file that could not be opened, said once and in plain words: the file and
// why, with the messages of the load behind it as details.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

// Why path could not be opened: the system's own reason when the file cannot be opened for
// reading ("No such file or directory", "Permission denied", "Is a directory"); "not a FITS
// file" when a regular file does not start with "SIMPLE  =" (nor is gzip-compressed), or when the load
// said so ("no SIMPLE", "Not FITS"); else the first message of the load; "it could not be
// loaded" when there was none.
std::string OpenFailureReason(const std::string &path,
                              const std::vector<MessageGathering::Message> &messages);

// The box's text: "Could not open NAME: REASON", NAME the file name without its directory.
std::string OpenFailureText(const std::string &path, const std::string &reason);

// The messages, one a line, each "CAPTION: TEXT", after the file's full path.
std::string OpenFailureDetails(const std::string &path,
                               const std::vector<MessageGathering::Message> &messages);
