#pragma once
// Memory a long-running service has freed, given back to the system.
//
// The C library keeps what a program frees for its next allocations, in
// one heap per group of threads (an arena), and serves a large block from
// the system directly only while it is larger than any such block freed
// before (the threshold rises with each one freed). A service that now and
// then drops a large table and builds another (callbookd on a reload) would
// so keep the old table's pages, the arenas of the threads that loaded it
// and every buffer that grew on the way, and grow with each reload.
//  - limitRetainedMemory(): at most two arenas (the main thread's, and one
//    the other threads share, so that a thread answering on the main thread
//    seldom waits on the lock of the threads that load), and every block of
//    kLargeBlock bytes or more taken from the system and given back the
//    moment it is freed. Call at start, before any thread is made.
//  - returnFreedMemory(): the free pages of the heaps go back to the
//    system, once something large was freed. It holds each heap's lock for
//    a moment: not for a thread that must answer at once.

#include <cstddef>

namespace wp {

inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

void limitRetainedMemory();
void returnFreedMemory();

}  // namespace wp
