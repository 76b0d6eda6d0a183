#pragma once

// The program's icon for the window and the task bar.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gobject_ptr.h"

namespace kolvanto {

/** The page's icon artwork (ui/public/icon.svg), drawn at `size` × `size` pixels. */
GObjectPtr<GdkPixbuf> drawIcon(int size);

}  // namespace kolvanto
