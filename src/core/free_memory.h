#pragma once

namespace kolvanto {

/**
 * Hands the pages that freed heap memory still occupies back to the system. The allocator keeps
 * them for later allocations of its thread; after a job that briefly needed megabytes (a whole
 * copy of the database through two page caches) they would otherwise stay counted against the
 * program for as long as it runs.
 */
void returnFreedMemory();

}  // namespace kolvanto
