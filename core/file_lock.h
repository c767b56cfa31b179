// An exclusive advisory lock on a whole open file, held by its open file
// (not by the process): closing another descriptor of the same file in the
// process does not let it go, and it reaches other machines over NFS.
// Waiting for it looks at Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_FILE_LOCK_H
#define LEDGERKIT_CORE_FILE_LOCK_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ledger
{
  // One try at the lock on FD: 0 when it is taken, EAGAIN when another
  // open file holds it, otherwise the fault.  Open file locks where the
  // system has them (they meet the locks of other tools' fcntl and lockf);
  // flock where it has not, which Linux's NFS client turns into the same
  // kind of lock on the server.
  inline int
  try_lock_file (int fd)
  {
#ifdef F_OFD_SETLK
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    int rc;
    while ((rc = ::fcntl (fd, F_OFD_SETLK, &whole)) != 0 && errno == EINTR)
      ;
    if (rc == 0)
      return 0;
    if (errno == EAGAIN || errno == EACCES)
      return EAGAIN;
    // EINVAL: a kernel older than these locks.
    if (errno != EINVAL)
      return errno;
#endif
    int got;
    while ((got = ::flock (fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
      ;
    if (got == 0)
      return 0;
    return errno == EWOULDBLOCK ? EAGAIN : errno;
  }

  // Waits for the lock on FD: 0 once it is held (until the last descriptor
  // of this open file is closed), otherwise the fault.  The wait is a
  // sequence of short sleeps rather than a blocking call, which Ctrl-C
  // could not end: the interpreter takes its signals on a thread of its own.
  inline int
  lock_file (int fd)
  {
    long nap = 1000000;                 // 1 ms, growing to 10 ms
    for (;;)
      {
        const int rc = try_lock_file (fd);
        if (rc != EAGAIN)
          return rc;
        octave_quit ();
        struct timespec t = { 0, nap };
        ::nanosleep (&t, nullptr);
        octave_quit ();
        if (nap < 10000000)
          nap += nap / 2;
      }
  }

  // True for a fault that says the file system keeps no locks at all (NFS
  // mounted without them): appending then goes on unlocked, as it always
  // did there.
  inline bool
  no_locks_here (int fault)
  {
    return fault == ENOLCK || fault == EOPNOTSUPP || fault == ENOSYS;
  }
}

#endif
