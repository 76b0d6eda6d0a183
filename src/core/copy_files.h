#pragma once

#include <ctime>
#include <filesystem>

namespace kolvanto {

// The file steps of a safety copy that differ between systems. Each throws SafetyCopyError
// with the system's reason.

/** Creates the copies' folder for its owner alone; a link or a file in its place is refused. */
void ensurePrivateCopyFolder(const std::filesystem::path& folder);

/** Creates `file` empty, for its owner alone; false when the name is taken already. */
bool createPrivateFileOnce(const std::filesystem::path& file);

/** Writes `file`'s content through to the disk. */
void syncFile(const std::filesystem::path& file);

/** Gives `from` the name `to`, then writes the folder's entries through to the disk. */
void renameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

/** The calendar parts of a moment, read as UTC. */
std::tm utcParts(std::time_t seconds);

}  // namespace kolvanto
