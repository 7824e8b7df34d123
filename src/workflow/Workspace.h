#pragma once
#include <QString>

// A path in the temp directory (by its real path) that nothing occupies, named
// after a fresh reservation file with its extension replaced by ext; empty when
// no name can be made, or the temp directory is one that other users can change
// (platform::SafeTempDirectory). An existing folder of that name is taken only
// when it is the user's own private folder.
QString UniqueTempName(const QString& ext);

// Deletes folder with everything in it; true when that worked. Only the user's
// own private folder is ever deleted: a link or anyone else's folder at that name
// stays as it is. Never raises.
bool DeleteFolderTree(const QString& folder);
