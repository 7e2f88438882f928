// Finds out whether OpenGL here is software (see lib/app/software_gl.h) from environment variables,
// device nodes and, only where those leave it open, EGL's device list.
#pragma once

namespace pellory::shell {

// True where GL is drawn by the CPU: the web views then get no hardware acceleration.
bool software_gl_here();

}  // namespace pellory::shell
