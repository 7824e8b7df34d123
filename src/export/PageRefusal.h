#pragma once
// Pages that cannot be written in a format, known from the page file alone, so
// that the user is told before choosing a target and before any file is
// replaced.
#include <filesystem>

#include <QString>

// Why the page file cannot be saved with this Save As extension, or an empty
// text when it can. An empty page (a page file of 0 bytes, 0 x 0 pixels) makes
// no image file in any format; a page wider or higher than GIF can store makes
// no GIF file, and one wider or higher than libjpeg takes makes no JPG file.
// The whole document (".tif") is never refused here.
QString PageRefusal(const std::filesystem::path& pageFile, const QString& extension);
