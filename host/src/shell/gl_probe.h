// Finds out whether OpenGL here is software (see lib/app/software_gl.h) from environment variables,
// device nodes and, only where those leave it open, EGL's device list.
#pragma once

#include <thread>

namespace pellory::shell {

// True where GL is drawn by the CPU: the web views then get no hardware acceleration.
bool software_gl_here();

// Loads the software GL driver's library (Mesa's, with the LLVM it links: about 100 ms of
// relocations on two loaded cores) on a thread of its own, and keeps it loaded. The web engine
// loads it on the UI thread when the web context is made; done here while that thread waits for
// the start-up image's decode, it is there already. Does nothing where the driver is not found.
std::jthread preload_software_gl_driver();

}  // namespace pellory::shell
