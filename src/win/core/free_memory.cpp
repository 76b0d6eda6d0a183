#include "free_memory.h"

namespace kolvanto {

// The Windows heap gives large freed blocks back to the system by itself.
void returnFreedMemory() {}

}  // namespace kolvanto
