#pragma once
// A thread for pure work beside a program's main thread (sorting files on
// other cores). It never takes a signal that ends or pauses the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH): those always reach the main
// thread, whose handlers restore the terminal and whose held stretches
// (a temporary file's creation to its rename, an append) a signal must not
// cut. A worker makes no system call of the file layer.

#include <functional>
#include <thread>

namespace wp {

std::thread startWorkerThread(std::function<void()> body);

}  // namespace wp
