#pragma once

#include <string>

namespace kolvanto::win {

/** Exit status of a program that could not start. */
inline constexpr int kLaunchFailureStatus = 101;

/**
 * Reports that the program cannot start: "erreur de lancement Kolvanto: " and the description
 * on the console's error stream, and a dialog for whoever started it from the desktop.
 * Returns kLaunchFailureStatus, for main to return.
 */
int reportLaunchFailure(const std::string& description);

}  // namespace kolvanto::win
