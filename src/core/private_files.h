#pragma once

#include <filesystem>

namespace kolvanto {

/**
 * The household's files are the user's alone: folders the program creates are 0700, files
 * 0600. Existing parents that belong to the user (a ~/.config made by someone else) are left
 * as they are; only what the program made, or owns outright, is tightened.
 */

/** Creates `folder` and any missing parents, each 0700; an existing `folder` loses group and other bits. */
void createPrivateFolder(const std::filesystem::path& folder);

/**
 * Makes the database file exist as 0600 before SQLite opens it (SQLite gives its -wal, -shm
 * and -journal files the database file's mode), and takes group and other bits off those
 * files when an earlier version left them readable. Never throws.
 */
void preparePrivateDatabase(const std::filesystem::path& file);

/**
 * Takes group and other bits off an existing file or folder; a missing one is left missing.
 * Answers false when the mode could not be changed (someone else's file): a hardening, never
 * a reason to stop.
 */
bool restrictToOwner(const std::filesystem::path& file);

}  // namespace kolvanto
