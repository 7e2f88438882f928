// A helper process of the web engine (a web process, the network process) that dies in its very
// first moments must not take the program down.
//
// The engine's launcher (WebKitGTK 2.50, ProcessLauncherGLib) learns each child's process id
// from a socket that passes credentials: early in its start the child writes one byte, and the
// kernel attaches the child's id. When the main loop finds that socket readable, the launcher
// reads it; a child that died before writing (killed, out of memory: in its first few hundred
// milliseconds here, while its libraries load) leaves only the end of the stream, and the launcher
// calls g_error, which ends the whole program with every window. No call of the engine's API
// reaches that code. A log handler cannot save it either: GLib ends the program once the handler of
// an error returns, and a handler that never returns leaves every later message on the main thread,
// and a second such error, marked as recursive and fatal.
//
// So the read itself gets an answer the engine copes with. This executable defines recvmsg; the
// engine's library binds to it rather than to the C library's, as the executable comes first in
// the dynamic linker's search order. Every call goes on to the C library unchanged. Only a read
// that asked for one byte and its sender's credentials, on a socket that passes credentials, and
// found the stream ended, is answered as one byte from a process id that no process can have.
// The launcher then finishes the launch as usual, the engine finds the connection to the child
// closed at once and reports the process as crashed ("web-process-terminated" for a web
// process): the window comes back on its image as after any other crash (window.cpp), with a
// new process. The ids are above the largest one the kernel can give, so the engine's kill() of
// such a process, if it ever sends one, reaches nobody.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

using RecvMsg = ssize_t (*)(int, msghdr*, int);

// Linux never gives a process an id above 4194304 (PID_MAX_LIMIT on 64-bit systems). Each
// answered read gets an id of its own, in case the engine keys anything by them.
std::atomic<pid_t> next_absent_pid{INT_MAX};

RecvMsg c_library_recvmsg() {
  static const auto real = reinterpret_cast<RecvMsg>(dlsym(RTLD_NEXT, "recvmsg"));
  return real;
}

bool passes_credentials(int fd) {
  int on = 0;
  socklen_t size = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, &size) == 0 && on != 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t recvmsg(int fd, msghdr* msg, int flags) {
  const RecvMsg real = c_library_recvmsg();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  // The launcher's read: one byte, room for one set of credentials, no flags.
  const bool asks_sender = flags == 0 && msg != nullptr && msg->msg_iovlen == 1 &&
                           msg->msg_iov != nullptr && msg->msg_iov[0].iov_base != nullptr &&
                           msg->msg_iov[0].iov_len == 1 && msg->msg_control != nullptr &&
                           msg->msg_controllen >= CMSG_SPACE(sizeof(ucred));
  const size_t room = asks_sender ? msg->msg_controllen : 0;
  const ssize_t got = real(fd, msg, flags);
  if (got != 0 || !asks_sender || msg->msg_controllen != 0 || !passes_credentials(fd)) {
    return got;
  }

  static_cast<char*>(msg->msg_iov[0].iov_base)[0] = 0;
  std::memset(msg->msg_control, 0, room);
  msg->msg_controllen = CMSG_SPACE(sizeof(ucred));
  cmsghdr* header = CMSG_FIRSTHDR(msg);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_CREDENTIALS;
  header->cmsg_len = CMSG_LEN(sizeof(ucred));
  const ucred sender{next_absent_pid.fetch_sub(1), getuid(), getgid()};
  std::memcpy(CMSG_DATA(header), &sender, sizeof sender);
  msg->msg_flags = 0;
  std::fprintf(stderr,
               "a helper process of the web engine ended before it had started; it is taken "
               "for a crash\n");
  return 1;
}
